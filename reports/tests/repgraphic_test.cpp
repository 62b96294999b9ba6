// The chart report without a database: the four hidden controls filled through the report's
// event handlers, printed on recorded-page printers with fixed text metrics.
#include "common/datemath.h"
#include "platform/com/comerror.h"
#include "printer/printer.h"
#include "reports/PrintRenderTarget.h"
#include "reports/RepGraphic.h"
#include "reports/tests/reporttesting.h"
#include "timegrid/datetimeviewctl.h"
#include "timegrid/labellistctl.h"
#include "timegrid/tests/testscale.h"
#include "timegrid/varnettactl.h"
#include "timegrid/viewports.h"
#include "platform/com/tests/errorof.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <functional>
#include <set>

namespace {

using PelmoraRpt::RepGraphic;
using printer::DrawOp;
using VarnettaLib::testing::TestScale;

using comtest::errorOf;

double at(int y, int m, int d, int hh = 0) { return common::DateSerial(y, m, d) + common::TimeSerial(hh, 0, 0); }

// Pads the number to two digits, so 7 gives "Person 07" and 12 gives "Person 12".
QString nameOf(int i) { return QStringLiteral("Person %1").arg(i, 2, 10, QLatin1Char('0')); }

// Hands the time window's lines to the report, as its run does.
struct ViewsForwarder : VarnettaLib::ViewportsEvents {
    // Not owned, and to be set before the forwarder is connected, since each handler passes its
    // call straight on to it.
    RepGraphic* r = nullptr;
    void OnClear() override { r->ViewsClear(); }
    void OnSection(double Dtg, const QString& Name) override { r->ViewsSection(Dtg, Name); }
    void OnMajor(double Dtg, const QString& Name) override { r->ViewsMajor(Dtg, Name); }
    void OnMinor(double Dtg, const QString& Name) override { r->ViewsMinor(Dtg, Name); }
};

// As a base class it is constructed before the members of Chart, so the application exists when
// the controls among them are created.
struct AppFirst {
    AppFirst() { rpttest::EnsureApplication(); }
};

// The report with its four controls, a week from Monday 2 March 2026, and activity types.
class Chart : AppFirst {
public:
    // Prepares the controls, binds them to the report, then feeds names, types, blocks and scale
    // lines in the way a run would. The printer is left to the test, which sets it before calling
    // print.
    explicit Chart(int names, int types = 3)
    {
        rpttest::EnsureApplication();
        for (VarnettaLib::LabelListCtl* l : {&names_, &types_})
            l->InitProperties();
        grid.InitProperties();
        scale.InitProperties();
        names_.Style(2);
        types_.Style(3);
        grid.BackColor(0xFFFFFF);
        grid.ForeColor(0);
        grid.FillColor(0xFFFFFF);
        grid.BorderStyle(1);
        grid.Surface().FillStyle(0);
        scale.BorderStyle(1);
        names_.BorderStyle(1);
        types_.BorderStyle(1);
        scale.BackColor(0xFFFFFF);
        names_.BackColor(0xFFFFFF);
        types_.BackColor(0xFFFFFF);
        // The callback counts how often the report asks for the chart to be shown.
        rep->BindControls([this] { ++shown; }, &names_, &types_, &grid, &scale);
        auto week = std::make_shared<TestScale>(TestScale::Kind::Week);
        week->SetInterval(7);
        views->Add(week);
        views->View(1);
        views->Start(at(2026, 3, 2));
        rep->Views = views;
        rep->GroupText = QStringLiteral("Workshop");
        // Replaces the report's clock, so the time of printing in the header is fixed at 5 March
        // 2026 14:00.
        rep->Now = [] { return at(2026, 3, 5, 14); };

        rep->NamesClear();
        // Each third name is given -1 in place of a colour, so both forms of the argument are
        // used.
        for (int i = 1; i <= names; ++i)
            rep->NamesAdd(i, nameOf(i), i % 3 == 0 ? -1 : 0xDDEEFF);
        static const char* kTypes[] = {"Internal", "Customer", "Travel", "Holiday", "Training", "Sick leave",
                                       "Support", "Planning", "Review", "Workshop", "Leave", "On call"};
        static const uint32_t kColors[] = {0x00FFFF, 0x00FF00, 0x0000FF, 0xFF0000, 0x808080, 0x646464,
                                           0xFFC0A0, 0x40A0FF, 0xA0FFA0, 0xC080C0, 0x60C0C0, 0x2060A0};
        rep->TypesClear();
        // Numbers run from 100 and the texts and colours repeat after twelve, so a chart with more
        // types would show the same texts again.
        for (int t = 0; t < types; ++t)
            rep->TypesAdd(100 + t, QString::fromLatin1(kTypes[t % 12]), static_cast<int32_t>(kColors[t % 12]));
        // Blocks come after names and types because each one refers to both by number, and a block
        // whose name or type is unknown is left out.
        rep->EventsClear();
        for (int i = 1; i <= names; ++i) {
            // Spreads the blocks over Monday to Friday: name 1 starts on Tuesday 3 March, name 5
            // on Monday. The latest second block, for name 4, ends on Sunday 8 March at 10:00,
            // still within the week shown.
            const double day = at(2026, 3, 2) + (i % 5);
            // Types are dealt out in turn by remainder, so a chart with names needs at least one
            // type.
            rep->EventsAdd(i, 100 + i % types, day + 8.0 / 24, day + 12.0 / 24, QStringLiteral("Meeting"));
            // The text carries the number of the name it belongs to; the page tests read it back
            // to check that blocks and names stay together.
            rep->EventsAdd(i, 100 + (i + 1) % types, day + 1 + 13.0 / 24, day + 2 + 10.0 / 24,
                           QStringLiteral("Task %1").arg(i));
        }
        forwarder.r = rep.get();
        // Connected just for this one pass: Enumerate sends the window's lines through the
        // forwarder to the report, and later changes of the window no longer reach it.
        const int c = views->Events().connect(&forwarder);
        views->Enumerate();
        views->Events().disconnect(c);
    }

