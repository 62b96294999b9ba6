/*
 * Charts the activities of one group over a time window and prints the chart as a run of pages.
 * The caller sets the operands and binds four controls, which serve both as the store for the
 * fetched data and as the renderers of the page. Execute() fills them inside one transaction:
 * FetchChart() connects event sinks to the data objects and the window, and their events land in
 * the Names, Types, Events and Views methods. PrintChart() then has LayoutPage() size the controls
 * for the target and renders them page by page through device windows. The layout passes through
 * m_layout, and fetching must come first because the layout depends on the row counts of the
 * filled lists.
 */
#include "reports/RepGraphic.h"

#include "common/clock.h"
#include "common/oledatetime.h"
#include "common/olecolor.h"
#include "data/Groups.h"
#include "platform/com/comerror.h"
#include "platform/com/variant.h"
#include "printer/printer.h"
#include "reports/PrintRenderTarget.h"
#include "reports/modPelmoraReport.h"
#include "timegrid/datetimeviewctl.h"
#include "timegrid/labellistctl.h"
#include "timegrid/varnettactl.h"

#include <QLocale>
#include <cmath>

namespace PelmoraRpt {

namespace {

const QString kSource = QString::fromLatin1(kAppTitle);

// The high bit marks an OLE system colour index instead of an RGB value, so this constant goes
// through resolved() before a list stores it for the page.
constexpr TravinLib::OleColor kMenuText = 0x80000007u;
constexpr int32_t kPortrait = 1;

// A system colour as the screen shows it now (printed pages know no system colours).
TravinLib::OleColor resolved(TravinLib::OleColor c) { return common::fromQColor(common::toQColor(c)); }

// A date-and-time form to the minute: the seconds, their separator and any fraction after them
// are taken out (quoted literals stay), so the stamp fits the header cell.
QString withoutSeconds(const QString& format)
{
    // For example, "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP" becomes "h:mm AP": the run of s is
    // skipped and the separator already copied to out is chopped off again. Quotes are copied as
    // they toggle the flag, so a doubled quote leaves the state as it was.
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != QLatin1Char('s')) {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('s'))
            ++i;
        if (!out.isEmpty() && (out.back() == QLatin1Char(':') || out.back() == QLatin1Char('.')))
            out.chop(1);
        // The separator after the seconds goes only when a z follows it, as in "ss.zzz". A comma
        // or dot that belongs to the next part of the format is kept.
        if (i + 2 < format.size() && (format.at(i + 1) == QLatin1Char('.') || format.at(i + 1) == QLatin1Char(',')) &&
            format.at(i + 2) == QLatin1Char('z')) {
            i += 2;
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('z'))
                ++i;
        }
    }
    return out;
}

// A list's surface in twips at the list's size. A control that was never shown has had no
// resize event, and a list keeps the user scale it was made with whatever its size: the page's
// widths and the cells it measures for its marks would be in other units than the page's twips.
void inTwips(VarnettaLib::LabelListCtl& list)
{
    // The surface takes its size from the list, so the caller sets the list's width before this
    // call, and row height and column width in twips after it.
    list.Surface().Resize(list.size());
    list.Surface().ScaleMode(TravinLib::smTwips);
}

