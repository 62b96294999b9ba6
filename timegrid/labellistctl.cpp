/*
 * Keeps a list of captioned labels, draws them as a row, a column or a grid, and reports mouse,
 * key and drag events to the host as signals. Label changes only alter the stored data; Render
 * turns them into a picture, on the control's own surface or on a target passed in, and paintEvent
 * merely copies the surface's image. Mouse positions are converted to the surface's units and
 * matched to a label by ItemAt. The label found on a press is kept in m_current for the release,
 * click and double click that follow.
 */
#include "timegrid/labellistctl.h"

#include "platform/com/comerror.h"
#include "timegrid/controlsurface.h"
#include "timegrid/host/inputmap.h"
#include "timegrid/modvarnetta.h"
#include "timegrid/vbnumeric.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

Q_LOGGING_CATEGORY(lcLabelList, "pelmora.varnetta.labellist")

namespace VarnettaLib {

using TravinLib::IRenderTarget;
using TravinLib::OleColor;

// The control's own surface as a target; its Font is the control's Font property.
class LabelListCtl::OwnTarget : public SurfaceTarget {
public:
    OwnTarget(LabelListCtl& ctl) : SurfaceTarget(ctl.m_surface, SurfaceKind::LabelList), m_ctl(ctl) {}
    // Goes through the control's Font rather than the surface's, so that the mark cell is measured
    // again.
    void Font(const TravinLib::FontObjectPtr& v) override { m_ctl.Font(v); }
    TravinLib::FontObjectPtr Font() override { return m_ctl.Font(); }

private:
    LabelListCtl& m_ctl;
};

namespace {
const QString kSource = QStringLiteral("VarnettaLib.LabelListCtl");

// whole(v): nearest whole number, halves to even.
int64_t whole(float v) { return toLong(v); }

} // namespace

LabelListCtl::LabelListCtl(QWidget* parent)
    : QWidget(parent), host::HostedControl(static_cast<QWidget&>(*this)),
      m_target(std::make_unique<OwnTarget>(*this)), m_dragDriver(std::make_unique<host::QDragDriver>())
{
    // paintEvent covers the widget with the surface's image, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, MouseMove would be emitted only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_surface.Font(std::make_shared<TravinLib::FontObject>());
    m_surface.Resize(size());
}

LabelListCtl::~LabelListCtl() = default;

TravinLib::IRenderTarget& LabelListCtl::RenderTarget() { return *m_target; }

// --- labels ----------------------------------------------------------------------------------

RowLabel& LabelListCtl::label(const com::Variant& Index) const { return *m_labels.Item(Index); }

// Restores the rule that a label's Index equals its 1-based place in the collection. It has to
// follow each insertion or removal, since RowIndex and the click signals report Index.
void LabelListCtl::renumberFrom(int32_t position)
{
    for (int32_t i = std::max(position, 1); i <= m_labels.Count(); ++i)
        m_labels.Item(i)->Index = i;
}

// Inserts at ItemIndex, or appends when it is 0 or negative, and returns the place taken. With
// three labels, 2 moves the old second and third to 3 and 4, while 9 gives place 4.
int32_t LabelListCtl::AddItem(const QString& ItemCaption, int32_t ItemIndex, const QString& ItemKey,
                              OleColor ItemForeColor, OleColor ItemFillColor, int32_t ItemFillStyle)
{
    const int32_t count = m_labels.Count();
    // A position beyond the end appends, and the label reports the place it really has.
    const int32_t position = ItemIndex > 0 ? std::min(ItemIndex, count + 1) : count + 1;
    auto l = std::make_shared<RowLabel>();
    l->Caption = ItemCaption;
    l->ForeColor = ItemForeColor;
    l->FillColor = ItemFillColor;
    l->FillStyle = ItemFillStyle;
    // Set before the label joins the collection, which is keyed by the same string the label
    // carries.
    l->Key = ItemKey.isEmpty() ? modVarnetta::NewKey() : ItemKey;
    l->Index = position;
    if (position > count)
        m_labels.Add(l, l->Key);
    else
        m_labels.AddBefore(l, l->Key, position);
    renumberFrom(position + 1);
    m_newIndex = position;
    return position;
}

void LabelListCtl::RemoveItem(const com::Variant& Index)
{
    // The pointer and the position are taken before the removal, because both are needed after the
    // label has left the collection.
    const RowLabelPtr l = m_labels.Item(Index);
    const int32_t position = l->Index;
    m_labels.Remove(Index);
    // A removed label must not stay current, or a later click would report its old Index.
    if (m_current == l)
        m_current.reset();
    renumberFrom(position);
}

void LabelListCtl::Clear()
{
    // Taking the last label each time leaves the places of the others unchanged, so no renumbering
    // is needed.
    while (m_labels.Count() > 0)
        m_labels.Remove(m_labels.Count());
    m_current.reset();
}

QString LabelListCtl::Caption(const com::Variant& Index) const { return label(Index).Caption; }
void LabelListCtl::Caption(const com::Variant& Index, const QString& v) { label(Index).Caption = v; }

int32_t LabelListCtl::RowIndex(const QString& Key) const { return m_labels.Item(Key)->Index; }

QString LabelListCtl::ItemKey(int32_t Index) const { return m_labels.Item(Index)->Key; }

OleColor LabelListCtl::RowFillColor(const com::Variant& RowIndex) const { return label(RowIndex).FillColor; }
void LabelListCtl::RowFillColor(const com::Variant& RowIndex, OleColor v) { label(RowIndex).FillColor = v; }
OleColor LabelListCtl::RowForeColor(const com::Variant& RowIndex) const { return label(RowIndex).ForeColor; }
void LabelListCtl::RowForeColor(const com::Variant& RowIndex, OleColor v) { label(RowIndex).ForeColor = v; }
int32_t LabelListCtl::RowFillStyle(const com::Variant& RowIndex) const { return label(RowIndex).FillStyle; }
void LabelListCtl::RowFillStyle(const com::Variant& RowIndex, int32_t v) { label(RowIndex).FillStyle = v; }

void LabelListCtl::Mark(const com::Variant& RowIndex, float Size, OleColor Color, bool Oval)
{
    RowLabel& l = label(RowIndex);
    // The size is a share of the mark cell, held within 0 to 1: 1.5 is stored as 1 and -0.2 as 0,
    // which draws no mark.
    l.MarkSize = Size < 0 ? 0.0f : (Size > 1 ? 1.0f : Size);
    l.MarkColor = Color;
    l.MarkRect = !Oval;
}

OleColor LabelListCtl::MarkColor(const com::Variant& RowIndex) const { return label(RowIndex).MarkColor; }
float LabelListCtl::MarkSize(const com::Variant& RowIndex) const { return label(RowIndex).MarkSize; }
bool LabelListCtl::Selected(const com::Variant& Index) const { return label(Index).Selected; }

// --- layout ----------------------------------------------------------------------------------

int32_t LabelListCtl::Rows() const
{
    switch (m_style) {
    case 1:
        return 1;
    case 2:
        return ItemCount();
    case 3: {
        const float sw = m_surface.ScaleWidth();
        // Without a column width or a sized surface there is nothing to divide, and one row is
        // reported.
        if (m_colWidth == 0 || sw == 0)
            return 1;
        const int64_t columns = static_cast<int64_t>(std::floor(sw / m_colWidth + 0.5f));
        if (columns == 0)
            return 0; // a column wider than twice the surface: no whole column
        // Rounds up so that a part-filled row counts: seven labels in three columns give (7 + 2) /
        // 3 = 3 rows.
        return static_cast<int32_t>((ItemCount() + columns - 1) / columns);
    }
    default:
        return 0;
    }
}

int32_t LabelListCtl::ItemAt(float X, float Y) const
{
    // The 1-based place under the point, worked out from whole units; 0 means no hit. Row heights
    // and column widths are checked after rounding, since a size below half a unit rounds to zero
    // and could not be divided by.
    int64_t r = 0;
    switch (m_style) {
    case 1: {
        const int64_t cw = whole(m_colWidth);
        if (Y >= 0 && Y < m_rowHeight && cw != 0)
            r = whole(X) / cw + 1;
        break;
    }
    case 2: {
        const int64_t rh = whole(m_rowHeight);
        // Render starts the column with m_topLabel, so it is added: with rows 20 high and label 4
        // on top, Y = 45 gives 45 / 20 + 4 = 6.
        if (X >= 0 && X < m_colWidth && rh != 0)
            r = whole(Y) / rh + m_topLabel;
        break;
    }
    case 3: {
        const float sw = m_surface.ScaleWidth();
        if (m_colWidth == 0)
            break;
        const int64_t columns = whole(sw / m_colWidth);
        const int64_t rh = whole(m_rowHeight);
        const int64_t cw = whole(m_colWidth);
        if (columns != 0 && X <= sw && rh != 0 && cw != 0)
            r = (whole(Y) / rh) * columns + whole(X) / cw + 1;
        break;
    }
    default:
        break;
    }
    // Only a position that holds a label is a hit.
    return (r > ItemCount() || r < 1) ? 0 : static_cast<int32_t>(r);
}

void LabelListCtl::RowHeight(float v)
{
    m_rowHeight = v;
    PropertyChanged(QStringLiteral("RowHeight"));
}

void LabelListCtl::ColWidth(float v)
{
    m_colWidth = v;
    // Cut to the surface's present width, so the value read back may be smaller than the one set;
    // a later resize does not widen it again.
    if (m_colWidth > m_surface.ScaleWidth())
        m_colWidth = m_surface.ScaleWidth();
    PropertyChanged(QStringLiteral("ColWidth"));
}

// --- surface properties ------------------------------------------------------------------------

void LabelListCtl::BorderStyle(int32_t v)
{
    // Refused before anything is stored, so the old style stays. During loading tryStep turns the
    // error into a skipped key.
    if (v < 0 || v > 1)
        raiseInvalidPropertyValue();
    m_borderStyle = v;
    // The border is drawn by paintEvent on top of the image, so a repaint is enough and no Render
    // is needed.
    update();
    PropertyChanged(QStringLiteral("BorderStyle"));
}

void LabelListCtl::ForeColor(OleColor v)
{
    m_surface.ForeColor(v);
    // Render changes the target's ForeColor for each label, so the property's colour is kept apart
    // for the design-time name.
    m_rememberedFore = v;
    PropertyChanged(QStringLiteral("ForeColor"));
}

void LabelListCtl::BackColor(OleColor v)
{
    m_surface.BackColor(v);
    PropertyChanged(QStringLiteral("BackColor"));
}

void LabelListCtl::Font(const TravinLib::FontObjectPtr& v)
{
    // Render hands the control's font back through OwnTarget on each pass over the own surface.
    // The comparison keeps such a pass from reporting a change, while measuring still runs because
    // the same font object may have been altered. It must come before the surface takes the new
    // font.
    const bool same = v == m_surface.Font();
    m_surface.Font(v);
    measure();
    if (!same)
        PropertyChanged(QStringLiteral("Font"));
}

// The given sizes last until measure runs again, which each call of Font causes, including the one
// made by a Render to the own surface.
void LabelListCtl::OverrideMarkCell(float width, float height)
{
    m_markWidth = width;
    m_captionHeight = height;
}

// One sample text gives both the width of the mark cell, which is also the caption's indent, and
// the height used to centre captions.
void LabelListCtl::measure()
{
    m_markWidth = m_surface.TextWidth(QStringLiteral("gM"));
    m_captionHeight = m_surface.TextHeight(QStringLiteral("gM"));
}

void LabelListCtl::OLEDropMode(int16_t v)
{
    if (v < 0 || v > 1)
        raiseInvalidPropertyValue();
    m_oleDropMode = v;
    // Qt delivers drag events only to a widget that accepts drops; the handlers check the mode as
    // well.
    setAcceptDrops(v == 1);
    PropertyChanged(QStringLiteral("OLEDropMode"));
}

void LabelListCtl::SetDragDriver(std::unique_ptr<host::DragDriver> driver)
{
    // A null driver brings back the real one, so OLEDrag can use m_dragDriver without a check.
    m_dragDriver = driver ? std::move(driver) : std::make_unique<host::QDragDriver>();
}

void LabelListCtl::OLEDrag()
{
    host::DataObjectPtr data = std::make_shared<host::DataObject>();
    // The callback is stored in the data object itself, so a shared pointer in it would keep the
    // object alive for good.
    std::weak_ptr<host::DataObject> weak = data;
    data->SetDelayedData([this, weak](const QString& format) {
        if (host::DataObjectPtr d = weak.lock()) {
            QString f = format;
            emit OLESetData(d, f);
        }
    });
    int32_t allowed = host::deCopy | host::deMove;
    emit OLEStartDrag(data, allowed);
    // Checked after OLEStartDrag: without data, or with neither copy nor move allowed, no drag
    // runs and OLECompleteDrag is not emitted.
    if (data && (allowed & (host::deCopy | host::deMove)) != 0) {
        int32_t effect = m_dragDriver->Exec(*this, host::DataObject::toMime(data), allowed, [this](int32_t chosen) {
            int32_t e = chosen;
            bool defaultCursors = true;
            emit OLEGiveFeedback(e, defaultCursors);
        });
        emit OLECompleteDrag(effect);
    }
    // The data object may outlive this call, and its callback points to this control, so the
    // callback is removed.
    if (data)
        data->SetDelayedData(nullptr);
}

// --- drawing -----------------------------------------------------------------------------------

void LabelListCtl::Render(IRenderTarget* Target)
{
    // Draws one pass from m_topLabel on, into Target or, when that is null, into the own surface.
    // The size is matched first because the layout below is worked out from it.
    syncSize();
    IRenderTarget& t = Target ? *Target : *m_target;
    t.Init();
    RenderPassGuard done(t);

    if (!AmbientUserMode()) {
        t.ForeColor(m_rememberedFore);
        t.Text(0, 0, AmbientDisplayName());
    }

    // Clamped for this pass only: a small page must not change the control's own layout.
    const float colWidth = std::min(m_colWidth, t.ScaleWidth());
    const float rowHeight = std::min(m_rowHeight, t.ScaleHeight());

    float stepX = 0, stepY = 0;
    if (m_style == 1 || m_style == 3) {
        stepX = colWidth;
    } else if (m_style == 2) {
        // Spreads the rows over a target of another height: with an own height of 3000 twips and a
        // target 6000 units high, a row height of 300 gives a step of 600. A control without
        // height gets step 0 instead of a division by zero.
        const float ownTwips = static_cast<float>(height()) * m_surface.Metrics().TwipsPerPixelY;
        stepY = ownTwips == 0 ? 0.0f : rowHeight * t.ScaleHeight() / ownTwips;
    }

    // Four pixels in the surface's units, the smallest diameter of a round mark, so that a tiny
    // one can still be seen.
    const float minDiameter = t.ScaleX(4, TravinLib::smPixels, m_surface.ScaleMode());

    float x = t.ScaleLeft();
    float y = t.ScaleTop();
    float x1 = x + colWidth;
    float y1 = y + rowHeight;

    const int32_t count = ItemCount();
    // Corrects the member itself, since removals can leave it past the end: 8 with five labels
    // becomes 5. An empty list is handled apart because clamp needs its lower bound not to exceed
    // the upper.
    m_topLabel = count == 0 ? 1 : std::clamp(m_topLabel, 1, count);
    t.Font(Font());

    // Read after the font is set, because on the own surface that call measures both sizes again.
    const float w = m_markWidth;
    const float h = m_captionHeight;
    for (int32_t i = m_topLabel; i <= count; ++i) {
        const RowLabel& l = *m_labels.Item(i);
        // Set anew for each label, since drawing a mark replaces the fill colour and style.
        t.FillColor(l.FillColor);
        t.FillStyle(l.FillStyle);
        t.ForeColor(0);
        if (m_style == 2)
            t.Box(x, y, x1, y1, false);
        if (l.MarkSize > 0) {
            t.FillColor(l.MarkColor);
            t.FillStyle(TravinLib::fsSolid);
            if (l.MarkRect) {
                // The mark is centred in its cell: with a cell 40 wide and size 0.5 it is 20 wide
                // and runs from x + 10 to x + 30. Its height is the same share of the row height.
                const float m = l.MarkSize * w;
                const float n = l.MarkSize * rowHeight;
                t.Box(x + (w - m) / 2, y + (rowHeight - n) / 2, x + (w + m) / 2, y + (rowHeight + n) / 2, true);
            } else {
                // Half the diameter, which is a share of the cell's width but not below the
                // minimum: size 0.5 in a cell 40 wide gives radius 10 if four pixels are no more
                // than 20 units.
                const float r = std::max(minDiameter, std::min(1.0f, l.MarkSize) * w) / 2;
                t.Ellipse(x + w / 2, y + rowHeight / 2, r, 1, 0, 6.2831855f);
            }
        }
        t.ForeColor(l.ForeColor);
        {
            const TravinLib::FontObjectPtr font = t.Font();
            // The font stays on the target from label to label, so Underline is set for each one;
            // otherwise a selected label's underline would run on to the next.
            FontAttributeOff underlineOff(font, &TravinLib::FontObject::Underline);
            if (font)
                font->Underline(l.Selected);
            // The caption starts after the mark cell, so only the rest of the column is free. It
            // is measured on the target itself, whose text widths may differ from the surface's.
            const float allowed = colWidth - w;
            const QString text =
                modVarnetta::FittingText(l.Caption, allowed, [&t](const QString& s) { return t.TextWidth(s); });
            // Centred in its row: the text's height already holds its ascent and descent.
            t.Text(x + w, y + (rowHeight - h) / 2, text);
        }

        x += stepX;
        x1 += stepX;
        y += stepY;
        y1 += stepY;
        // A row or column ends when less than a tenth of the next cell would be in sight. At
        // height 100 and step 30, the row at 90 is still drawn, since 93 fits, and the one at 120
        // is not.
        if (m_style != 3 && (x + stepX / 10 > t.ScaleWidth() || y + stepY / 10 > t.ScaleHeight()))
            break;
        if (y + stepY / 10 > t.ScaleHeight())
            break;
        // The grid wraps here: at width 900 and step 300, x reaches 900 after the third label, 930
        // exceeds the width, and the next label starts a new row at the left edge.
        if (x + stepX / 10 > t.ScaleWidth()) {
            x = t.ScaleLeft();
            x1 = x + colWidth;
            y = y + rowHeight;
            y1 = y + rowHeight;
        }
    }
    if (!Target)
        update();
}

void LabelListCtl::syncSize()
{
    if (m_surface.PixelSize() != size())
        m_surface.Resize(size()); // a control never shown has had no resize event yet
}

// For use in event handlers, because Qt does not support exceptions that leave them. A ComError is
// logged and the event goes on.
void LabelListCtl::redrawQuietly()
{
    try {
        Render(nullptr);
    } catch (const com::ComError& e) {
        qCWarning(lcLabelList) << "redraw failed:" << e.number() << e.description();
    }
}

void LabelListCtl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_surface.Image());
    if (m_borderStyle != 0) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's size, so a widget 100 wide
        // needs a rectangle of 99 to show its right edge.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void LabelListCtl::resizeEvent(QResizeEvent*)
{
    m_surface.Resize(size());
    redrawQuietly();
}

