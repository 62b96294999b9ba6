/*
 * Keeps a list of captioned entries on a time axis and draws them as a two-storey strip, with a
 * round marker on top. Render lays the entries out and draws them into the off-screen surface or a
 * target passed in; paintEvent only copies the surface's image and adds the marker. Changing
 * entries or the scale therefore shows nothing new until the next Render, while Mark moves the
 * marker at once. The surface measures x from the left edge of the strip and the target's
 * ScaleLeft holds the time there, so conversions between pixels and time subtract or add it.
 */
#include "timegrid/datetimeviewctl.h"

#include "platform/com/comerror.h"
#include "timegrid/controlsurface.h"
#include "timegrid/host/inputmap.h"
#include "timegrid/systemcolors.h"
#include "timegrid/vbnumeric.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcDateTimeView, "pelmora.varnetta.datetimeview")

namespace VarnettaLib {

using TravinLib::IRenderTarget;
using TravinLib::OleColor;

namespace {
const QString kSource = QStringLiteral("VarnettaLib.DateTimeViewCtl");
}

DateTimeViewCtl::DateTimeViewCtl(QWidget* parent)
    : QWidget(parent), host::HostedControl(static_cast<QWidget&>(*this)),
      m_target(std::make_unique<SurfaceTarget>(m_surface, SurfaceKind::DateTimeScale))
{
    // paintEvent covers the widget with the surface's image, so Qt need not erase the background
    // first. Mouse tracking below makes MouseMove arrive with no button held as well.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_surface.Font(std::make_shared<TravinLib::FontObject>());
    m_surface.Resize(size());
}

DateTimeViewCtl::~DateTimeViewCtl() = default;

IRenderTarget& DateTimeViewCtl::RenderTarget() { return *m_target; }

// --- entries -----------------------------------------------------------------------------------

com::Variant DateTimeViewCtl::AddScale(float NewX, const QString& NewCaption, int32_t NewLevel, float NewOffset,
                                       const com::Variant& NewIndex, int32_t NewWidth, OleColor NewColor)
{
    (void)NewWidth;
    auto e = std::make_shared<xScale>();
    e->X = NewX;
    e->Caption = NewCaption;
    e->Color = NewColor;
    // The level is kept in Width, and Render sorts by it: 3 is a section in the upper half, 2 a
    // major and every other value a minor caption in the lower half.
    e->Width = static_cast<float>(NewLevel);
    e->Offset = NewOffset;
    e->Style = 0;
    // A string index becomes the entry's key, and the answer is the new count. A number inserts
    // after that position and is returned as it was converted; with no entries yet there is
    // nothing to insert after, so the number is ignored and the entry is simply added.
    if (NewIndex.isString()) {
        m_entries.Add(e, NewIndex.stringValue());
        return com::Variant(m_entries.Count());
    }
    if (m_entries.Count() == 0 || NewIndex.isEmpty()) {
        m_entries.Add(e);
        return com::Variant(m_entries.Count());
    }
    if (NewIndex.isNumber()) {
        const int32_t position = com::CLng(NewIndex);
        m_entries.AddAfter(e, QString(), position);
        return com::Variant(position);
    }
    m_entries.Add(e);
    return NewIndex;
}

void DateTimeViewCtl::ClearScale(const com::Variant& Index)
{
    if (Index.isMissing() || Index.isEmpty()) {
        // Positions count from 1 and close up after each removal, so taking the first until none
        // is left empties the list.
        while (m_entries.Count() > 0)
            m_entries.Remove(1);
        return;
    }
    m_entries.Remove(Index);
}

// --- marker ------------------------------------------------------------------------------------

void DateTimeViewCtl::Mark(float Pos, OleColor Color)
{
    m_markerPos = Pos;
    m_markerColor = Color;
    // Only the marker is placed again. Captions stay where the last Render put them, so one that
    // now lies under the marker moves aside at the next Render.
    placeMarker(*m_target);
}

void DateTimeViewCtl::placeMarker(IRenderTarget& t)
{
    const int32_t mode = m_surface.ScaleMode();
    const float height = m_surface.ScaleY(static_cast<float>(m_markerPx.height()), TravinLib::smPixels, mode);
    const float width = m_surface.ScaleX(static_cast<float>(m_markerPx.width()), TravinLib::smPixels, mode);
    // The marker is centred on its time and measured from the strip's left edge: position 10.5
    // with ScaleLeft 10 and a width of 0.1 gives 0.45. Only the vertical extent comes from t; the
    // size must already be set by sizeMarker.
    const float left = m_markerPos - m_target->ScaleLeft() - width / 2;
    const float top = t.ScaleTop() + t.ScaleHeight() - height;
    m_markerPx.moveTopLeft(QPointF(m_surface.DeviceX(left), m_surface.DeviceY(top)));
    update();
}

void DateTimeViewCtl::sizeMarker()
{
    const int32_t mode = m_surface.ScaleMode();
    // An eighth of the height, but at least 5 pixels: a strip 80 pixels high gets 10, one of 24
    // pixels gets 5 instead of 3.
    const float height = std::max(m_surface.ScaleY(5, TravinLib::smPixels, mode), m_surface.ScaleHeight() / 8);
    // As wide as high in physical size: through twips, down and then across.
    const float width = m_surface.ScaleX(m_surface.ScaleY(height, mode, TravinLib::smTwips), TravinLib::smTwips, mode);
    m_markerPx.setHeight(m_surface.ScaleY(height, mode, TravinLib::smPixels));
    m_markerPx.setWidth(m_surface.ScaleX(width, mode, TravinLib::smPixels));
}

QRectF DateTimeViewCtl::MarkerRect() const
{
    // The corners are mapped back without adding the target's ScaleLeft, so x counts from the
    // surface's own left edge, unlike the result of timePoint.
    const QPointF a = surfaceUserPoint(m_surface, m_markerPx.topLeft());
    const QPointF b = surfaceUserPoint(m_surface, m_markerPx.bottomRight());
    return QRectF(a, b);
}

// --- drawing -----------------------------------------------------------------------------------

void DateTimeViewCtl::syncSize()
{
    if (m_surface.PixelSize() != size()) {
        m_surface.Resize(size()); // a control never shown has had no resize event yet
        sizeMarker();
    }
}

QPointF DateTimeViewCtl::timePoint(QPointF pixels)
{
    const QPointF p = surfaceUserPoint(m_surface, pixels);
    // Adds the time at the left edge: with the surface showing 0 to 4 on 200 pixels and a target
    // ScaleLeft of 10, pixel 50 is time 11.
    return QPointF(static_cast<float>(p.x()) + m_target->ScaleLeft(), p.y());
}

IRenderTarget* DateTimeViewCtl::Render(IRenderTarget* Target, int32_t Level)
{
    (void)Level;
    syncSize();
    IRenderTarget& t = Target ? *Target : *m_target;
    t.Init();
    // Done runs when this scope ends, after AfterRender, so handlers of both signals can still
    // draw within the pass.
    RenderPassGuard done(t);
    // The strip is 2 units high, one for each half. BeforeRender comes after this, so its handlers
    // see the time scale, and before any entry is read, so entries they add are drawn in this
    // pass.
    t.Scales(m_scaleLeft, 0, m_scaleWidth, 2);
    const float sh = t.ScaleHeight();
    const float top = t.ScaleTop();
    emit BeforeRender(&t);

    const float h = t.TextHeight(QStringLiteral("gM"));
    // The space left in a half above a line of text. With sh 2 and h 0.6 it is 0.4, so lower
    // captions start at 1.4 and end on the bottom edge at 2.
    const float c = sh / 2 - h;
    t.LineWeight(1);
    // Captions stay whole inside the strip: one whose centre lies in the window but whose text
    // would be cut at an edge moves just inside, clear of the frame; one whose centre lies outside
    // is left out, and one that would overprint a caption already written in its half is left
    // out too. Section captions hang from the top edge; major and minor captions stand on the
    // bottom edge, the majors written first so that they win. In the control's own window the
    // marker rests on the bottom edge over them: a caption under it moves to its side.
    const float left = t.ScaleLeft();
    const float right = left + t.ScaleWidth();
    const float gap = t.TextWidth(QStringLiteral(" "));
    const float inset = gap / 2;
    float markerLeft = 0, markerRight = 0;
    // The same test as in paintEvent, so captions make way only for a marker that is really
    // painted. Both bounds stay 0 when there is none, and place takes that as no marker.
    if (&t == m_target.get() && !m_markerPx.isEmpty() && isValidOleColor(m_markerColor)) {
        const float half = m_surface.ScaleX(static_cast<float>(m_markerPx.width()), TravinLib::smPixels,
                                            m_surface.ScaleMode()) / 2;
        markerLeft = m_markerPos - half;
        markerRight = m_markerPos + half;
    }
    std::vector<std::pair<float, float>> upper, lower;
    // Finds the left edge x for a caption and claims its span in row; x counts only when the
    // result is true. Whoever asks first keeps the space, so the order of the calls decides which
    // captions survive.
    auto place = [&](const xScale& e, std::vector<std::pair<float, float>>& row, float& x) {
        if (e.Caption.isEmpty())
            return false;
        const float centre = e.X + e.Offset;
        if (centre < left || centre > right)
            return false;
        const float w = t.TextWidth(e.Caption);
        x = centre - w / 2;
        // std::clamp needs its lower bound not above the upper one, hence the width test; a
        // caption too wide for the strip stays centred. With left 0, inset 0.1 and a caption 1
        // wide centred at 0.3, x moves from -0.2 to 0.1.
        if (w < right - left - 2 * inset)
            x = std::clamp(x, left + inset, right - inset - w);
        if (&row == &lower && markerLeft < markerRight && x < markerRight + inset && markerLeft < x + w + inset) {
            // The caption goes to the side its centre is on. For a marker from 4.8 to 5.2 and
            // inset 0.1, a caption 1 wide centred at 4.9 moves from 4.4 to 3.7. This comes before
            // the overlap test, which must see the final position.
            x = centre < m_markerPos ? markerLeft - inset - w : markerRight + inset;
            if (x < left || x + w > right)
                return false;
        }
        // Captions keep a full space between them: after one ending at 3, with a gap of 0.2, the
        // next may start at 3.2 but not at 3.1.
        for (const auto& [a, b] : row)
            if (x < b + gap && a < x + w + gap)
                return false;
        row.emplace_back(x, x + w);
        return true;
    };
    // Section captions are written in the bold font of the control's size.
    auto sectionFont = [&](const TravinLib::FontObjectPtr& font) {
        if (font) {
            if (Font())
                font->Size(Font()->Size());
            font->Bold(true);
        }
    };
    // The sections' captions are placed before any tick is drawn, so that a section's tick is
    // not drawn through the caption of another (a day's caption centred in the window spans
    // the next day's start).
    std::vector<std::pair<const xScale*, float>> sections;
    {
        const TravinLib::FontObjectPtr font = t.Font();
        // Bold has to be on while place measures, since the captions are drawn bold later. The
        // block ends before the lower captions are measured, so those get their regular width.
        FontAttributeOff boldOff(font, &TravinLib::FontObject::Bold);
        sectionFont(font);
        for (const auto& entry : m_entries) {
            float x = 0;
            // place adds to upper exactly when an element is added to sections, so the two vectors
            // share their indexes; underOtherCaption relies on that. The raw pointers hold because
            // no signal is emitted until their last use.
            if (entry.value->Width == 3 && place(*entry.value, upper, x))
                sections.emplace_back(entry.value.get(), x);
        }
    }
    auto underOtherCaption = [&](const xScale& e) {
        // A section's own caption never hides its tick. Beside another caption spanning 3 to 5
        // with inset 0.1, a tick at 5.05 is left out and one at 5.2 is drawn.
        for (size_t i = 0; i < sections.size(); ++i)
            if (sections[i].first != &e && upper[i].first - inset < e.X && e.X < upper[i].second + inset)
                return true;
        return false;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& entry : m_entries) {
            const xScale& e = *entry.value;
            // The first pass takes levels 3 and 2, the second all the rest, whatever their order
            // in the list.
            const bool minor = e.Width != 3 && e.Width != 2;
            if (minor != (pass == 1))
                continue;
            t.DrawStyle(e.Style);
            t.ForeColor(e.Color);
            float x = 0;
            // Entries of the lower half have a caption but no tick.
            if (e.Width != 3) {
                if (place(e, lower, x))
                    t.Text(x, top + sh / 2 + c, e.Caption);
                continue;
            }
            if (!underOtherCaption(e))
                t.Line(e.X, top, e.X, top + sh / 2);
            // A section whose caption found no room is not in sections; it still has its tick,
            // drawn above.
            const auto placed = std::find_if(sections.begin(), sections.end(),
                                             [&](const auto& s) { return s.first == &e; });
            if (placed == sections.end())
                continue;
            const TravinLib::FontObjectPtr font = t.Font();
            FontAttributeOff boldOff(font, &TravinLib::FontObject::Bold);
            sectionFont(font);
            t.Text(placed->second, top, e.Caption);
        }
    }
    t.LineWeight(1);
    if (m_borderStyle != 0) {
        // A filled box would cover the captions and ticks already drawn.
        t.FillStyle(TravinLib::fsTransparent);
        t.ForeColor(0);
        t.Box(t.ScaleLeft(), t.ScaleTop(), t.ScaleLeft() + t.ScaleWidth(), t.ScaleTop() + t.ScaleHeight(), false);
    }
    IRenderTarget* result = t.Line(t.ScaleLeft(), sh / 2, t.ScaleLeft() + t.ScaleWidth(), sh / 2);
    // The marker's time may be unchanged while the scale has moved, so its pixel position is
    // worked out again after every pass.
    placeMarker(t);
    emit AfterRender(&t);
    if (!Target)
        update();
    return result;
}