    // Calls PrintChart directly on a target of its own, without the data layer that Execute uses.
    // The target prints on the report's printer, so that has to be set first.
    void print()
    {
        auto target = std::make_shared<PelmoraRpt::PrintRenderTarget>();
        target->Host(rep->Prn);
        rep->PrintChart(*target);
    }

    std::shared_ptr<RepGraphic> rep = std::make_shared<RepGraphic>();
    std::shared_ptr<VarnettaLib::Viewports> views = std::make_shared<VarnettaLib::Viewports>();
    VarnettaLib::LabelListCtl names_, types_;
    VarnettaLib::VarnettaCtl grid;
    VarnettaLib::DateTimeViewCtl scale;
    ViewsForwarder forwarder;
    int shown = 0;
};

// The first recorded printer, turned to landscape.
std::shared_ptr<printer::Printer> landscape()
{
    // This is the shared printer object, not a copy, so the orientation also holds for later
    // charts on the same backend.
    auto p = printer::Printers()[0];
    p->Orientation(2);
    return p;
}

// Matches by prefix and keeps the drawing order, so comparing the result with a list checks the
// order too.
std::vector<QString> textsOf(const printer::RecordedPage& page, const QString& prefix)
{
    std::vector<QString> out;
    for (const DrawOp& op : page.Ops)
        if (op.kind == DrawOp::Kind::Text && op.Text.startsWith(prefix))
            out.push_back(op.Text);
    return out;
}
// Matches the whole text: a block's caption such as "Meeting(Internal)" does not count as the
// legend's "Internal".
int countOf(const printer::RecordedPage& page, const QString& text)
{
    int n = 0;
    for (const DrawOp& op : page.Ops)
        n += op.kind == DrawOp::Kind::Text && op.Text == text;
    return n;
}

class RepGraphicPages : public ::testing::TestWithParam<int> {
protected:
    printer::TestPrinterBackend backend{{rpttest::LetterLandscape300(true)}};
    printer::ScopedPrinterBackend scope{backend};
};

// Names as a multiple of a page's rows: 0, one page exactly, two and a half pages.
TEST_P(RepGraphicPages, PagesDivideTheNamesUnderTheSameHeaderScaleAndLegend)
{
    // First learn how many rows a page holds on this printer.
    int perPage = 0;
    {
        // The probe prints on a backend of its own, so its pages and its document stay out of the
        // counts checked below.
        printer::TestPrinterBackend own{{rpttest::LetterLandscape300(true)}};
        printer::ScopedPrinterBackend inner{own};
        Chart probe(1);
        probe.rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(landscape())));
        probe.print();
        // Read after printing, since the layout is worked out for the printer and the chart's size
        // during that run.
        perPage = probe.rep->Layout().RowsPerPage;
    }
    ASSERT_GT(perPage, 5);
    // The parameter counts half pages. With 21 rows a page, 2 gives 21 names and 5 gives 105 / 2 =
    // 52, so the third page is about half full.
    const int names = GetParam() * perPage / 2;
    Chart chart(names);
    chart.rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(landscape())));
    // By now, before anything is printed, the report has asked once for the chart to be shown.
    EXPECT_EQ(chart.shown, 1);
    chart.print();
    const printer::Printer& p = *printer::CurrentPrinter();
    const auto& pages = p.RecordedPages();
    // Rounded up, but at least one: a chart without names still prints a page with header, scale
    // and legend.
    const int expected = std::max(1, (names + perPage - 1) / perPage);
    ASSERT_EQ(static_cast<int>(pages.size()), expected);
    EXPECT_EQ(p.DocumentsEnded(), 1);
    // Formatted with the same default locale as the report's stamp. Only its first ten characters
    // are searched for, behind the opening bracket.
    const QString stamp = QLocale().toString(QDateTime(QDate(2026, 3, 5), QTime(14, 0)), QLocale::ShortFormat);
    // The number of the next name expected, carried from page to page.
    int next = 1;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(countOf(pages[i], QStringLiteral("Workshop")), 1);
        // The time of printing, cut to the cell when the locale's form is long.
        EXPECT_EQ(textsOf(pages[i], QLatin1Char('(') + stamp.left(10)).size(), 1u) << stamp.toStdString();
        EXPECT_EQ(countOf(pages[i], QStringLiteral("Internal")), 1) << "legend";
        EXPECT_EQ(countOf(pages[i], QStringLiteral("Travel")), 1) << "legend";
        const auto printed = textsOf(pages[i], QStringLiteral("Person "));
        // The names still to come, at most a full page. Without names this is min(perPage, 0 - 1 +
        // 1) = 0.
        const int onPage = std::min(perPage, names - next + 1);
        ASSERT_EQ(static_cast<int>(printed.size()), std::max(0, onPage));
        for (const QString& n : printed)
            EXPECT_EQ(n, nameOf(next++));
        // The blocks follow the name rows of the page: each printed "Task n" belongs to a name
        // of this page.
        for (const QString& task : textsOf(pages[i], QStringLiteral("Task "))) {
            // Takes the digits between "Task " and the bracket: in "Task 12(Customer)" the bracket
            // is at 7, so two characters are read. The loop above has already moved next past this
            // page, whose names are therefore next - onPage to next - 1.
            const int n = task.mid(5, task.indexOf(QLatin1Char('(')) - 5).toInt();
            EXPECT_GE(n, next - onPage);
            EXPECT_LT(n, next);
        }
    }
    // Holds only if each name was printed once and in order over all pages.
    EXPECT_EQ(next, names + 1);
    // Only the case of two and a half pages is sure to have a second page to save.
    if (GetParam() == 5) {
        rpttest::SavePage(pages[0], QStringLiteral("RepGraphic-page-1"));
        rpttest::SavePage(pages[1], QStringLiteral("RepGraphic-page-2"));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RepGraphicPages, ::testing::Values(0, 2, 5));