// --- lifecycle -------------------------------------------------------------------------------

void LabelListCtl::InitProperties()
{
    // Colours go straight to the surface, which reports no change to the site. Font uses its
    // setter because the mark cell must be measured.
    m_surface.ForeColor(AmbientForeColor());
    m_surface.BackColor(AmbientBackColor());
    // Cloned so that Render's underline changes do not reach the font object the site holds.
    Font(AmbientFont()->Clone());
    m_borderStyle = 0;
    m_mouseIcon.reset();
    m_mousePointer = 0;
    // The members were written directly, so the widget's cursor has to be reset here.
    applyMousePointer(*this, 0, nullptr);
    m_oleDropMode = 0;
    m_surface.ScaleTop(0);
    m_surface.ScaleHeight(1);
    m_rememberedFore = m_surface.ForeColor();
}

void LabelListCtl::ReadProperties(const host::PropertyBag& bag)
{
    using com::Variant;
    // Each key goes through its setter, so the same range checks and notices apply as in code.
    // Colours travel as signed Longs: 0x80000007 is held as -2147483641, and the cast back
    // restores the same bits.
    tryStep([&] { ForeColor(static_cast<OleColor>(com::CLng(bag.ReadProperty("ForeColor", Variant(int32_t(0x80000007u)))))); });
    tryStep([&] { BackColor(static_cast<OleColor>(com::CLng(bag.ReadProperty("BackColor", Variant(int32_t(0x80000004u)))))); });
    // A bag without this key gives 1, while InitProperties starts with 0; a control without a
    // border therefore has its 0 stored.
    tryStep([&] { BorderStyle(com::CLng(bag.ReadProperty("BorderStyle", Variant(int32_t(1))))); });
    tryStep([&] {
        const auto f = bag.ReadProperty("Font", Variant(AmbientFont())).object<TravinLib::FontObject>();
        // Raising ends this step, so the font set before stays in place.
        if (!f)
            com::raiseVb(com::vbeTypeMismatch, kSource);
        Font(f->Clone());
    });
    tryStep([&] {
        const Variant v = bag.ReadProperty("MouseIcon", Variant(com::ObjectPtr()));
        // A missing object is a valid value here and means no icon; only a value that is no object
        // is refused.
        if (!v.isObject())
            com::raiseVb(com::vbeTypeMismatch, kSource);
        MouseIcon(v.object<TravinLib::Picture>());
    });
    tryStep([&] { MousePointer(com::CInt(bag.ReadProperty("MousePointer", Variant(int16_t(0))))); });
    tryStep([&] { OLEDropMode(com::CInt(bag.ReadProperty("OLEDropMode", Variant(int16_t(0))))); });
    tryStep([&] { TopLabel(com::CLng(bag.ReadProperty("TopLabel", Variant(int32_t(1))))); });
    tryStep([&] { RowHeight(com::CSng(bag.ReadProperty("RowHeight", Variant(m_surface.ScaleHeight())))); });
    // The setter limits the width to the surface's width at the time of loading.
    tryStep([&] { ColWidth(com::CSng(bag.ReadProperty("ColWidth", Variant(m_surface.ScaleWidth())))); });
    tryStep([&] { Style(com::CLng(bag.ReadProperty("Style", Variant(int32_t(2))))); });
    // Taken from the surface once more, so that it also matches when the ForeColor step was
    // skipped.
    m_rememberedFore = m_surface.ForeColor();
}