void DateTimeViewCtl::redrawQuietly()
{
    // Called from event handling, where Qt does not support exceptions passing through its event
    // loop; a ComError is logged and the pass is given up.
    try {
        Render(nullptr);
    } catch (const com::ComError& e) {
        qCWarning(lcDateTimeView) << "redraw failed:" << e.number() << e.description();
    }
}

void DateTimeViewCtl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_surface.Image());
    // Painted over the copied image and never into it, so moving the marker leaves nothing behind
    // to redraw.
    if (!m_markerPx.isEmpty() && isValidOleColor(m_markerColor)) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(oleToQColor(m_markerColor));
        p.drawEllipse(m_markerPx.normalized());
    }
    if (!AmbientUserMode()) {
        p.setPen(oleToQColor(m_surface.ForeColor()));
        // drawText takes the baseline, so the ascent is added to bring the top of the name 2
        // pixels below the edge.
        p.drawText(QPointF(2, p.fontMetrics().ascent() + 2), AmbientDisplayName());
    }
}

void DateTimeViewCtl::resizeEvent(QResizeEvent*)
{
    m_surface.Resize(size());
    // The marker's size follows from the new surface height, and Render uses its width to keep
    // captions clear, so this order matters.
    sizeMarker();
    redrawQuietly();
}

// --- properties --------------------------------------------------------------------------------