// Rounds to a whole number within the 32-bit range. The range test is written as a negation so
// that NaN, which fails both comparisons, raises the overflow error too instead of reaching the
// cast.
int64_t roundEven(double v)
{
    const double r = com::roundHalfEven(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        com::raiseVb(com::vbeOverflow, kSource);
    return static_cast<int64_t>(r);
}

// A null object gives a null pointer, which lets a caller clear an operand. A value that is no
// object, or an object of another class, raises a type mismatch before setOperand() assigns
// anything, so the operand keeps its old value.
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

// One sink for the four event sources of a run; each forwards to the command.
class RepGraphic::Listener : public PelmoraData::NamesEvents,
                             public PelmoraData::TypesEvents,
                             public PelmoraData::EventsEvents,
                             public VarnettaLib::ViewportsEvents {
public:
    explicit Listener(RepGraphic& owner) : m_owner(owner) {}
    // Each source gets its own sink object because all four interfaces declare the same OnClear():
    // one override in a common class could not tell which source was cleared. The r pointers start
    // without a value, so FetchChart() sets all four before it connects the sinks.
    struct NamesSink : PelmoraData::NamesEvents {
        RepGraphic* r;
        void OnClear() override { r->NamesClear(); }
        void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t, int32_t) override
        {
            r->NamesAdd(Key, Name, Color);
        }
    } names;
    struct TypesSink : PelmoraData::TypesEvents {
        RepGraphic* r;
        void OnClear() override { r->TypesClear(); }
        void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t) override { r->TypesAdd(Key, Name, Color); }
    } types;
    struct EventsSink : PelmoraData::EventsEvents {
        RepGraphic* r;
        void OnClear() override { r->EventsClear(); }
        void OnAdd(int32_t, int32_t, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
                   const QString& Text) override
        {
            r->EventsAdd(NameID, TypeID, DtgStart, DtgStop, Text);
        }
    } events;
    struct ViewsSink : VarnettaLib::ViewportsEvents {
        RepGraphic* r;
        void OnClear() override { r->ViewsClear(); }
        void OnSection(double Dtg, const QString& Name) override { r->ViewsSection(Dtg, Name); }
        void OnMajor(double Dtg, const QString& Name) override { r->ViewsMajor(Dtg, Name); }
        void OnMinor(double Dtg, const QString& Name) override { r->ViewsMinor(Dtg, Name); }
    } views;

private:
    RepGraphic& m_owner;
};

RepGraphic::RepGraphic() : Now([] { return common::Now(); }) {}

RepGraphic::~RepGraphic() = default;

// A width beyond the printer's page is ignored without an error and the old one stays. There is no
// lower limit here: zero or less is accepted and makes LayoutPage() raise 26090. Without a printer
// there is nothing to compare with, so the call raises.
void RepGraphic::ChartWidth(float v)
{
    if (!Prn)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    if (v <= Prn->ScaleWidth())
        m_chartWidth = v;
}

// Follows the same rule as the width; a height of zero or less is refused later, by LayoutPage()
// with 26091.
void RepGraphic::ChartHeight(float v)
{
    if (!Prn)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    if (v <= Prn->ScaleHeight())
        m_chartHeight = v;
}

com::Variant RepGraphic::Operand(const QString& OpName)
{
    if (OpName == QLatin1String("Root"))
        return com::Variant(com::ObjectPtr(m_root));
    if (OpName == QLatin1String("Printer")) {
        // Reading this operand can change state: when no printer is set, the first one is chosen
        // and kept in Prn.
        if (!Prn)
            Prn = FirstPrinter();
        return Prn ? com::Variant(com::ObjectPtr(Prn)) : com::Variant();
    }
    if (OpName == QLatin1String("Target"))
        return com::Variant(com::ObjectPtr(Target));
    if (OpName == QLatin1String("GroupID"))
        return com::Variant(GroupID);
    if (OpName == QLatin1String("Views"))
        return com::Variant(com::ObjectPtr(Views));
    if (OpName == QLatin1String("Width"))
        return com::Variant(m_chartWidth);
    if (OpName == QLatin1String("Height"))
        return com::Variant(m_chartHeight);
    return {};
}