void LabelListCtl::WriteProperties(host::PropertyBag& bag)
{
    using com::Variant;
    // The defaults written are the defaults read, so every value comes back as it was saved.
    tryStep([&] { bag.WriteProperty("Style", Variant(m_style), Variant(int32_t(2))); });
    // A column as wide as the surface equals the default and is left out; loading then takes the
    // width the surface has at that time.
    tryStep([&] { bag.WriteProperty("ColWidth", Variant(m_colWidth), Variant(m_surface.ScaleWidth())); });
    tryStep([&] { bag.WriteProperty("RowHeight", Variant(m_rowHeight), Variant(m_surface.ScaleHeight())); });
    tryStep([&] { bag.WriteProperty("TopLabel", Variant(m_topLabel), Variant(int32_t(1))); });
    tryStep([&] { bag.WriteProperty("ForeColor", Variant(int32_t(ForeColor())), Variant(int32_t(0x80000007u))); });
    tryStep([&] { bag.WriteProperty("BackColor", Variant(int32_t(BackColor())), Variant(int32_t(0x80000004u))); });
    tryStep([&] { bag.WriteProperty("BorderStyle", Variant(m_borderStyle), Variant(int32_t(1))); });
    tryStep([&] {
        // The bag gets a copy, so later changes to the control's font do not alter the saved one.
        // Fonts compare by their attributes, so one that matches the ambient font is left out and
        // follows the ambient font on loading.
        bag.WriteProperty("Font", Variant(com::ObjectPtr(Font() ? Font()->Clone() : nullptr)), Variant(AmbientFont()));
    });
    tryStep([&] { bag.WriteProperty("MouseIcon", Variant(com::ObjectPtr(m_mouseIcon)), Variant(com::ObjectPtr())); });
    tryStep([&] { bag.WriteProperty("MousePointer", Variant(m_mousePointer), Variant(int16_t(0))); });
    tryStep([&] { bag.WriteProperty("OLEDropMode", Variant(m_oleDropMode), Variant(int16_t(0))); });
}

