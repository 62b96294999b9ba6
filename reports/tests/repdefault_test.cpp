// The search report without a database: its operands, its default period and search interval,
// and the print pass on recorded-page printers with fixed text metrics.
#include "common/clock.h"
#include "common/datemath.h"
#include "platform/com/comerror.h"
#include "printer/printer.h"
#include "reports/PrintRenderTarget.h"
#include "reports/RepDefault.h"
#include "reports/ctlRepDefault.h"
#include "reports/tests/reporttesting.h"
#include "platform/com/tests/errorof.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using PelmoraRpt::RepDefault;
using printer::DrawOp;

using comtest::errorOf;

// Builds a date as a double, whole days plus the time as a fraction of a day, so adding 1 to the
// result moves it by one day at the same time.
double at(int y, int m, int d, int hh = 0, int mm = 0) { return common::DateSerial(y, m, d) + common::TimeSerial(hh, mm, 0); }

// Plays the search's part by calling the report's own handlers. Row i gets the number 100 + i, the
// text "Row i" and a start i days after 1 March 2026 08:00, so row 1 starts on 2 March. The "Row "
// prefix is what rowsOf looks for on the page.
void fill(RepDefault& rep, int rows)
{
    // The rows are added to an emptied result, so with rows = 0 the loop adds nothing and the
    // titles alone remain.
    rep.OnClear();
    for (int i = 1; i <= rows; ++i)
        rep.OnFind(100 + i, 0, QStringLiteral("Alma Berg"), QStringLiteral("Meeting"), at(2026, 3, 1, 8) + i,
                   at(2026, 3, 1, 9) + i, QStringLiteral("Row %1").arg(i));
}

// The data lines of a recorded page: the start cells' texts and tops, in drawing order.
struct Line {
    QString text;
    double y;
};
// Takes the one cell per row whose text begins with "Row ", so a row counts once however many
// cells it prints. Nothing is sorted, which lets the caller check the order of printing as well.
std::vector<Line> rowsOf(const printer::RecordedPage& page)
{
    std::vector<Line> out;
    for (const DrawOp& op : page.Ops)
        if (op.kind == DrawOp::Kind::Text && op.Text.startsWith(QStringLiteral("Row ")))
            out.push_back(Line{op.Text, op.P0.y()});
    return out;
}
// The label stands in the page header, so its count is the number of headers drawn. The comparison
// adds 1 for a match and 0 otherwise.
int headersOf(const printer::RecordedPage& page)
{
    int n = 0;
    for (const DrawOp& op : page.Ops)
        n += op.kind == DrawOp::Kind::Text && op.Text == QStringLiteral("Selected group");
    return n;
}

// The parameter is a row count when it is zero or more, and a coded multiple of the page's lines
// when negative; the test decodes it.
class RepDefaultPrintTest : public ::testing::TestWithParam<int> {
protected:
    // Runs before the first fixture object is built, so the application exists by the time the
    // printer members are constructed.
    static void SetUpTestSuite() { rpttest::EnsureApplication(); }
    // Declared before the scope that refers to it: members are destroyed in reverse order, so the
    // scope ends while its backend still exists.
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true)}};
    printer::ScopedPrinterBackend scope{backend};
};

// Fixed metrics: "gM" in Verdana 10 is 240 x 240 twips, so LH is 360 and TT 1440; the A4
// window is 11186 - 1440 wide and 16118 - 1440 high, which holds 35 lines.
constexpr int kLPP = 35;