void RepGraphic::setOperand(const QString& OpName, const com::Variant& RHS)
{
    if (OpName == QLatin1String("Root")) {
        m_root = objectOperand<PelmoraData::Root>(RHS);
    } else if (OpName == QLatin1String("Printer")) {
        Prn = objectOperand<printer::Printer>(RHS);
        if (Prn) {
            // The deductions match the margins in LayoutPage(). A portrait page 210 mm wide gives
            // a chart of 185 mm, and the 15 mm left margin leaves 10 mm on the right. In height,
            // 20 mm are split into 10 above and 10 below. Landscape swaps the two deductions. A
            // new printer therefore replaces a width and height set earlier.
            const bool portrait = Prn->Orientation() == kPortrait;
            const float mm20 = Prn->ScaleX(20, TravinLib::smMillimeters, TravinLib::smTwips);
            const float mm25 = Prn->ScaleX(25, TravinLib::smMillimeters, TravinLib::smTwips);
            m_chartWidth = Prn->ScaleWidth() - (portrait ? mm25 : mm20);
            m_chartHeight = Prn->ScaleHeight() - (portrait ? mm20 : mm25);
        }
        if (m_showSize)
            m_showSize();
    } else if (OpName == QLatin1String("Target")) {
        Target = objectOperand<TravinLib::IRenderTarget>(RHS);
    } else if (OpName == QLatin1String("GroupID")) {
        GroupID = com::CLng(RHS);
    } else if (OpName == QLatin1String("Views")) {
        Views = objectOperand<VarnettaLib::Viewports>(RHS);
    } else if (OpName == QLatin1String("Width")) {
        // The callback runs even when ChartWidth() has ignored the value, so the dialog can show
        // the size that is really in force.
        ChartWidth(static_cast<float>(com::CDbl(RHS)));
        if (m_showSize)
            m_showSize();
    } else if (OpName == QLatin1String("Height")) {
        ChartHeight(static_cast<float>(com::CDbl(RHS)));
        if (m_showSize)
            m_showSize();
    }
}

// The controls are borrowed, not owned: the raw pointers are used until UnbindControls() or the
// next binding, so the controls must live that long.
bool RepGraphic::BindControls(std::function<void()> ShowSize, VarnettaLib::LabelListCtl* NamesList,
                              VarnettaLib::LabelListCtl* TypesList, VarnettaLib::VarnettaCtl* Grid,
                              VarnettaLib::DateTimeViewCtl* ScaleView)
{
    m_showSize = std::move(ShowSize);
    llbNames = NamesList;
    llbTypes = TypesList;
    vnwData = Grid;
    dtvViewport = ScaleView;
    return true;
}

// To be called before the controls are destroyed. Afterwards the event handlers return without
// doing anything, a run raises in requireControls(), and setOperand() no longer calls back into
// the dialog.
void RepGraphic::UnbindControls()
{
    m_showSize = nullptr;
    llbNames = nullptr;
    llbTypes = nullptr;
    vnwData = nullptr;
    dtvViewport = nullptr;
}

void RepGraphic::requireControls() const
{
    if (!llbNames || !llbTypes || !vnwData || !dtvViewport)
        com::raiseVb(com::vbeObjectNotSet, kSource);
}

void RepGraphic::NamesClear()
{
    if (llbNames)
        llbNames->Clear();
}

void RepGraphic::NamesAdd(int32_t Key, const QString& Name, int32_t Color)
{
    if (!llbNames)
        return;
    // -1 stands for a name without a colour of its own, which gets a light grey.
    const TravinLib::OleColor fill = Color == -1 ? 0xEEEEEEu : static_cast<TravinLib::OleColor>(Color);
    try {
        llbNames->AddItem(Name, 0, ItemKey(Key), resolved(kMenuText), fill);
    } catch (const com::ComError&) {
        // A name the list refuses is left out of the chart.
    }
}

void RepGraphic::TypesClear()
{
    if (llbTypes)
        llbTypes->Clear();
}

void RepGraphic::TypesAdd(int32_t Key, const QString& Name, int32_t Color)
{
    if (!llbTypes)
        return;
    // The item keeps the list's own background; the type's colour is carried by the mark set on
    // the row that AddItem() returns. EventsAdd() reads that mark back as the fill of the
    // activity's block, so legend and chart agree.
    const int32_t n = llbTypes->AddItem(Name, 0, ItemKey(Key), resolved(kMenuText), resolved(llbTypes->BackColor()));
    llbTypes->Mark(com::Variant(n), 0.6f, static_cast<TravinLib::OleColor>(Color), false);
}

void RepGraphic::EventsClear()
{
    if (!vnwData || !llbNames)
        return;
    vnwData->Clear();
    // The grid gets one row for each name listed so far, which is why the names must be enumerated
    // before the events.
    vnwData->Rows(llbNames->ItemCount());
}