void LabelListCtl::AmbientChanged(const QString&)
{
    // The display name is drawn in design mode only, so other changes of ambient values need no
    // new picture.
    if (!AmbientUserMode())
        redrawQuietly();
}

// --- input -------------------------------------------------------------------------------------

int32_t LabelListCtl::currentIndex() const { return m_current ? m_current->Index : 0; }

void LabelListCtl::mousePressEvent(QMouseEvent* e)
{
    // Qt sends press, release, double click, release. A new press ends any earlier sequence, so
    // its release counts as a click again.
    m_afterDoubleClick = false;
    syncSize();
    const QPointF p = surfaceUserPoint(m_surface, e->position());
    float x = static_cast<float>(p.x()), y = static_cast<float>(p.y());
    int16_t button = host::vbButton(e->button());
    int16_t shift = host::vbShift(e->modifiers());
    try {
        const int32_t hit = ItemAt(x, y);
        // Ctrl alone, without Shift or Alt. Selection is left as it is here; the release toggles
        // it.
        if ((shift & 7) == 2) {
            // Ctrl: the label under the pointer becomes current; none when it is on no label, so
            // the release and the click that follow do not act on an earlier one.
            m_current = hit > 0 ? m_labels.Item(hit) : nullptr;
        } else {
            // A press without Ctrl alone selects just the label under the pointer, so the others
            // are cleared first; on empty space none stays selected.
            for (const auto& entry : m_labels)
                entry.value->Selected = false;
            m_current.reset();
            if (hit > 0) {
                m_current = m_labels.Item(hit);
                m_current->Selected = true;
            }
        }
    } catch (const com::ComError& err) {
        qCWarning(lcLabelList) << "hit test failed:" << err.number() << err.description();
    }
    // Drawn before the signal, so a MouseDown handler finds selection and picture already up to
    // date.
    redrawQuietly();
    emit MouseDown(button, shift, x, y);
}