// A page made to hold exactly twenty rows: the chart's height is the header band, twenty rows
// and a half, and the legend.
class RepGraphicTwentyRows : public ::testing::TestWithParam<int> {
protected:
    printer::TestPrinterBackend backend{{rpttest::LetterLandscape300(true)}};
    printer::ScopedPrinterBackend scope{backend};
};

// Measures a row and the legend with a probe, sets the chart's height to fit twenty rows, then
// compares each page's names and blocks with the range it should hold.
TEST_P(RepGraphicTwentyRows, NamesFillPagesOfTwentyRows)
{
    float rowHeight = 0, legend = 0;
    {
        Chart probe(1);
        probe.rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(landscape())));
        probe.print();
        rowHeight = probe.rep->Layout().RowHeight;
        legend = probe.types_.Height();
    }
    ASSERT_GT(rowHeight, 0);
    const int names = GetParam();
    Chart chart(names);
    chart.rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(landscape())));
    // Two row heights go to the header band and 20.5 to the names. The spare half row keeps
    // rounding from costing the twentieth row, yet is too small for another.
    chart.rep->ChartHeight(22.5f * rowHeight + legend);
    // The probe printed on this same printer, so its document is already counted. The recorded
    // pages, by contrast, are those of the latest document alone.
    const int ended = printer::CurrentPrinter()->DocumentsEnded();
    chart.print();
    ASSERT_EQ(chart.rep->Layout().RowsPerPage, 20);
    const printer::Printer& p = *printer::CurrentPrinter();
    const auto& pages = p.RecordedPages();
    // Pages of twenty names; the last one holds what is left, a single name too.
    std::vector<std::pair<int, int>> expected{{1, std::min(names, 20)}};
    // With 41 names this adds 21 to 40 and 41 to 41; with 20 it adds nothing. Without names the
    // first range is 1 to 0, which is empty but still stands for a page.
    for (int first = 21; first <= names; first += 20)
        expected.emplace_back(first, std::min(names, first + 19));
    // One sheet feed between pages, one document.
    ASSERT_EQ(pages.size(), expected.size());
    EXPECT_EQ(p.DocumentsEnded(), ended + 1);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<QString> wanted;
        for (int n = expected[i].first; n <= expected[i].second; ++n)
            wanted.push_back(nameOf(n));
        EXPECT_EQ(textsOf(pages[i], QStringLiteral("Person ")), wanted);
        // Every row of the page carries its blocks, the twentieth too: no row is lost to whole
        // pixels, none of another page shows.
        std::set<int> tasks;
        // Gathered in a set, so the order in which the blocks are drawn does not matter, only
        // which names they belong to.
        for (const QString& task : textsOf(pages[i], QStringLiteral("Task ")))
            tasks.insert(task.mid(5, task.indexOf(QLatin1Char('(')) - 5).toInt());
        std::set<int> rows;
        for (int n = expected[i].first; n <= expected[i].second; ++n)
            rows.insert(n);
        EXPECT_EQ(tasks, rows);
        EXPECT_EQ(countOf(pages[i], QStringLiteral("Workshop")), 1) << "header";
        // The scale's label for Tuesday has to appear once on each page, continuation pages
        // included.
        EXPECT_EQ(textsOf(pages[i], QStringLiteral("3 Mar")).size(), 1u) << "scale";
        EXPECT_EQ(countOf(pages[i], QStringLiteral("Customer")), 1) << "legend";
    }
}