TEST_P(RepDefaultPrintTest, PagesHeadersAndLinePositions)
{
    // Decodes the parameter: -1 gives 35 * 1 + 1 = 36 rows, one over a full page, and -2 gives 35
    // * 2 + 0 = 70, two full pages. Other values are taken as they are.
    const int rows = GetParam() < 0 ? kLPP * -GetParam() + (GetParam() == -1 ? 1 : 0) : GetParam();
    auto rep = std::make_shared<RepDefault>();
    rep->GroupText = QStringLiteral("Team");
    // With both ends given there is no default period to work out, so the header's dates do not
    // depend on the day of the run.
    rep->IvalT0 = at(2026, 1, 1);
    rep->IvalT1 = at(2026, 12, 31);
    fill(*rep, rows);
    rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(printer::Printers()[0])));
    EXPECT_TRUE(rep->Execute());
    EXPECT_EQ(rep->Layout().LPP, kLPP);
    EXPECT_FLOAT_EQ(rep->Layout().LH, 360);
    EXPECT_FLOAT_EQ(rep->Layout().TT, 1440);
    const printer::Printer& p = *printer::CurrentPrinter();
    const auto& pages = p.RecordedPages();
    // Division rounded up: 0 rows give 34 / 35 = 0 pages, 35 rows give 69 / 35 = 1, 36 rows give
    // 70 / 35 = 2 and 70 rows give 104 / 35 = 2.
    const int expectedPages = (rows + kLPP - 1) / kLPP;
    // Must stop the test on a mismatch, because the loop below indexes the pages up to the
    // expected count.
    ASSERT_EQ(static_cast<int>(pages.size()), expectedPages);
    // An empty result still makes Execute return true, but no page is recorded and no document is
    // ended.
    EXPECT_EQ(p.DocumentsEnded(), rows == 0 ? 0 : 1);
    // Not reset between pages: the row texts have to continue from one page to the next without a
    // gap or a repeat.
    int r = 0;
    for (int page = 0; page < expectedPages; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(headersOf(pages[static_cast<size_t>(page)]), 1);
        const auto lines = rowsOf(pages[static_cast<size_t>(page)]);
        // The first line of each page stands at 720 + 1440 + 360 = 2520 and the 35th at 2160 + 35
        // * 360 = 14760. The position restarts with n on each page while r runs on.
        for (size_t n = 0; n < lines.size(); ++n) {
            ++r;
            EXPECT_EQ(lines[n].text, QStringLiteral("Row %1").arg(r));
            // The window starts 3 ch below the printable area's top.
            EXPECT_DOUBLE_EQ(lines[n].y, 720 + 1440 + (static_cast<double>(n) + 1) * 360);
        }
    }
    // The loop above visits the lines it finds, so a row missing at the very end of the report
    // shows up here.
    EXPECT_EQ(r, rows);
}

// 0, 1, LPP, LPP + 1 (-1) and 2 LPP (-2) rows.
INSTANTIATE_TEST_SUITE_P(Rows, RepDefaultPrintTest, ::testing::Values(0, 1, kLPP, -1, -2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Test names may hold letters, digits and underscores only, so the
                             // negative parameters need words; "Rows-1" would be rejected.
                             switch (info.param) {
                             case -1: return std::string("LppPlusOne");
                             case -2: return std::string("TwiceLpp");
                             default: return "Rows" + std::to_string(info.param);
                             }
                         });