void DateTimeViewCtl::ScaleLeft(float v)
{
    // Only stored here; Render hands it to the target with Scales.
    m_scaleLeft = v;
    PropertyChanged(QStringLiteral("ScaleLeft"));
}

void DateTimeViewCtl::ScaleWidth(float v)
{
    m_scaleWidth = v;
    PropertyChanged(QStringLiteral("ScaleWidth"));
}

void DateTimeViewCtl::BorderStyle(int32_t v)
{
    // Checked before anything is stored, so a refused value leaves the old border and announces
    // nothing.
    if (v < 0 || v > 1)
        raiseInvalidPropertyValue();
    m_borderStyle = v;
    update();
    PropertyChanged(QStringLiteral("BorderStyle"));
}

void DateTimeViewCtl::BackColor(OleColor v)
{
    m_surface.BackColor(v);
    PropertyChanged(QStringLiteral("BackColor"));
}

void DateTimeViewCtl::ForeColor(OleColor v)
{
    m_surface.ForeColor(v);
    PropertyChanged(QStringLiteral("ForeColor"));
}

void DateTimeViewCtl::Font(const TravinLib::FontObjectPtr& v)
{
    // Compared before the store, and by object: assigning the font already in use announces
    // nothing, even if its size has changed meanwhile.
    const bool same = v == m_surface.Font();
    m_surface.Font(v);
    if (!same)
        PropertyChanged(QStringLiteral("Font"));
}