void LabelListCtl::mouseReleaseEvent(QMouseEvent* e)
{
    const QPointF p = surfaceUserPoint(m_surface, e->position());
    float x = static_cast<float>(p.x()), y = static_cast<float>(p.y());
    int16_t button = host::vbButton(e->button());
    int16_t shift = host::vbShift(e->modifiers());
    // Toggles the label found by the press, wherever the pointer is now: a first Ctrl click
    // selects it, a second clears it, and other labels keep their state.
    if (shift == 2 && m_current) {
        m_current->Selected = !m_current->Selected;
        redrawQuietly();
    }
    emit MouseUp(button, shift, x, y);
    // The release that ends a double click gives MouseUp but no second Click.
    if (m_afterDoubleClick) {
        m_afterDoubleClick = false;
        return;
    }
    // A release outside the control is no click. ItemClick names the label that was pressed, even
    // if the pointer has moved to another.
    if (rect().contains(e->position().toPoint())) {
        emit Click();
        if (m_current)
            emit ItemClick(currentIndex());
    }
}

void LabelListCtl::mouseDoubleClickEvent(QMouseEvent*)
{
    // This event takes the place of the second press, so m_current is still the label of the first
    // one and no MouseDown is emitted.
    m_afterDoubleClick = true;
    emit DblClick();
    if (m_current)
        emit ItemDblClick(currentIndex());
}