TravinLib::OleColor RepGraphic::CaptionColor(TravinLib::OleColor Fill)
{
    const int32_t c = static_cast<int32_t>(Fill);
    // The lowest byte is red, then green, then blue. The weighted sum runs from 0 to 2550 for an
    // RGB value, and above 1100 the caption is black. Pure green gives 5 * 255 = 1275 and a black
    // caption; pure red gives 510 and pure blue 765, both with a white one.
    const int32_t r = c % 256, g = (c / 256) % 256, b = (c / 65536) % 256;
    const int64_t sum = 2 * static_cast<int64_t>(r) + 5 * static_cast<int64_t>(g) + 3 * static_cast<int64_t>(b);
    if (sum > INT32_MAX || sum < INT32_MIN)
        com::raiseVb(com::vbeOverflow, kSource);
    return sum > 1100 ? 0u : 0xFFFFFFu;
}

void RepGraphic::EventsAdd(int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop, const QString& Text)
{
    if (!vnwData || !llbNames || !llbTypes || !Views)
        return;
    int32_t row = -1, typeRow = -1;
    try {
        row = llbNames->RowIndex(ItemKey(NameID));
        typeRow = llbTypes->RowIndex(ItemKey(TypeID));
    } catch (const com::ComError&) {
        return;
    }
    // A name or a type outside the group has no row: the activity is not charted.
    if (row < 0 || typeRow < 0)
        return;
    // The lookup works only because types are enumerated before events: both the row and its mark
    // must already be in the list.
    const TravinLib::OleColor fill = llbTypes->MarkColor(com::Variant(typeRow));
    const QString caption = Text + QLatin1Char('(') + llbTypes->Caption(com::Variant(typeRow)) + QLatin1Char(')');
    // Positions are days from the start of the window: with a start of 45000, an activity from
    // 45001.5 to 45002 gets left 1.5 and width 0.5. The subtraction is done in double before
    // narrowing, because a float near 45000 resolves only 1/256 of a day, more than five minutes.
    // An activity that began before the window gets a negative left.
    const float left = static_cast<float>(DtgStart - Views->Start());
    const float width = static_cast<float>(DtgStop - DtgStart);
    vnwData->AddItem(QString(), row, left, width, caption, static_cast<int32_t>(CaptionColor(fill)),
                     static_cast<int32_t>(fill));
}

void RepGraphic::ViewsClear()
{
    if (!dtvViewport || !vnwData)
        return;
    dtvViewport->ClearScale();
    vnwData->ClearScale();
}

void RepGraphic::ViewsSection(double Dtg, const QString& Name)
{
    if (!dtvViewport || !vnwData || !Views)
        return;
    // Days from the window's start, the same unit as the blocks in EventsAdd(). The grid gets only
    // the line, while the scale view also gets the name. Sections, majors and minors pass label
    // levels 3, 2 and 1.
    const float x = static_cast<float>(Dtg - Views->Start());
    vnwData->AddScale(x, com::Variant::missing(), 2);
    dtvViewport->AddScale(x, Name, 3, static_cast<float>(Views->ScaleOffset(VarnettaLib::vpSection)),
                          com::Variant::missing(), 2);
}

void RepGraphic::ViewsMajor(double Dtg, const QString& Name)
{
    if (!dtvViewport || !vnwData || !Views)
        return;
    const float x = static_cast<float>(Dtg - Views->Start());
    vnwData->AddScale(x, com::Variant::missing(), 1);
    dtvViewport->AddScale(x, Name, 2, static_cast<float>(Views->ScaleOffset(VarnettaLib::vpMajor)), com::Variant(1));
}

void RepGraphic::ViewsMinor(double Dtg, const QString& Name)
{
    if (!dtvViewport || !vnwData || !Views)
        return;
    const float x = static_cast<float>(Dtg - Views->Start());
    vnwData->AddScale(x, com::Variant::missing(), 0, 0);
    dtvViewport->AddScale(x, Name, 1, static_cast<float>(Views->ScaleOffset(VarnettaLib::vpMinor)),
                          com::Variant::missing(), 1);
}

bool RepGraphic::Execute()
{
    if (!Target) {
        auto target = std::make_shared<PrintRenderTarget>();
        target->Host(Prn);
        Target = target;
    }
    {
        // The inner block ends the life of xact before PrintChart() starts, so the transaction
        // object is not held during printing. If fetching throws, Done() is not reached and no
        // page is begun.
        if (!m_root)
            com::raiseVb(com::vbeObjectNotSet, kSource);
        auto xact = m_root->StartTransaction(false, QStringLiteral("RegGraphic.Execute.Fetch"));
        FetchChart();
        xact->Done(false, false);
    }
    PrintChart(*Target);
    return true;
}