// The header's labels and dates are wider than their columns here (12 twips a point a
// character): each value moves clear of its label, the dates stay on the page, and a value on the
// left never moves left of its own column.
TEST(RepDefaultPrint, TheHeadersLabelsNeverRunIntoTheirValues)
{
    rpttest::EnsureApplication();
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true)}};
    printer::ScopedPrinterBackend scope{backend};
    auto rep = std::make_shared<RepDefault>();
    rep->GroupText = QStringLiteral("Team");
    rep->NameText = QStringLiteral("Alma Berg");
    rep->IvalT0 = at(2026, 1, 1);
    rep->IvalT1 = at(2026, 12, 31);
    fill(*rep, 1);
    rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(printer::Printers()[0])));
    ASSERT_TRUE(rep->Execute());
    const auto& ops = printer::CurrentPrinter()->RecordedPages().at(0).Ops;
    // Finds the first text that matches in full. A missing text is recorded as a failure and the
    // origin is returned, because a fatal assertion cannot be used in a function that returns a
    // value.
    auto textAt = [&](const QString& text) {
        for (const DrawOp& op : ops)
            if (op.kind == DrawOp::Kind::Text && op.Text == text)
                return op.P0;
        ADD_FAILURE() << "no " << text.toStdString();
        return QPointF();
    };
    // The next text to the right on the same line.
    auto valueAfter = [&](QPointF label) {
        // Keeps the leftmost candidate seen so far. The heights are compared exactly, so a value
        // counts only when it is drawn at the very same y as its label.
        const DrawOp* best = nullptr;
        for (const DrawOp& op : ops)
            if (op.kind == DrawOp::Kind::Text && op.P0.y() == label.y() && op.P0.x() > label.x() &&
                (!best || op.P0.x() < best->P0.x()))
                best = &op;
        // The lambda returns its result by value, so the caller gets a copy of the operation or of
        // this empty one, and the reference bound to the result further down keeps that copy
        // alive.
        static const DrawOp none;
        return best ? *best : none;
    };
    // At 12 twips a point, a character of the 10 point font is 120 wide and the two of "gM" make
    // the column unit of 240. The left margin is three such units.
    const double cw = 240, margin = 720, charWidth = 120;
    const double sw = rep->Layout().SW;
    // Each label is paired with the offset of its value's column from the window's left edge. The
    // left columns start at 6 * 240 = 1440, while "Selected resource" takes 17 * 120 = 2040, so
    // its value has to move right. The right columns leave 5 * 240 = 1200, room for ten
    // characters.
    const std::pair<const char*, double> rows[] = {{"Selected group", 6 * cw},
                                                   {"Selected resource", 6 * cw},
                                                   {"Interval Start", sw - 5 * cw},
                                                   {"Interval Stop", sw - 5 * cw}};
    for (const auto& [text, column] : rows) {
        SCOPED_TRACE(text);
        const QPointF label = textAt(QString::fromLatin1(text));
        const QPointF value = valueAfter(label).P0;
        // The label's right edge is its start plus 120 for each character, and the value has to
        // begin strictly beyond it.
        EXPECT_LT(label.x() + static_cast<double>(std::strlen(text)) * charWidth, value.x());
        // Tells the left pair from the right pair; the exact comparison holds because both sides
        // are the same product. Left values may move only to the right of their column, right
        // values only to the left, towards the label and away from the page's edge.
        if (column == 6 * cw)
            EXPECT_GE(value.x(), margin + column);
        else
            EXPECT_LE(value.x(), margin + column);
    }
    // The longer date ends at the window's right edge.
    const DrawOp& stop = valueAfter(textAt(QStringLiteral("Interval Stop")));
    // Start plus text width gives the right edge; one twip of slack allows for rounding in the
    // layout.
    EXPECT_NEAR(stop.P0.x() + static_cast<double>(stop.Text.size()) * charWidth, margin + sw, 1) << stop.Text.toStdString();
}

// A row is one line: a description's further lines never reach the page, where they would
// print over the rows below; the on-screen list shows the same line.
struct RowLineCase {
    const char* name;
    // UTF-16 literals, so that U+2028 and U+2029 can be written as escapes. They are read up to
    // the terminating zero.
    const char16_t* text;
    const char16_t* shown;
};

class RepDefaultRowLine : public ::testing::TestWithParam<RowLineCase> {
protected:
    static void SetUpTestSuite() { rpttest::EnsureApplication(); }
};

// Prints a row with the text under test above a plain second row, gathers the description column
// from the page, then asks the list model for the same cell.
TEST_P(RepDefaultRowLine, OnlyTheFirstLineIsPrintedAndListed)
{
    const RowLineCase& c = GetParam();
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true)}};
    printer::ScopedPrinterBackend scope{backend};
    auto rep = std::make_shared<RepDefault>();
    rep->OnClear();
    rep->OnFind(101, 0, QStringLiteral("Alma"), QStringLiteral("Visit"), at(2026, 3, 1, 8), at(2026, 3, 1, 9),
                QString::fromUtf16(c.text));
    // The neighbour that a second line of the first row would run into; it must come out directly
    // after the first description.
    rep->OnFind(102, 0, QStringLiteral("Bror"), QStringLiteral("Visit"), at(2026, 3, 2, 8), at(2026, 3, 2, 9),
                QStringLiteral("Next row"));
    rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(printer::Printers()[0])));
    ASSERT_TRUE(rep->Execute());
    const auto& pages = printer::CurrentPrinter()->RecordedPages();
    ASSERT_EQ(pages.size(), 1u);
    const QString shown = QString::fromUtf16(c.shown);
    // The left edge of the fifth column, the descriptions: the margin plus the widths of the four
    // columns before it.
    const double descriptionX = 720 + rep->Layout().W[0] + rep->Layout().W[1] + rep->Layout().W[2] + rep->Layout().W[3];
    QStringList descriptions;
    for (const DrawOp& op : pages[0].Ops) {
        if (op.kind != DrawOp::Kind::Text)
            continue;
        // The word stands in the second line of each case that has one, so finding it anywhere on
        // the page means a further line was printed.
        EXPECT_FALSE(op.Text.contains(QStringLiteral("samples"))) << op.Text.toStdString();
        for (const QChar ch : op.Text)
            EXPECT_FALSE(ch == u'\r' || ch == u'\n' || ch == u'\u2028' || ch == u'\u2029') << op.Text.toStdString();
        // Picks the cells within a twip of the column's left edge. Rows begin at 2520, so the
        // limit of 2160 leaves out what the header band draws in that column.
        if (qAbs(op.P0.x() - descriptionX) < 1 && op.P0.y() > 720 + 1440)
            descriptions << op.Text;
    }
    // For the text that begins with a break the expected list is an empty string and "Next row":
    // the empty description is still drawn as a cell of its own.
    EXPECT_EQ(descriptions, QStringList({shown, QStringLiteral("Next row")}));

    PelmoraRpt::ResultModel model;
    model.setCommand(rep);
    // The model's row 0 is the first found row, not the titles, and column 4 is the description.
    EXPECT_EQ(model.index(0, 4).data().toString(), shown);
}