// --- lifecycle ---------------------------------------------------------------------------------

void DateTimeViewCtl::InitProperties()
{
    m_surface.ForeColor(AmbientForeColor());
    m_surface.BackColor(AmbientBackColor());
    m_surface.FillColor(AmbientBackColor());
    m_surface.FillStyle(TravinLib::fsTransparent);
    m_surface.DrawStyle(TravinLib::dsSolid);
    m_borderStyle = 0;
    // A copy, so that changing this control's font does not change the container's.
    m_surface.Font(AmbientFont()->Clone());
    m_mouseIcon.reset();
    m_mousePointer = 0;
    applyMousePointer(*this, 0, nullptr);
    m_surface.ScaleLeft(0);
    m_surface.ScaleWidth(1);
    sizeMarker();
}

void DateTimeViewCtl::ReadProperties(const host::PropertyBag& bag)
{
    using com::Variant;
    // Each value is converted before it is assigned, so a failed conversion leaves that property
    // as it was. The defaults here and in WriteProperties are the same and must change together,
    // or a value equal to the default may come back different.
    tryStep([&] { m_scaleLeft = com::CSng(bag.ReadProperty("ScaleLeft", Variant(0.0f))); });
    // A stored width below 1 is raised to 1, so 0.25 reads back as 1.
    tryStep([&] { m_scaleWidth = std::max(1.0f, com::CSng(bag.ReadProperty("ScaleWidth", Variant(1.0f)))); });
    // Colours are stored as signed 32-bit numbers: 0x80000007 is written as -2147483641, and the
    // cast restores the bits.
    tryStep([&] { m_surface.ForeColor(static_cast<OleColor>(com::CLng(bag.ReadProperty("ForeColor", Variant(int32_t(0x80000007u)))))); });
    tryStep([&] { m_surface.BackColor(static_cast<OleColor>(com::CLng(bag.ReadProperty("BackColor", Variant(int32_t(0x80000004u)))))); });
    tryStep([&] { m_surface.FillColor(static_cast<OleColor>(com::CLng(bag.ReadProperty("FillColor", Variant(int32_t(0x80000001u)))))); });
    tryStep([&] { m_surface.FillStyle(narrowToInteger(com::CLng(bag.ReadProperty("FillStyle", Variant(int32_t(1)))))); });
    tryStep([&] { m_surface.DrawStyle(narrowToInteger(com::CLng(bag.ReadProperty("DrawStyle", Variant(int32_t(0)))))); });
    tryStep([&] {
        const int32_t v = com::CLng(bag.ReadProperty("BorderStyle", Variant(int32_t(0))));
        if (v < 0 || v > 1)
            raiseInvalidPropertyValue();
        m_borderStyle = v;
    });
    tryStep([&] {
        const auto f = bag.ReadProperty("Font", Variant(AmbientFont())).object<TravinLib::FontObject>();
        if (!f)
            com::raiseVb(com::vbeTypeMismatch, kSource);
        m_surface.Font(f->Clone());
    });
    tryStep([&] {
        const Variant v = bag.ReadProperty("MouseIcon", Variant(com::ObjectPtr()));
        // An object variant holding nothing is valid and means no icon; only a value that is no
        // object is refused.
        if (!v.isObject())
            com::raiseVb(com::vbeTypeMismatch, kSource);
        m_mouseIcon = v.object<TravinLib::Picture>();
    });
    tryStep([&] { m_mousePointer = com::CInt(bag.ReadProperty("MousePointer", Variant(int16_t(0)))); });
    tryStep([&] { m_oleDropMode = com::CInt(bag.ReadProperty("OLEDropMode", Variant(int16_t(0)))); });
    // Comes after both reads, because pointer 99 needs the icon.
    applyMousePointer(*this, m_mousePointer, m_mouseIcon);
}