void RepGraphic::FetchChart()
{
    requireControls();
    if (!Views)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    int32_t owner = 0;
    // Cleared first so that the title of an earlier run cannot stay on the page if the query fills
    // in nothing.
    GroupText.clear();
    m_root->CreateGroups()->Query(GroupID, GroupText, owner);

    auto names = m_root->CreateNames();
    auto types = m_root->CreateTypes();
    auto events = m_root->CreateEvents();
    auto l = std::make_unique<Listener>(*this);
    l->names.r = l->types.r = l->events.r = l->views.r = this;
    const int nc = names->events().connect(&l->names);
    const int tc = types->events().connect(&l->types);
    const int ec = events->events().connect(&l->events);
    // The time window is the main window's own: listened to only during this run, so its later
    // enumerations never reach controls that may be gone by then.
    const int vc = Views->Events().connect(&l->views);
    // The sinks belong to l and die with this function, so both the normal and the failing path
    // must disconnect them. This matters most for Views, which outlives the run.
    auto letGo = [&] {
        names->events().disconnect(nc);
        types->events().disconnect(tc);
        events->events().disconnect(ec);
        Views->Events().disconnect(vc);
    };
    try {
        // The order is binding: the events need the row count and rows of the names, and the rows
        // and mark colours of the types.
        names->Enumerate(GroupID);
        types->Enumerate(GroupID);
        events->Enumerate(GroupID, Views->Start(), Views->Start() + Views->Interval());
        Views->Enumerate();
    } catch (...) {
        letGo();
        throw;
    }
    letGo();
}