// Covers each kind of break, with the carriage return and line feed pair cut before its first
// character. A leading break gives an empty line; the text behind it does not move up.
INSTANTIATE_TEST_SUITE_P(
    Breaks, RepDefaultRowLine,
    ::testing::Values(RowLineCase{"LineFeed", u"Customer visit\nBring samples", u"Customer visit"},
                      RowLineCase{"CarriageReturnLineFeed", u"Customer visit\r\nBring samples", u"Customer visit"},
                      RowLineCase{"CarriageReturn", u"Customer visit\rBring samples", u"Customer visit"},
                      RowLineCase{"LineSeparator", u"Customer visit\u2028Bring samples", u"Customer visit"},
                      RowLineCase{"ParagraphSeparator", u"Customer visit\u2029Bring samples", u"Customer visit"},
                      RowLineCase{"BreakFirst", u"\nBring samples", u""},
                      RowLineCase{"OneLine", u"Customer visit", u"Customer visit"}),
    [](const ::testing::TestParamInfo<RowLineCase>& info) { return std::string(info.param.name); });

// A4 is about 11906 x 16838 twips. Unprintable strips of 7500 above and below leave 1838, and 398
// after the window's 1440, less than the 1440 of TT. Strips of 5000 at the sides leave 1906, and
// 466 for the columns.
TEST(RepDefaultPrint, APageTooShortOrTooNarrowReachesTheCallerAndPrintsNothing)
{
    rpttest::EnsureApplication();
    struct Case {
        // In the order left, top, right, bottom, so the first case is short and the second narrow.
        QMarginsF margins;
        int error;
    };
    for (const Case& c : {Case{QMarginsF(360, 7500, 360, 7500), 26091}, Case{QMarginsF(5000, 360, 5000, 360), 26090}}) {
        printer::DeviceInfo d = rpttest::A4Portrait600(true);
        d.UnprintableTwips = c.margins;
        printer::TestPrinterBackend backend{{d}};
        printer::ScopedPrinterBackend scope(backend);
        auto rep = std::make_shared<RepDefault>();
        fill(*rep, 3);
        rep->Prn = printer::Printers()[0];
        EXPECT_EQ(errorOf([&] { rep->Execute(); }), com::appErrorNumber(c.error));
        // The size has to be checked before any output: neither a page nor an ended document may
        // remain after the error.
        EXPECT_TRUE(printer::CurrentPrinter()->RecordedPages().empty());
        EXPECT_EQ(printer::CurrentPrinter()->DocumentsEnded(), 0);
    }
}