void LabelListCtl::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF p = surfaceUserPoint(m_surface, e->position());
    float x = static_cast<float>(p.x()), y = static_cast<float>(p.y());
    // A move has no single button of its own, so the mask holds those being held: left and right
    // together give 3.
    int16_t button = host::vbButton(e->buttons());
    int16_t shift = host::vbShift(e->modifiers());
    emit MouseMove(button, shift, x, y);
}

void LabelListCtl::keyPressEvent(QKeyEvent* e)
{
    host::KeyArgs k = host::keyArgs(*e);
    // KeyDown comes first and carries the key, KeyPress the character: the A key without Shift
    // gives 65 and then 97.
    emit KeyDown(k.KeyCode, k.Shift);
    if (k.typesCharacter)
        emit KeyPress(k.KeyAscii);
}

void LabelListCtl::keyReleaseEvent(QKeyEvent* e)
{
    host::KeyArgs k = host::keyArgs(*e);
    emit KeyUp(k.KeyCode, k.Shift);
}

// --- OLE drops ----------------------------------------------------------------------------------

namespace {
int32_t effectsOf(Qt::DropActions a)
{
    return ((a & Qt::CopyAction) ? host::deCopy : 0) | ((a & Qt::MoveAction) ? host::deMove : 0);
}
} // namespace