// No names, a single one, a full page, one name over, two full pages and one name, and two and a
// half pages.
INSTANTIATE_TEST_SUITE_P(Names, RepGraphicTwentyRows, ::testing::Values(0, 1, 20, 21, 41, 50));

// The time of printing stands whole in the header cell, to the minute, in the user's form.
TEST(RepGraphicHeader, TheTimeOfPrintingIsWholeInEveryLocale)
{
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true)}};
    printer::ScopedPrinterBackend scope{backend};
    struct Case {
        const char* locale;
        const char* stamp;
    };
    for (const Case& c : {Case{"C", "(5 Mar 2026 14:00)"}, Case{"en_GB", "(05/03/2026 14:00)"},
                          Case{"da_DK", "(05.03.2026 14.00)"}, Case{"de_DE", "(05.03.26 14:00)"}}) {
        SCOPED_TRACE(c.locale);
        // Applies to locale objects created from now on, so it is set before the chart is built
        // and printed.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        Chart chart(3);
        chart.rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(printer::Printers()[0])));
        chart.print();
        const auto& pages = printer::CurrentPrinter()->RecordedPages();
        ASSERT_EQ(pages.size(), 1u);
        // The stamp is the one text on the page that begins with a bracket, since a block's
        // caption has its own text in front. The comparison also fails if the stamp is cut.
        EXPECT_EQ(textsOf(pages[0], QStringLiteral("(")), std::vector<QString>{QString::fromUtf8(c.stamp)});
    }
    // The default is shared by the whole process; later tests would otherwise run in the last
    // case's locale.
    QLocale::setDefault(QLocale::c());
}