TEST(RepDefaultPrint, WithoutAPrinterTheNewTargetFails)
{
    rpttest::EnsureApplication();
    printer::TestPrinterBackend none;
    // Set before the backend is put in place, so the report finds no printer from the start.
    none.NoDevice = true;
    printer::ScopedPrinterBackend scope(none);
    auto rep = std::make_shared<RepDefault>();
    // Reading the operand without printers gives an empty value, raises nothing and leaves the
    // field null; the failure comes with Execute.
    EXPECT_TRUE(rep->Operand(QStringLiteral("Printer")).isEmpty());
    EXPECT_EQ(rep->Prn, nullptr);
    EXPECT_NE(errorOf([&] { rep->Execute(); }), 0);
}

// --- operands --------------------------------------------------------------------------------

TEST(RepDefaultOperands, NamesAreExactAndKindsChecked)
{
    rpttest::EnsureApplication();
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true), rpttest::LetterLandscape300(true)}};
    printer::ScopedPrinterBackend scope(backend);
    auto rep = std::make_shared<RepDefault>();
    EXPECT_EQ(rep->DialogClass(), QStringLiteral("PelmoraRpt.ctlRepDefault"));
    EXPECT_TRUE(rep->Granted());
    EXPECT_EQ(rep->Command(), rep);

    // Values are converted to whole numbers: the text "12" becomes 12, 7.5 becomes 8, and a 16-bit
    // number is accepted too.
    rep->setOperand(QStringLiteral("GroupID"), com::Variant(QStringLiteral("12")));
    rep->setOperand(QStringLiteral("NameID"), com::Variant(7.5));
    rep->setOperand(QStringLiteral("EventID"), com::Variant(int16_t(3)));
    rep->setOperand(QStringLiteral("EventInstance"), com::Variant(4));
    EXPECT_EQ(rep->GroupID, 12);
    EXPECT_EQ(rep->NameID, 8);
    EXPECT_EQ(com::CLng(rep->Operand(QStringLiteral("EventID"))), 3);
    EXPECT_EQ(com::CLng(rep->Operand(QStringLiteral("EventInstance"))), 4);
    // Names are case-sensitive. A read under an unknown name gives an empty value, and the write
    // below is dropped without an error, so GroupID stays 12.
    EXPECT_TRUE(rep->Operand(QStringLiteral("groupid")).isEmpty());
    EXPECT_TRUE(rep->Operand(QStringLiteral("Unknown")).isEmpty());
    rep->setOperand(QStringLiteral("groupid"), com::Variant(99));
    EXPECT_EQ(rep->GroupID, 12);

    // This operand can be read but not set: the write is ignored without an error, and the read
    // gives a date rather than a plain number.
    rep->DtgStart = 45000.5;
    rep->setOperand(QStringLiteral("DtgStart"), com::Variant(com::OleDate{1.0}));
    EXPECT_EQ(rep->DtgStart, 45000.5);
    EXPECT_TRUE(rep->Operand(QStringLiteral("DtgStart")).isDate());

    // A known name with an unfit value does raise: text that is no number, an object of the wrong
    // class, or a number where an object belongs.
    EXPECT_EQ(errorOf([&] { rep->setOperand(QStringLiteral("GroupID"), com::Variant(QStringLiteral("x"))); }), com::vbeTypeMismatch);
    EXPECT_EQ(errorOf([&] { rep->setOperand(QStringLiteral("Target"), com::Variant(com::ObjectPtr(printer::Printers()[0]))); }),
              com::vbeTypeMismatch);
    EXPECT_EQ(errorOf([&] { rep->setOperand(QStringLiteral("Target"), com::Variant(5)); }), com::vbeTypeMismatch);
    EXPECT_EQ(errorOf([&] { rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(rep))); }), com::vbeTypeMismatch);
    EXPECT_EQ(errorOf([&] { rep->setOperand(QStringLiteral("Root"), com::Variant(com::ObjectPtr(rep))); }), com::vbeTypeMismatch);

    auto target = std::make_shared<PelmoraRpt::PrintRenderTarget>();
    rep->setOperand(QStringLiteral("Target"), com::Variant(com::ObjectPtr(target)));
    EXPECT_EQ(rep->Target, target);
    EXPECT_EQ(rep->Operand(QStringLiteral("Target")).objectValue(), target);
    // A null object is accepted and clears the target, unlike the number 5 above.
    rep->setOperand(QStringLiteral("Target"), com::Variant(com::ObjectPtr()));
    EXPECT_EQ(rep->Target, nullptr);

    // With printers, the first one, kept.
    EXPECT_EQ(rep->Operand(QStringLiteral("Printer")).objectValue(), printer::Printers()[0]);
    // The read has stored the printer it picked, so reading this operand changes the report.
    EXPECT_EQ(rep->Prn, printer::Printers()[0]);
    // A printer given explicitly replaces the one picked by default, and later reads return it.
    rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(printer::Printers()[1])));
    EXPECT_EQ(rep->Operand(QStringLiteral("Printer")).objectValue(), printer::Printers()[1]);
}