void LabelListCtl::answerDrop(QDropEvent* e, int32_t effect)
{
    // Only an effect that the source also offers can be taken. If the host answers copy and move
    // but the source offers move alone, move is chosen; with both left, copy wins.
    const Qt::DropActions chosen = host::dropActionsOf(effect) & e->possibleActions();
    if (!chosen) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    e->setDropAction((chosen & Qt::CopyAction) ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
}

void LabelListCtl::dragOver(QDropEvent* e, int16_t state)
{
    syncSize();
    // Built once per drag and kept, so the moves that follow hand the host the same object.
    if (!m_dragData)
        m_dragData = e->mimeData() ? host::DataObject::fromMime(*e->mimeData()) : std::make_shared<host::DataObject>();
    // Kept because the leave event carries no position.
    m_dragAt = e->position();
    const QPointF p = surfaceUserPoint(m_surface, m_dragAt);
    float x = static_cast<float>(p.x()), y = static_cast<float>(p.y());
    int16_t button = host::vbButton(e->buttons());
    int16_t shift = host::vbShift(e->modifiers());
    // The state is 0 on entering, 1 on leaving and 2 for moves over the control.
    int16_t st = state;
    // Starts with what the source offers; what it holds after the signal is the answer given to
    // Qt.
    int32_t effect = effectsOf(e->possibleActions());
    host::DataObjectPtr data = m_dragData;
    emit OLEDragOver(data, effect, button, shift, x, y, st);
    answerDrop(e, effect);
}

void LabelListCtl::dragEnterEvent(QDragEnterEvent* e)
{
    // Drops data left from an earlier drag, so dragOver reads the payload of this one.
    m_dragData.reset();
    if (m_oleDropMode != 1) {
        e->ignore();
        return;
    }
    dragOver(e, 0);
    // Entering is taken either way, so that moves over the control keep asking the host.
    e->accept();
}

void LabelListCtl::dragMoveEvent(QDragMoveEvent* e)
{
    if (m_oleDropMode != 1) {
        e->ignore();
        return;
    }
    dragOver(e, 2);
}

void LabelListCtl::dragLeaveEvent(QDragLeaveEvent*)
{
    // Tells the host that the drag has gone, with the last known position, no buttons and no
    // effect. Without data no drag was reported, so there is nothing to end.
    if (m_oleDropMode == 1 && m_dragData) {
        const QPointF p = surfaceUserPoint(m_surface, m_dragAt);
        float x = static_cast<float>(p.x()), y = static_cast<float>(p.y());
        int16_t button = 0, shift = 0, state = 1;
        int32_t effect = host::deNone;
        host::DataObjectPtr data = m_dragData;
        emit OLEDragOver(data, effect, button, shift, x, y, state);
    }
    m_dragData.reset();
}

void LabelListCtl::dropEvent(QDropEvent* e)
{
    if (m_oleDropMode != 1) {
        e->ignore();
        return;
    }
    host::DataObjectPtr data = m_dragData ? m_dragData
                                          : (e->mimeData() ? host::DataObject::fromMime(*e->mimeData())
                                                           : std::make_shared<host::DataObject>());
    // The drag ends here, so the control lets go of its reference; the local one keeps the data
    // alive for the handler.
    m_dragData.reset();
    syncSize();
    const QPointF p = surfaceUserPoint(m_surface, e->position());
    float x = static_cast<float>(p.x()), y = static_cast<float>(p.y());
    int16_t button = host::vbButton(e->buttons());
    int16_t shift = host::vbShift(e->modifiers());
    // Starts with the single action Qt settled on, not the whole mask that dragOver offers.
    int32_t effect = host::effectOf(e->dropAction());
    emit OLEDragDrop(data, effect, button, shift, x, y);
    // Comes after the signal, so the source gets the effect that is set once the host has handled
    // the drop.
    answerDrop(e, effect);
}

} // namespace VarnettaLib