TEST(RepGraphicCaption, ColourFollowsTheFillsBrightness)
{
    struct Case {
        uint32_t fill;
        uint32_t caption;
    };
    // The weighted sum has to exceed 1100 for a black caption. 0x808080 gives 10 * 128 = 1280,
    // black, and 0x646464 gives 10 * 100 = 1000, white. Full green alone reaches 5 * 255 = 1275,
    // while full red or blue reaches at most 3 * 255 = 765. A sum of exactly 1100 still gives
    // white.
    for (const Case& c : {Case{0x00FFFF, 0}, Case{0x00FF00, 0}, Case{0x808080, 0}, Case{0x0000FF, 0xFFFFFF},
                          Case{0xFF0000, 0xFFFFFF}, Case{0x646464, 0xFFFFFF},
                          // 2 * 0 + 5 * 220 + 3 * 0 = 1100 exactly
                          Case{0x00DC00, 0xFFFFFF}}) {
        SCOPED_TRACE(c.fill);
        EXPECT_EQ(RepGraphic::CaptionColor(c.fill), c.caption);
    }
}

TEST(RepGraphicBlocks, CaptionReadsTextAndTypeAndOutsidersAreLeftOut)
{
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true)}};
    printer::ScopedPrinterBackend scope{backend};
    Chart chart(2);
    // Removes the blocks made by the constructor, so the grid holds only what is added here.
    chart.rep->EventsClear();
    chart.rep->EventsAdd(1, 100, at(2026, 3, 3, 8), at(2026, 3, 5, 18), QStringLiteral("Meeting"));
    // Name 77 does not exist in this chart of two, and the next block's type 999 is not among 100
    // to 102. Both are dropped without an error, so one block is left.
    chart.rep->EventsAdd(77, 100, at(2026, 3, 3, 9), at(2026, 3, 3, 11), QStringLiteral("Stranger"));
    chart.rep->EventsAdd(2, 999, at(2026, 3, 3, 9), at(2026, 3, 3, 11), QStringLiteral("Untyped"));
    const auto blocks = chart.grid.NewEnum();
    ASSERT_EQ(blocks.size(), 1u);
    chart.rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(printer::Printers()[0])));
    chart.print();
    const auto& page = printer::CurrentPrinter()->RecordedPages().at(0);
    EXPECT_EQ(countOf(page, QStringLiteral("Meeting(Internal)")), 1);
    EXPECT_EQ(textsOf(page, QStringLiteral("Stranger")).size(), 0u);
    EXPECT_EQ(textsOf(page, QStringLiteral("Untyped")).size(), 0u);
}

TEST(RepGraphicLayout, MarginsAndTheChartsWidth)
{
    rpttest::EnsureApplication();
    struct Case {
        printer::DeviceInfo device;
        int orientation;
        float left, top; // mm
    };
    // The two margins change places with the orientation: 15 mm left and 10 mm top in portrait, 10
    // mm left and 15 mm top in landscape.
    for (const Case& c : {Case{rpttest::A4Portrait600(true), 1, 15, 10}, Case{rpttest::LetterLandscape300(true), 2, 10, 15}}) {
        printer::TestPrinterBackend backend{{c.device}};
        printer::ScopedPrinterBackend scope{backend};
        Chart chart(3);
        auto prn = printer::Printers()[0];
        prn->Orientation(c.orientation);
        chart.rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(prn)));
        chart.print();
        // The number of twips in a millimetre, 1440 / 25.4 or about 56.7, so 15 mm comes to about
        // 850 twips.
        const float mm = prn->ScaleX(1, TravinLib::smMillimeters, TravinLib::smTwips);
        EXPECT_NEAR(chart.rep->Layout().LeftMargin, c.left * mm, 1);
        EXPECT_NEAR(chart.rep->Layout().TopMargin, c.top * mm, 1);

        // Above the printer's width: ignored.
        const float w = chart.rep->ChartWidth();
        // A width beyond the printable area is dropped without an error, and the previous width
        // stays in force.
        chart.rep->setOperand(QStringLiteral("Width"), com::Variant(prn->ScaleWidth() + 100));
        EXPECT_EQ(chart.rep->ChartWidth(), w);
        // The full printable width: printed without a left margin.
        chart.rep->ChartWidth(prn->ScaleWidth());
        // The margin is worked out anew in each run, so the chart has to be printed again before
        // the layout shows it.
        chart.print();
        EXPECT_EQ(chart.rep->Layout().LeftMargin, 0);
    }
}