void DateTimeViewCtl::WriteProperties(host::PropertyBag& bag)
{
    using com::Variant;
    tryStep([&] { bag.WriteProperty("ForeColor", Variant(int32_t(m_surface.ForeColor())), Variant(int32_t(0x80000007u))); });
    tryStep([&] { bag.WriteProperty("BackColor", Variant(int32_t(m_surface.BackColor())), Variant(int32_t(0x80000004u))); });
    tryStep([&] { bag.WriteProperty("FillColor", Variant(int32_t(m_surface.FillColor())), Variant(int32_t(0x80000001u))); });
    tryStep([&] { bag.WriteProperty("FillStyle", Variant(int32_t(m_surface.FillStyle())), Variant(int32_t(1))); });
    tryStep([&] { bag.WriteProperty("DrawStyle", Variant(int32_t(m_surface.DrawStyle())), Variant(int32_t(0))); });
    tryStep([&] { bag.WriteProperty("BorderStyle", Variant(m_borderStyle), Variant(int32_t(0))); });
    tryStep([&] {
        // The bag gets a copy, so later changes to the live font do not reach what was written.
        bag.WriteProperty("Font", Variant(com::ObjectPtr(Font() ? Font()->Clone() : nullptr)), Variant(AmbientFont()));
    });
    tryStep([&] { bag.WriteProperty("MouseIcon", Variant(com::ObjectPtr(m_mouseIcon)), Variant(com::ObjectPtr())); });
    tryStep([&] { bag.WriteProperty("MousePointer", Variant(m_mousePointer), Variant(int16_t(0))); });
    tryStep([&] { bag.WriteProperty("OLEDropMode", Variant(m_oleDropMode), Variant(int16_t(0))); });
    tryStep([&] { bag.WriteProperty("ScaleLeft", Variant(m_scaleLeft), Variant(0.0f)); });
    tryStep([&] { bag.WriteProperty("ScaleWidth", Variant(m_scaleWidth), Variant(1.0f)); });
}