void RepGraphic::LayoutPage(TravinLib::IRenderTarget& t)
{
    requireControls();
    // The orientation comes from Prn, so a printer is needed even when the target is some other
    // device.
    if (!Prn)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    ChartLayout l;
    const bool portrait = Prn->Orientation() == kPortrait;
    auto mmX = [&](float mm) { return t.ScaleX(mm, TravinLib::smMillimeters, TravinLib::smTwips); };
    auto mmY = [&](float mm) { return t.ScaleY(mm, TravinLib::smMillimeters, TravinLib::smTwips); };
    l.LeftMargin = mmX(portrait ? 15 : 10);
    l.TopMargin = mmY(portrait ? 10 : 15);
    l.ChartWidth = m_chartWidth;
    l.ChartHeight = m_chartHeight;

    const float sw = t.ScaleWidth();
    if (l.ChartWidth > sw) {
        l.LeftMargin = 0;
        l.ChartWidth = sw;
    } else if (static_cast<float>(l.ChartWidth + l.LeftMargin) > sw) {
        // A chart that fits the page but not beside its margin is moved, not shrunk: on a page
        // 10000 wide, a chart of 9500 with a margin of 850 gets a margin of 500. Only a chart
        // wider than the page is cut down to it, with no margin. The height is treated alike.
        l.LeftMargin = sw - l.ChartWidth;
    }
    const float sh = t.ScaleHeight();
    if (l.ChartHeight > sh) {
        l.TopMargin = 0;
        l.ChartHeight = sh;
    } else if (static_cast<float>(l.ChartHeight + l.TopMargin) > sh) {
        l.TopMargin = sh - l.ChartHeight;
    }
    if (l.ChartWidth <= 0)
        RaiseError(26090, QString(), QString());
    if (l.ChartHeight <= 0)
        RaiseError(26091, QString(), QString());

    // Fifty "gM" span the chart's width.
    t.Font(std::make_shared<TravinLib::FontObject>(QStringLiteral("Verdana"), 10));
    // The width is measured at 10 points and the size scaled from it: with a chart 10000 wide and
    // "gM" 250 wide, 10000 / (250 * 50) * 10 gives 8 points. The check that follows keeps a zero
    // width out of the division. The size is then read back from the font, and the row height is
    // measured at that size.
    const float w = t.TextWidth(QStringLiteral("gM"));
    if (!(w > 0))
        RaiseError(26090, QString(), QString());
    t.Font()->Size(l.ChartWidth / (w * 50) * 10);
    l.FontSize = static_cast<float>(t.Font()->Size());
    const float h = t.TextHeight(QStringLiteral("gM"));
    l.RowHeight = 1.5f * h;
    if (!(l.RowHeight > 0))
        RaiseError(26091, QString(), QString());

    auto small = std::make_shared<TravinLib::FontObject>(QStringLiteral("Verdana"), l.FontSize * 0.9);
    llbTypes->Font(small);
    llbNames->Font(small);
    dtvViewport->Font(small);

    // The names take the left fifth of the chart and the time scale and blocks the rest. The
    // header is two rows high.
    l.LabelRight = l.LeftMargin + l.ChartWidth / 5;
    l.DataTop = l.TopMargin + 2 * l.RowHeight;
    // The legend takes its width and cells first, so its row count is the one this page prints.
    llbTypes->Width(l.ChartWidth);
    inTwips(*llbTypes);
    llbTypes->RowHeight(l.RowHeight);
    llbTypes->ColWidth((l.LabelRight - l.LeftMargin) / 2);
    // Rows() is asked only after width, row height and column width are set. Each legend row gets
    // a tenth more than a normal row.
    const float legend = 1.1f * l.RowHeight * static_cast<float>(llbTypes->Rows());
    l.DataBottom = l.TopMargin + l.ChartHeight - legend;

    // The scale view and the grid must both span the window's interval over the same width;
    // otherwise the scale lines would not stand over the blocks they belong to.
    dtvViewport->ScaleWidth(static_cast<float>(Views ? Views->Interval() : 1));
    dtvViewport->Height(l.DataTop - l.TopMargin);
    dtvViewport->Width(l.ChartWidth - (l.LabelRight - l.LeftMargin));

    llbNames->Width(l.LabelRight - l.LeftMargin);
    inTwips(*llbNames);
    llbNames->ColWidth(l.LabelRight - l.LeftMargin);
    llbNames->RowHeight(l.RowHeight);
    l.RowCount = llbNames->Rows();

    const int64_t rh = roundEven(l.RowHeight);
    const int64_t avail = roundEven(l.DataBottom - l.DataTop);
    // Whole rows only: 9900 units at 400 a row give 24, and the rest stays unused. A legend that
    // leaves no room makes avail zero or negative, so the count becomes 0 and 26091 is raised
    // below.
    l.RowsPerPage = rh > 0 && avail > 0 ? static_cast<int32_t>(avail / rh) : 0;
    m_layout = l;
    if (l.RowsPerPage < 1)
        RaiseError(26091, QString(), QString());

    // The data area shrinks to the rows there are: 3 names at 400 a row give 1200, and the legend
    // moves up under them. With more names than fit, the area holds a full page of rows. Without
    // names u is 0 and DataBottom equals DataTop, which PrintChart() tests before drawing.
    const float u = static_cast<float>(std::min(l.RowsPerPage, l.RowCount)) * l.RowHeight;
    llbNames->Height(u);
    l.DataBottom = l.DataTop + u;

    vnwData->Height(u);
    vnwData->RowHeight(l.RowHeight);
    vnwData->Width(l.ChartWidth - (l.LabelRight - l.LeftMargin));
    vnwData->ScaleWidth(static_cast<float>(Views ? Views->Interval() : 1));
    vnwData->ShowCaption(true);

    llbTypes->Height(legend);
    llbTypes->TopLabel(1);
    llbNames->Surface().Resize(llbNames->size());
    llbTypes->Surface().Resize(llbTypes->size());
    vnwData->Surface().Resize(vnwData->size());
    dtvViewport->Surface().Resize(dtvViewport->size());
    // The lists measure their mark cells on their surface when they get a font: again, now that
    // the surfaces have their printing size.
    llbTypes->Font(small);
    llbNames->Font(small);
    dtvViewport->Font(small);
    m_layout = l;
}

