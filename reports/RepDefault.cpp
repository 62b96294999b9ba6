/*
 * Searches events for a period and prints the matches as a table over pages. Prepare fills in a
 * period left at zero, FetchData runs the search, and Execute prints the rows that the table then
 * holds, so they belong in that order. During the search the object listens to the events source,
 * whose calls to OnClear and OnFind fill the table. PrintPass works out the layout once and keeps
 * it in m_layout, from which PageHeader and DataLine take their positions. SelectData turns a
 * table row back into the operands that a caller reads by name.
 */
#include "reports/RepDefault.h"

#include "common/clock.h"
#include "common/datemath.h"
#include "common/format.h"
#include "common/oledatetime.h"
#include "platform/com/comerror.h"
#include "platform/com/variant.h"
#include "forms/dateformats.h"
#include "printer/printer.h"
#include "reports/PrintRenderTarget.h"
#include "reports/modPelmoraReport.h"

#include <algorithm>
#include <QLocale>
#include <cmath>

namespace PelmoraRpt {

namespace {

const QString kSource = QString::fromLatin1(kAppTitle);

QString text(int32_t id) { return EnsureLibraryResources()->GetString(id); }

QString shortDate(double date)
{
    return QLocale().toString(common::toDateTime(date).date(), forms::ShortDateFormat());
}

// A whole number with halves to even, for the lines-per-page division.
int64_t roundEven(double v)
{
    // The range is that of 32 bits while the result has 64, so the division and the subtraction in
    // PrintPass cannot overflow.
    const double r = com::roundHalfEven(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        com::raiseVb(com::vbeOverflow, kSource);
    return static_cast<int64_t>(r);
}

} // namespace

const ResultRow& ResultTable::Row(int32_t r) const
{
    // Rows count from 1, so 0 raises the subscript error; SelectData sorts out 0 before it comes
    // here.
    if (r < 1 || r > static_cast<int32_t>(Rows.size()))
        com::raiseVb(com::vbeSubscript, kSource);
    return Rows[static_cast<size_t>(r - 1)];
}

RepDefault::RepDefault() = default;
RepDefault::~RepDefault() = default;

com::Variant RepDefault::Operand(const QString& OpName)
{
    if (OpName == QLatin1String("Root"))
        return com::Variant(com::ObjectPtr(m_root));
    if (OpName == QLatin1String("Printer")) {
        // Reading this operand can change the report: with no printer set, the first of the list
        // is taken and kept. Without any printer the result is an empty Variant, as it is for an
        // unknown name.
        if (!Prn)
            Prn = FirstPrinter();
        return Prn ? com::Variant(com::ObjectPtr(Prn)) : com::Variant();
    }
    if (OpName == QLatin1String("Target"))
        return com::Variant(com::ObjectPtr(Target));
    if (OpName == QLatin1String("GroupID"))
        return com::Variant(GroupID);
    if (OpName == QLatin1String("NameID"))
        return com::Variant(NameID);
    if (OpName == QLatin1String("EventID"))
        return com::Variant(EventID);
    if (OpName == QLatin1String("EventInstance"))
        return com::Variant(EventInstance);
    if (OpName == QLatin1String("DtgStart"))
        return com::Variant(com::OleDate{DtgStart});
    return {};
}

namespace {
// The object of an object operand: Nothing is nullptr; another kind of value, or an object that
// is not an I, raises 13.
template <class I>
std::shared_ptr<I> objectOperand(const com::Variant& v)
{
    if (!v.isObject())
        com::raiseVb(com::vbeTypeMismatch, kSource);
    const com::ObjectPtr o = v.objectValue();
    if (!o)
        return nullptr;
    auto typed = std::dynamic_pointer_cast<I>(o);
    if (!typed)
        com::raiseVb(com::vbeTypeMismatch, kSource);
    return typed;
}
} // namespace

// The conversion runs before the assignment, so a value of the wrong type raises its error and
// leaves the operand as it was. Unknown names are ignored without an error, and so is DtgStart,
// which can be read but not set.
void RepDefault::setOperand(const QString& OpName, const com::Variant& RHS)
{
    if (OpName == QLatin1String("Root"))
        m_root = objectOperand<PelmoraData::Root>(RHS);
    else if (OpName == QLatin1String("Printer"))
        Prn = objectOperand<printer::Printer>(RHS);
    else if (OpName == QLatin1String("Target"))
        Target = objectOperand<TravinLib::IRenderTarget>(RHS);
    else if (OpName == QLatin1String("GroupID"))
        GroupID = com::CLng(RHS);
    else if (OpName == QLatin1String("NameID"))
        NameID = com::CLng(RHS);
    else if (OpName == QLatin1String("EventID"))
        EventID = com::CLng(RHS);
    else if (OpName == QLatin1String("EventInstance"))
        EventInstance = com::CLng(RHS);
}

bool RepDefault::Prepare()
{
    // Zero means not set. Without a start the period is the year up to now, and an end that was
    // given is replaced; with a start alone it runs one year on from there.
    if (IvalT0 == 0) {
        const double now = common::Now();
        IvalT0 = common::DateAdd(QStringLiteral("yyyy"), -1, now);
        IvalT1 = now;
    }
    if (IvalT1 == 0)
        IvalT1 = common::DateAdd(QStringLiteral("yyyy"), 1, IvalT0);
    return false;
}

// Dates are day numbers with the time as the fraction, so floor gives midnight. A period from
// 45000.75 to 45002.25 is searched from 45000 to 45003.
double RepDefault::SearchStart(double t0) { return std::floor(t0); }

// The whole last day is searched, whatever time of day the period's end carries.
double RepDefault::SearchEnd(double t1) { return std::floor(t1) + 1; }

const ResultTable& RepDefault::FetchData()
{
    if (!m_root)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    const std::shared_ptr<PelmoraData::Events> events = m_root->CreateEvents();
    // The source is handed this object's address, so the connection has to end on both ways out.
    // Otherwise a later event could reach a report that is already gone.
    const int cookie = events->events().connect(this);
    try {
        events->EnumerateMatch(MatchText, GroupID, NameID, SearchStart(IvalT0), SearchEnd(IvalT1));
    } catch (...) {
        events->events().disconnect(cookie);
        throw;
    }
    events->events().disconnect(cookie);
    // The result refers to the report's own table, which the next fetch changes; copy it if it has
    // to last.
    return m_table;
}

void RepDefault::OnClear() { ClearResult(); }

void RepDefault::ClearResult()
{
    m_table.Rows.clear();
    // The five column titles have consecutive text numbers, 26010 to 26014. The sixth title stays
    // empty.
    for (int i = 0; i < 5; ++i)
        m_table.Titles[static_cast<size_t>(i)] = text(26010 + i);
    m_table.Titles[5].clear();
}

void RepDefault::OnFind(int32_t Key, int32_t Instance, const QString& NameText, const QString& TypeText,
                        double Start, double Stop, const QString& Text)
{
    // The row is filled by position, and its order differs from that of the parameters: the two
    // times come before the texts.
    m_table.Rows.push_back(ResultRow{Key, Instance, Start, Stop, NameText, TypeText, Text});
}

bool RepDefault::SelectData(int32_t Row)
{
    if (Row == 0)
        return false;
    const ResultRow& row = m_table.Row(Row);
    if (row.EventID == 0)
        return false;
    if (!m_root)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    const std::shared_ptr<PelmoraData::Events> events = m_root->CreateEvents();
    // The query writes into locals, so a failed one leaves the operands of the earlier selection
    // in place.
    int32_t name = 0, type = 0;
    double start = 0, stop = 0;
    QString found;
    if (events->Query(row.EventID, row.Instance, name, type, start, stop, found) == 0)
        return false;
    DtgStart = start;
    NameID = name;
    GroupID = events->Group(row.EventID);
    EventID = row.EventID;
    EventInstance = row.Instance;
    // The operands have been replaced by now even when the group is 0 and the result is false.
    return GroupID != 0;
}

bool RepDefault::Execute()
{
    if (!Target) {
        auto target = std::make_shared<PrintRenderTarget>();
        // Host raises an error for a null printer, so Prn has to be set when no target was given.
        // Target is assigned after Host has succeeded, and later passes use the same target again.
        target->Host(Prn);
        Target = target;
    }
    // The target has to serve both contracts, drawing and page control; one that can only draw
    // raises a type mismatch before anything is printed.
    const auto device = std::dynamic_pointer_cast<TravinLib::IPrinterDevice>(Target);
    if (!device)
        com::raiseVb(com::vbeTypeMismatch, kSource);
    PrintPass(*Target, *device);
    return true;
}

void RepDefault::PrintPass(TravinLib::IRenderTarget& t, TravinLib::IPrinterDevice& device)
{
    bool begun = false;
    try {
        // Init puts the printer into twips, so it has to come before the text is measured. The
        // size of "gM" in the chosen font is then the unit for margins, columns and line height.
        t.Init();
        t.Font(std::make_shared<TravinLib::FontObject>(QStringLiteral("Verdana"), 10));
        PrintLayout l;
        l.cw = t.TextWidth(QStringLiteral("gM"));
        l.ch = t.TextHeight(QStringLiteral("gM"));
        l.LeftMargin = l.RightMargin = 3 * l.cw;
        l.TopMargin = l.BottomMargin = 3 * l.ch;
        l.LH = 1.5f * l.ch;
        // The window lies inside the printable area; page units start at its corner.
        float right = device.Width(), bottom = device.Height();
        // The printable area of the printer in use replaces the full paper size, which serves when
        // there is no printer.
        if (const printer::PrinterPtr p = printer::CurrentPrinter()) {
            right = p->ScaleX(p->ScaleWidth(), TravinLib::smUser, TravinLib::smTwips);
            bottom = p->ScaleY(p->ScaleHeight(), TravinLib::smUser, TravinLib::smTwips);
        }
        // With a printable width of 10000 and cw = 300 the margins are 900, the window runs from
        // 900 to 9100, and the scale width read below is 8200.
        device.Window(l.LeftMargin, l.TopMargin, right - l.RightMargin, bottom - l.BottomMargin);
        l.HeaderTop = 0;
        l.XLeftLabel = 0;
        l.XLeftValue = 6 * l.cw;
        l.SW = t.ScaleWidth();
        l.XRightValue = l.SW - 5 * l.cw;
        l.XRightLabel = l.SW - 11 * l.cw;
        // A date wider than its column stays on the page; a label wider than its column (a long
        // text of a language pack) pushes its value to the right, or itself to the left, rather
        // than running into it.
        l.XRightValue = std::min(l.XRightValue, l.SW - std::max(t.TextWidth(shortDate(IvalT0)), t.TextWidth(shortDate(IvalT1))));
        const float gap = l.cw / 2;
        l.XLeftValue = std::max(l.XLeftValue, std::max(t.TextWidth(text(26020)), t.TextWidth(text(26021))) + gap);
        l.XRightLabel =
            std::min(l.XRightLabel, l.XRightValue - gap - std::max(t.TextWidth(text(26022)), t.TextWidth(text(26023))));
        l.TT = 4 * l.LH + l.HeaderTop;
        l.SH = t.ScaleHeight();
        m_layout = l;
        // The page needs room for the header block and two more lines below it. Both this check
        // and the width check come before BeginDoc, so a page that is too small starts no
        // document.
        if (static_cast<float>(2 * l.LH + l.TT) > l.SH)
            RaiseError(26091, QString(), QString());
        l.W[0] = l.W[1] = 6 * l.cw;
        if (static_cast<float>(l.W[0] + l.W[1]) > l.SW)
            RaiseError(26090, QString(), QString());
        // With a width of 8200 and cw = 300 the two date columns take 3600, and the remaining 4600
        // is split into 1150, 1150 and 2300.
        const float r = l.SW - (l.W[0] + l.W[1]);
        l.W[2] = r / 4;
        l.W[3] = r / 4;
        l.W[4] = r / 2;
        const int64_t lineHeight = roundEven(l.LH);
        // Whole-number division by zero is undefined in C++ and throws nothing by itself, so the
        // error is raised here.
        if (lineHeight == 0)
            com::raiseVb(com::vbeDivByZero, kSource);
        // With SH = 14400, TT = 1440 and a line height of 360, 12960 / 360 - 1 gives 35 rows. The
        // line taken off leaves the last row, which starts at 14040, space for its own height.
        l.LPP = static_cast<int32_t>(roundEven(l.SH - l.TT) / lineHeight - 1);
        // PageHeader and DataLine read the member and not this local copy, so the finished layout
        // has to be stored before the first page.
        m_layout = l;

        device.BeginDoc();
        begun = true;
        const int32_t n = static_cast<int32_t>(m_table.Rows.size());
        for (int32_t i = 0; i < n; ++i) {
            // With 35 rows to a page, row 35 starts the second page and gets line number 1 again.
            // An empty table begins and ends a document without printing a header.
            if (i % l.LPP == 0) {
                if (i > 0)
                    device.NewPage();
                PageHeader(t);
            }
            DataLine(t, m_table.Rows[static_cast<size_t>(i)], i % l.LPP + 1);
        }
        // The flag is cleared before EndDoc, so an error raised by EndDoc itself does not lead to
        // KillDoc as well.
        begun = false;
        device.EndDoc();
        t.Done();
    } catch (...) {
        // The document is cancelled and the pass ended; the error goes on to the caller.
        if (begun) {
            // A second error while cancelling is dropped, so that the caller receives the one that
            // ended the pass.
            try {
                device.KillDoc();
            } catch (...) {
            }
        }
        try {
            t.Done();
        } catch (...) {
        }
        throw;
    }
}

void RepDefault::PageHeader(TravinLib::IRenderTarget& t)
{
    const PrintLayout& l = m_layout;
    t.Text(l.XLeftLabel, l.HeaderTop, text(26020));
    t.Text(l.XLeftValue, l.HeaderTop, GroupText);
    t.Text(l.XRightLabel, l.HeaderTop, text(26022));
    t.Text(l.XRightValue, l.HeaderTop, shortDate(IvalT0));
    t.Text(l.XLeftLabel, l.HeaderTop + l.LH, text(26021));
    t.Text(l.XLeftValue, l.HeaderTop + l.LH, NameText);
    t.Text(l.XRightLabel, l.HeaderTop + l.LH, text(26023));
    t.Text(l.XRightValue, l.HeaderTop + l.LH, shortDate(IvalT1));
    float x = 0;
    // The titles use the same column widths as the cells in DataLine, which keeps the two aligned.
    for (size_t c = 0; c < 5; ++c) {
        t.Text(x, l.TT, m_table.Titles[c]);
        x += l.W[c];
    }
    // The rule lies three quarters of a line below the top of the titles, and so above the first
    // row, which starts a full line below.
    const float y = l.TT + 0.75f * l.LH;
    t.Line(0, y, l.W[0] + l.W[1] + l.W[2] + l.W[3] + l.W[4], y);
}

void RepDefault::DataLine(TravinLib::IRenderTarget& t, const ResultRow& row, int32_t n)
{
    const PrintLayout& l = m_layout;
    const float y = l.TT + n * l.LH;
    const QString format = text(26019);
    // One line per row: a cell's further lines would print over the rows below.
    QString cells[5] = {common::FormatDate(row.DtgStart, format), common::FormatDate(row.DtgStop, format),
                        FirstLine(row.NameText), FirstLine(row.TypeText), FirstLine(row.Text)};
    float x = 0;
    for (size_t c = 0; c < 5; ++c) {
        // The cell is fitted before it is drawn, because PrintRenderTarget leaves out a text whose
        // far corner lies outside the window: an overlong text in the last column would vanish
        // instead of being cut.
        FitText(t, l.W[c], cells[c]);
        t.Text(x, y, cells[c]);
        x += l.W[c];
    }
}

} // namespace PelmoraRpt