// --- period ----------------------------------------------------------------------------------

TEST(RepDefaultPeriod, PrepareFillsTheDefaultPeriodByCalendarYears)
{
    // The clock stands on a leap day, where a calendar year and 365 days differ: 365 days back
    // from 29 February 2024 is 1 March 2023, a calendar year back is 28 February.
    common::ScopedClock clock(std::make_shared<common::TestClock>(at(2024, 2, 29, 10, 30)));
    auto rep = std::make_shared<RepDefault>();
    // Prepare returns false although it has filled both ends; the result does not tell whether the
    // period changed.
    EXPECT_FALSE(rep->Prepare());
    EXPECT_EQ(rep->IvalT0, at(2023, 2, 28, 10, 30));
    EXPECT_EQ(rep->IvalT1, at(2024, 2, 29, 10, 30));
    // Only the end missing: a year after the start.
    rep->IvalT0 = at(2024, 2, 29);
    // Zero stands for a missing end. The new end is counted from the start, not taken from the
    // clock, which would give 29 February 2024 again.
    rep->IvalT1 = 0;
    rep->Prepare();
    EXPECT_EQ(rep->IvalT0, at(2024, 2, 29));
    EXPECT_EQ(rep->IvalT1, at(2025, 2, 28));
    // Both set: nothing changes.
    rep->IvalT0 = at(2020, 5, 1);
    rep->IvalT1 = at(2020, 6, 1);
    rep->Prepare();
    EXPECT_EQ(rep->IvalT0, at(2020, 5, 1));
    EXPECT_EQ(rep->IvalT1, at(2020, 6, 1));
}

TEST(RepDefaultPeriod, TheSearchRunsToTheEndOfTheLastDay)
{
    // The start loses its time of day. The end becomes the midnight after its day, whether it was
    // given as 00:00, 12:00 or 23:59, so the whole last day is searched.
    EXPECT_EQ(RepDefault::SearchStart(at(2026, 3, 5, 14, 20)), at(2026, 3, 5));
    EXPECT_EQ(RepDefault::SearchEnd(at(2026, 3, 10)), at(2026, 3, 11));
    EXPECT_EQ(RepDefault::SearchEnd(at(2026, 3, 10, 12)), at(2026, 3, 11));
    EXPECT_EQ(RepDefault::SearchEnd(at(2026, 3, 10, 23, 59)), at(2026, 3, 11));
}

TEST(RepDefaultResult, ClearKeepsTheTitlesAndRowZeroPicksNothing)
{
    auto rep = std::make_shared<RepDefault>();
    fill(*rep, 4);
    // The titles count as row 0, so four found rows make five and the valid numbers are 0 to 4;
    // Row(5) raises the subscript error.
    EXPECT_EQ(rep->Result().RowCount(), 5);
    EXPECT_EQ(rep->Result().Titles[0], QStringLiteral("Start"));
    EXPECT_EQ(rep->Result().Titles[4], QStringLiteral("Text"));
    EXPECT_EQ(rep->Result().Titles[5], QString());
    EXPECT_EQ(rep->Result().Row(2).Text, QStringLiteral("Row 2"));
    EXPECT_EQ(errorOf([&] { rep->Result().Row(5); }), com::vbeSubscript);
    rep->ClearResult();
    EXPECT_EQ(rep->Result().RowCount(), 1);
    EXPECT_EQ(rep->Result().Titles[2], QStringLiteral("Resources"));
    // Row 0 holds the titles and survives clearing, so selecting it returns false without an
    // error, while row 1 no longer exists and raises.
    EXPECT_FALSE(rep->SelectData(0));
    EXPECT_EQ(errorOf([&] { rep->SelectData(1); }), com::vbeSubscript);
}

} // namespace