void RepGraphic::PrintChart(TravinLib::IRenderTarget& target)
{
    TravinLib::IPrinterDevice* dev = nullptr;
    bool begun = false;
    try {
        dev = dynamic_cast<TravinLib::IPrinterDevice*>(&target);
        if (!dev)
            com::raiseVb(com::vbeTypeMismatch, kSource);
        target.Init();
        // Layout comes before BeginDoc(), so a chart that cannot be laid out raises without a
        // document having been started.
        LayoutPage(target);
        const ChartLayout& l = m_layout;
        const float right = l.LeftMargin + l.ChartWidth;
        dev->BeginDoc();
        begun = true;
        // This is the first row of the page, counted from 1, not a page number. With 24 rows per
        // page and 50 names it takes the values 1, 25 and 49, and 73 ends the loop. The end is
        // tested after drawing, so a group without names still prints one page with header, scale
        // and legend.
        int32_t page = 1;
        for (;;) {
            llbNames->TopLabel(page);
            vnwData->TopRow(page);
            dev->Window(l.LeftMargin, l.TopMargin, l.LabelRight, l.DataTop);
            // Set anew on each page, since the font was left at nine tenths of this size for the
            // scale and the lists.
            target.Font()->Size(l.FontSize);
            PrintChartHeader(target);
            target.Font()->Size(l.FontSize * 0.9);
            dev->Window(l.LabelRight, l.TopMargin, right, l.DataTop);
            dtvViewport->Render(&target);
            // A group without names has no rows to draw: its names and blocks stay empty.
            if (l.DataBottom > l.DataTop) {
                dev->Window(l.LeftMargin, l.DataTop, l.LabelRight, l.DataBottom);
                llbNames->Render(&target);
                dev->Window(l.LabelRight, l.DataTop, right, l.DataBottom);
                vnwData->Render(&target);
                // The grid keeps a drawing error instead of throwing it, so it is thrown here to
                // cancel the document.
                if (const auto& e = vnwData->LastRenderError())
                    throw *e;
            }
            dev->Window(l.LeftMargin, l.DataBottom, right, l.DataBottom + llbTypes->Height());
            llbTypes->Render(&target);
            const int64_t next = static_cast<int64_t>(page) + l.RowsPerPage;
            if (next > INT32_MAX)
                com::raiseVb(com::vbeOverflow, kSource);
            page = static_cast<int32_t>(next);
            if (page > l.RowCount) {
                // Cleared before EndDoc(), so that an error from ending the document does not lead
                // to KillDoc() as well.
                begun = false;
                dev->EndDoc();
                break;
            }
            dev->NewPage();
        }
        target.Done();
    } catch (...) {
        // Errors during this cleanup are swallowed, so the caller receives the one that stopped
        // the printing. KillDoc() is called only for a document that was begun and not yet being
        // ended.
        try {
            target.Done();
        } catch (...) {
        }
        if (dev && begun) {
            try {
                dev->KillDoc();
            } catch (...) {
            }
        }
        throw;
    }
}

void RepGraphic::PrintChartHeader(TravinLib::IRenderTarget& t)
{
    const float w = t.TextWidth(QStringLiteral("gM"));
    t.BackColor(0xFFFFFFu);
    t.FillColor(0xFFFFFFu);
    // Only the frame: the printer keeps the fill style the controls left from an earlier run.
    t.FillStyle(TravinLib::fsTransparent);
    const float l = t.ScaleLeft(), top = t.ScaleTop();
    t.Box(l, top, l + t.ScaleWidth(), top + t.ScaleHeight(), false);
    t.Font()->Bold(true);
    t.Text(w / 5, w / 5, GroupText);
    // Bold is switched off again because the target's font object goes on being used for the stamp
    // and the rest of the page.
    t.Font()->Bold(false);
    const QLocale locale;
    QString now = QStringLiteral("(") +
                  locale.toString(common::toDateTime(Now()), withoutSeconds(locale.dateTimeFormat(QLocale::ShortFormat))) +
                  QStringLiteral(")");
    // The target leaves out a text that would cross the cell's edge: a form still too long for
    // the cell is cut, so it still shows the date.
    FitText(t, t.ScaleWidth() - w / 5, now);
    t.Text(w / 5, t.ScaleHeight() / 2, now);
}

} // namespace PelmoraRpt