void DateTimeViewCtl::AmbientChanged(const QString&)
{
    // Whichever ambient property changed, the strip is redrawn only at design time, when
    // paintEvent also shows the control's name.
    if (!AmbientUserMode())
        redrawQuietly();
}

// --- input -------------------------------------------------------------------------------------

void DateTimeViewCtl::mousePressEvent(QMouseEvent* e)
{
    // If the release after a double click never arrived, the flag would otherwise swallow this
    // press's Click.
    m_afterDoubleClick = false;
    syncSize();
    const QPointF p = timePoint(e->position());
    int16_t button = host::vbButton(e->button());
    int16_t shift = host::vbShift(e->modifiers());
    float y = static_cast<float>(p.y());
    emit MouseDown(button, shift, static_cast<float>(p.x()), y);
}

void DateTimeViewCtl::mouseReleaseEvent(QMouseEvent* e)
{
    const QPointF p = timePoint(e->position());
    int16_t button = host::vbButton(e->button());
    int16_t shift = host::vbShift(e->modifiers());
    float y = static_cast<float>(p.y());
    emit MouseUp(button, shift, static_cast<float>(p.x()), y);
    // A double click gives MouseDown, MouseUp, Click, DblClick, MouseUp: the second press arrives
    // as the double click event, and its release must not count as another Click.
    if (m_afterDoubleClick) {
        m_afterDoubleClick = false;
        return;
    }
    // Qt sends the release here even when the pointer has left the widget; MouseUp is then raised
    // without a Click.
    if (rect().contains(e->position().toPoint()))
        emit Click();
}

void DateTimeViewCtl::mouseDoubleClickEvent(QMouseEvent*)
{
    m_afterDoubleClick = true;
    emit DblClick();
}

void DateTimeViewCtl::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF p = timePoint(e->position());
    // Qt reports no single button for a move, so the set of buttons held is used.
    int16_t button = host::vbButton(e->buttons());
    int16_t shift = host::vbShift(e->modifiers());
    float y = static_cast<float>(p.y());
    emit MouseMove(button, shift, static_cast<float>(p.x()), y);
}

void DateTimeViewCtl::keyPressEvent(QKeyEvent* e)
{
    host::KeyArgs k = host::keyArgs(*e);
    emit KeyDown(k.KeyCode, k.Shift);
    // KeyPress follows KeyDown, and only for keys that type a character.
    if (k.typesCharacter)
        emit KeyPress(k.KeyAscii);
}

void DateTimeViewCtl::keyReleaseEvent(QKeyEvent* e)
{
    host::KeyArgs k = host::keyArgs(*e);
    emit KeyUp(k.KeyCode, k.Shift);
}

} // namespace VarnettaLib