TEST(RepGraphicLayout, WithoutPrinterTheSizeRaises91AndPrinterReadKeepsTheSize)
{
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true)}};
    printer::ScopedPrinterBackend scope{backend};
    RepGraphic rep;
    // Setting the size needs a printer already chosen: although the backend has one, the setter
    // does not pick it and raises the error for an object that is not set.
    EXPECT_EQ(errorOf([&] { rep.ChartWidth(100); }), 91);
    // Reading the operand does supply a printer, but the chart's width and height remain 0 until
    // they are set.
    const com::Variant p = rep.Operand(QStringLiteral("Printer"));
    EXPECT_TRUE(p.isObject());
    EXPECT_EQ(rep.ChartWidth(), 0);
    EXPECT_EQ(rep.ChartHeight(), 0);
}

TEST(RepGraphicLayout, ManyTypesPrintTheSameTwiceWithTheLegendOnThePage)
{
    printer::TestPrinterBackend backend{{rpttest::LetterLandscape300(true)}};
    printer::ScopedPrinterBackend scope{backend};
    // Twelve types make the legend much larger than the usual three do.
    Chart chart(8, 12);
    chart.rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(landscape())));
    chart.print();
    // A copy, not a reference, because the second run replaces the printer's recorded pages.
    const auto first = printer::CurrentPrinter()->RecordedPages();
    chart.print();
    const auto second = printer::CurrentPrinter()->RecordedPages();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Compares the complete drawing, so whatever the first run changes in the controls or the
    // layout must not influence the next.
    EXPECT_TRUE(first[0].Ops == second[0].Ops);
    // The chart's lower edge on the page. The last of the twelve types may start at most half an
    // inch, 720 twips, below it.
    const float bottom = chart.rep->Layout().TopMargin + chart.rep->ChartHeight();
    for (const DrawOp& op : first[0].Ops) {
        if (op.kind == DrawOp::Kind::Text && op.Text == QStringLiteral("On call")) {
            EXPECT_LT(op.P0.y(), bottom + 720);
        }
    }
}

TEST(RepGraphicFailure, APageWithoutRoomForARowPrintsNothing)
{
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true)}};
    printer::ScopedPrinterBackend scope{backend};
    Chart chart(3);
    chart.rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(printer::Printers()[0])));
    // With no height there is no room for even one row, which raises the same error number as a
    // page too short for the search report.
    chart.rep->ChartHeight(0);
    EXPECT_EQ(errorOf([&] { chart.print(); }), com::appErrorNumber(26091));
    // The error has to come before the first output, so no page is recorded and no document ended.
    EXPECT_TRUE(printer::CurrentPrinter()->RecordedPages().empty());
    EXPECT_EQ(printer::CurrentPrinter()->DocumentsEnded(), 0);
}

} // namespace

namespace {

// A printer target whose sheet feed fails; it counts what the run calls afterwards.
class FailingFeed : public PelmoraRpt::PrintRenderTarget {
public:
    // Raises in place of feeding the sheet, so the failure strikes after the first page has been
    // drawn.
    void NewPage() override { com::raiseVb(482, QStringLiteral("Feeder")); }
    void KillDoc() override
    {
        // Counts the call and then lets the base class do its work, so the document really is
        // cancelled.
        ++kills;
        PrintRenderTarget::KillDoc();
    }
    void Done() override
    {
        ++dones;
        PrintRenderTarget::Done();
    }
    int kills = 0;
    int dones = 0;
};

TEST(RepGraphicFailure, AFailingPrinterCancelsTheDocumentAndPassesTheErrorOn)
{
    printer::TestPrinterBackend backend{{rpttest::LetterLandscape300(true)}};
    printer::ScopedPrinterBackend scope{backend};
    // Enough names to need more than one page; a chart that fits on a single page would not call
    // NewPage.
    Chart chart(80);
    chart.rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(landscape())));
    auto target = std::make_shared<FailingFeed>();
    target->Host(chart.rep->Prn);
    // Catches the error itself instead of using errorOf, because its source and description are
    // checked along with the number.
    try {
        chart.rep->PrintChart(*target);
        ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), 482);
        EXPECT_EQ(e.source(), QStringLiteral("Feeder"));
        // Only a number and a source were raised, so the description is the standard text for 482.
        // All three must survive the clean-up unchanged.
        EXPECT_EQ(e.description(), com::vbErrorText(482));
    }
    // The document is cancelled exactly once, while Done may be called more than once. No document
    // counts as ended, although a page had been started.
    EXPECT_EQ(target->kills, 1);
    EXPECT_GE(target->dones, 1);
    EXPECT_EQ(printer::CurrentPrinter()->DocumentsEnded(), 0);
}

} // namespace
