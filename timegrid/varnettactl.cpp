#include "timegrid/varnettactl.h"

#include "timegrid/controlsurface.h"
#include "timegrid/host/inputmap.h"
#include "timegrid/modvarnetta.h"
#include "timegrid/surfacetarget.h"
#include "timegrid/systemcolors.h"
#include "timegrid/vbnumeric.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>

Q_LOGGING_CATEGORY(lcGrid, "pelmora.varnetta.grid")

namespace VarnettaLib {

using TravinLib::IRenderTarget;

namespace {
const QString kSource = QStringLiteral("VarnettaLib.VarnettaCtl");
constexpr int32_t kInternalError = 51;

// Runs one step that must not stop what follows (input handling); a failure is logged.
template <class F>
void quietly(const char* what, F&& f)
{
    try {
        f();
    } catch (const com::ComError& e) {
        qCWarning(lcGrid) << what << "failed:" << e.number() << e.description();
    }
}
} // namespace

// The control's own surface as a target; its Font is the control's caption font, so that a
// pass that sets it refits the surface font as the public property does.
class VarnettaCtl::OwnTarget : public SurfaceTarget {
public:
    explicit OwnTarget(VarnettaCtl& ctl) : SurfaceTarget(ctl.m_surface, SurfaceKind::Grid), m_ctl(ctl) {}
    void Font(const TravinLib::FontObjectPtr& v) override { m_ctl.Font(v); }
    TravinLib::FontObjectPtr Font() override { return m_ctl.Font(); }

private:
    VarnettaCtl& m_ctl;
};

VarnettaCtl::VarnettaCtl(QWidget* parent)
    : QWidget(parent), host::HostedControl(static_cast<QWidget&>(*this)),
      m_target(std::make_unique<OwnTarget>(*this)), m_captionFont(std::make_shared<TravinLib::FontObject>()),
      m_dragDriver(std::make_unique<host::QDragDriver>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The surface font is the control's own object: the refit changes its size, never the
    // caption font that the host may share with other controls.
    m_surface.Font(std::make_shared<TravinLib::FontObject>());
    m_surface.Resize(size());
    m_model.Owner(this);
    m_saved = SavedDrawingState::of(m_surface);
}

VarnettaCtl::~VarnettaCtl()
{
    m_current.reset();
    m_model.Owner(nullptr);
}

TravinLib::IRenderTarget& VarnettaCtl::RenderTarget() { return *m_target; }

// --- blocks ----------------------------------------------------------------------------------

namespace {
// -1 stands for the grid's own colour.
OleColor colorOr(int32_t Color, OleColor Own) { return Color == -1 ? Own : static_cast<OleColor>(Color); }
} // namespace

BlockPtr VarnettaCtl::AddItem(const QString& Key, int32_t Row, float Left, const float& Width, const QString& Caption,
                              int32_t ForeColor, int32_t FillColor, int32_t FillStyle)
{
    return m_model.AddBlock(Key, Row, Left, Width, Caption, colorOr(ForeColor, m_surface.ForeColor()),
                            colorOr(FillColor, m_surface.FillColor()), FillStyle == -1 ? m_surface.FillStyle() : FillStyle);
}

std::pair<BlockPtr, bool> VarnettaCtl::FindOrAddItem(const QString& Key, int32_t Row, float Left, float Width,
                                                     const QString& Caption, int32_t ForeColor, int32_t FillColor,
                                                     int32_t FillStyle)
{
    if (Key.isEmpty())
        return {AddItem(Key, Row, Left, Width, Caption, ForeColor, FillColor, FillStyle), true};
    return m_model.FindOrAddBlock(Key, Row, Left, Width, Caption, colorOr(ForeColor, m_surface.ForeColor()),
                                  colorOr(FillColor, m_surface.FillColor()),
                                  FillStyle == -1 ? m_surface.FillStyle() : FillStyle);
}

BlockPtr VarnettaCtl::RemoveItem(const com::Variant& Index)
{
    const BlockPtr block = m_model.FindBlock(Index);
    m_model.RemoveBlock(com::Variant(block->Key()));
    // The current block must not outlive its place in the grid: a later release or double
    // click would act on a block the host has removed.
    if (m_current == block)
        m_current.reset();
    return nullptr;
}

void VarnettaCtl::Clear()
{
    m_model.ClearBlocks();
    m_current.reset();
}

// --- rows --------------------------------------------------------------------------------------

void VarnettaCtl::TopRow(int32_t v)
{
    const float r = modVarnetta::Max(1.0f, modVarnetta::Min(static_cast<float>(v), static_cast<float>(Rows())));
    m_topRow = toLong(r);
}

void VarnettaCtl::RowHeight(float v)
{
    // A height of 0 would leave every pass without a window, and a negative one turns it over.
    if (!(v > 0) || !std::isfinite(v))
        com::raiseVb(com::vbeInvalidCall, kSource);
    m_rowHeight = v;
    refitFont();
    PropertyChanged(QStringLiteral("RowHeight"));
}

// --- scale lines -------------------------------------------------------------------------------

com::Variant VarnettaCtl::AddScale(float NewX, const com::Variant& NewIndex, int32_t NewWidth, int32_t NewStyle,
                                   OleColor NewColor)
{
    auto line = std::make_shared<xScale>();
    line->X = NewX;
    line->Style = NewStyle;
    line->Width = static_cast<float>(NewWidth);
    line->Color = NewColor;
    if (NewIndex.isString())
        m_scales.Add(line, NewIndex.stringValue());
    else if (m_scales.isEmpty() || NewIndex.isEmpty() || NewIndex.isMissing())
        m_scales.Add(line);
    else
        m_scales.AddAfter(line, QString(), com::CLng(NewIndex));
    return com::Variant();
}

void VarnettaCtl::ClearScale(const com::Variant& Index)
{
    if (Index.isMissing() || Index.isEmpty())
        m_scales.Clear();
    else
        m_scales.Remove(Index);
}

// --- drawing -----------------------------------------------------------------------------------

float VarnettaCtl::SurfaceTextHeight(const QString& text) { return m_surface.TextHeight(text); }

void VarnettaCtl::refitFont()
{
    const TravinLib::FontObjectPtr& f = m_surface.Font();
    // The size found depends only on the face, its style and the height of a pixel in rows: with
    // all of them as at the last refit the answer is the same, and probing again would only make
    // the surface build a font (and forget its measured captions) for every size tried.
    RefitInput in{m_captionFont ? m_captionFont->Name() : f->Name(),
                  f->Bold(),
                  f->Italic(),
                  f->Underline(),
                  f->Strikethrough(),
                  m_surface.ScaleY(1, TravinLib::smPixels, TravinLib::smUser)};
    if (m_lastRefit && m_lastRefit->first == in) {
        f->Name(in.name);
        f->Size(m_lastRefit->second);
        return;
    }
    int s = 2;
    // Bounded: a surface window that is huge in user units (or a window without height) would
    // otherwise never reach the height.
    for (; s <= kMaxRefitSize; ++s) {
        f->Size(s);
        if (m_captionFont)
            f->Name(m_captionFont->Name());
        f->Size(s);
        if (SurfaceTextHeight(QStringLiteral("gM")) >= 0.6f)
            break;
    }
    m_lastRefit.emplace(std::move(in), std::min(s, kMaxRefitSize));
}

void VarnettaCtl::syncSize()
{
    if (m_surface.PixelSize() != size())
        m_surface.Resize(size()); // a control never shown has had no resize event yet
}

void VarnettaCtl::renderPass(IRenderTarget& t, int32_t Level)
{
    t.Init();
    const float visibleRows = Height() / m_rowHeight;
    t.Scales(m_scaleLeft, static_cast<float>(m_topRow - 1), m_scaleWidth, visibleRows);

    // Grid: frame, bands and row lines, scale lines.
    if (m_borderStyle != 0) {
        t.FillStyle(TravinLib::fsTransparent);
        t.ForeColor(0);
        const float l = t.ScaleLeft(), top = t.ScaleTop(), w = t.ScaleWidth(), h = t.ScaleHeight();
        t.Box(l, top, l + w, top + h, false);
    }
    m_model.RenderGrid(t);
    float rows = static_cast<float>(Rows());
    for (const auto& entry : m_scales)
        entry.value->Draw(t, rows);
    restoreState();
    emit BeforeRender(&t);
    restoreState();

    if (Level > 0) {
        refitFont();
        m_model.RenderBlocks(t, m_showCaption);
        restoreState();
        const auto& selection = m_model.Selection();
        for (int32_t i = 0; i < m_outlines.OutlineCount(); ++i) {
            Outline& o = m_outlines.OutlineAt(i);
            if (o.Visible && !o.Tag.isEmpty())
                selection->PlaceOutline(o);
        }
    }
    emit AfterRender(&t);
    restoreState();
}

IRenderTarget* VarnettaCtl::Render(IRenderTarget* Target, int32_t Level)
{
    if (m_rendering)
        return nullptr; // called again from a handler of this pass
    m_rendering = true;
    struct GuardOff {
        bool& flag;
        ~GuardOff() { flag = false; }
    } guardOff{m_rendering};

    m_lastRenderError.reset();
    IRenderTarget& t = Target ? *Target : *m_target;
    const auto failed = [this](const com::ComError& e) {
        qCWarning(lcGrid) << "render pass ended early:" << e.number() << e.description();
        if (!m_lastRenderError)
            m_lastRenderError = e;
    };
    try {
        syncSize();
        restoreState();
        renderPass(t, Level);
    } catch (const com::ComError& e) {
        failed(e);
    } catch (const std::exception& e) {
        failed(com::ComError(kInternalError, kSource, QString::fromLocal8Bit(e.what())));
    }
    // The pass always ends, so the target does not stay in its drawing state.
    try {
        t.Done();
    } catch (const com::ComError& e) {
        failed(e);
    } catch (const std::exception& e) {
        failed(com::ComError(kInternalError, kSource, QString::fromLocal8Bit(e.what())));
    }
    if (!Target)
        update();
    return nullptr;
}

// --- properties --------------------------------------------------------------------------------

void VarnettaCtl::ScaleLeft(float v)
{
    m_scaleLeft = v;
    PropertyChanged(QStringLiteral("ScaleLeft"));
}

void VarnettaCtl::ScaleWidth(float v)
{
    m_surface.ScaleWidth(v);
    m_scaleWidth = v;
    PropertyChanged(QStringLiteral("ScaleWidth"));
}

void VarnettaCtl::BorderStyle(int32_t v)
{
    m_borderStyle = narrowToInteger(v);
    PropertyChanged(QStringLiteral("BorderStyle"));
}

void VarnettaCtl::BackColor(OleColor v)
{
    m_surface.BackColor(v);
    m_saved.BackColor = v;
    PropertyChanged(QStringLiteral("BackColor"));
}

void VarnettaCtl::ForeColor(OleColor v)
{
    m_surface.ForeColor(v);
    m_saved.ForeColor = v;
    PropertyChanged(QStringLiteral("ForeColor"));
}

void VarnettaCtl::FillColor(OleColor v)
{
    m_surface.FillColor(v);
    m_saved.FillColor = v;
    PropertyChanged(QStringLiteral("FillColor"));
}

void VarnettaCtl::DrawStyle(int32_t v)
{
    const int16_t s = narrowToInteger(v);
    m_surface.DrawStyle(s);
    m_saved.DrawStyle = s;
    PropertyChanged(QStringLiteral("DrawStyle"));
}

void VarnettaCtl::Font(const TravinLib::FontObjectPtr& v)
{
    if (!v)
        com::raiseVb(com::vbeObjectNotSet, kSource);
    m_captionFont = v;
    refitFont();
    PropertyChanged(QStringLiteral("Font"));
}

void VarnettaCtl::OLEDropMode(int16_t v)
{
    if (v < 0 || v > 1)
        raiseInvalidPropertyValue();
    m_oleDropMode = v;
    setAcceptDrops(v == 1);
    PropertyChanged(QStringLiteral("OLEDropMode"));
}

// --- owner of the model --------------------------------------------------------------------------

void VarnettaCtl::SelectedChanged(const BlockPtr& block)
{
    const auto& selection = m_model.Selection();
    if (block->Selected()) {
        Outline& o = selection->Include(block);
        o.Visible = m_dragging;
    } else {
        selection->Exclude(com::Variant(block->Key()));
    }
    if (m_dragging)
        update();
    emit ItemClick(block);
}

void VarnettaCtl::OutlinesMoved()
{
    // The outlines are records painted over the surface, not windows of their own: moving one
    // shows nothing until the control paints again, and a real drag loop sends no paint of its
    // own, so the move asks for one.
    for (int32_t i = 0; i < m_outlines.OutlineCount(); ++i) {
        if (m_outlines.OutlineAt(i).Visible) {
            update();
            return;
        }
    }
}

// --- painting and size -------------------------------------------------------------------------

void VarnettaCtl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_surface.Image());
    for (int32_t i = 0; i < m_outlines.OutlineCount(); ++i) {
        const Outline& o = m_outlines.OutlineAt(i);
        if (!o.Visible)
            continue;
        const QRectF r(QPointF(m_surface.DeviceX(o.Left), m_surface.DeviceY(o.Top)),
                       QPointF(m_surface.DeviceX(o.Left + o.Width), m_surface.DeviceY(o.Top + o.Height)));
        QPen pen(Qt::black);
        pen.setWidth(o.BorderWidth);
        p.setPen(pen);
        const QColor fill = isValidOleColor(o.FillColor) ? oleToQColor(o.FillColor) : QColor(Qt::black);
        p.setBrush(QBrush(fill, brushFor(o.FillStyle)));
        p.drawRect(r.normalized());
    }
    if (!AmbientUserMode()) {
        // At design time the host's name of the control stands at its top left corner.
        const TravinLib::FontObjectPtr f = m_captionFont;
        QFont font(f ? f->Name() : QString());
        font.setPointSizeF(f && f->Size() > 0 ? f->Size() : 8.25);
        p.setFont(font);
        p.setPen(isValidOleColor(m_surface.ForeColor()) ? oleToQColor(m_surface.ForeColor()) : QColor(Qt::black));
        p.drawText(QPointF(0, p.fontMetrics().ascent()), AmbientDisplayName());
    }
}

void VarnettaCtl::resizeEvent(QResizeEvent*)
{
    m_surface.Resize(size());
    Render(nullptr, 0);
}

// --- lifecycle -------------------------------------------------------------------------------

void VarnettaCtl::InitProperties()
{
    ScaleLeft(0);
    ScaleWidth(1);
    m_surface.ScaleTop(0);
    m_surface.ScaleHeight(1);
    RowHeight(1);
    m_surface.ForeColor(AmbientForeColor());
    m_surface.BackColor(AmbientBackColor());
    m_surface.FillColor(AmbientBackColor());
    m_surface.FillStyle(TravinLib::fsTransparent);
    m_surface.DrawStyle(TravinLib::dsSolid);
    m_borderStyle = 0;
    Font(AmbientFont()->Clone());
    m_mouseIcon.reset();
    m_mousePointer = 0;
    applyMousePointer(*this, 0, nullptr);
    m_oleDropMode = 0;
    setAcceptDrops(false);
    m_surface.ScaleLeft(0);
    m_surface.ScaleWidth(1);
    saveState();
}

namespace {
// Defaults of the stored properties. Saving leaves out exactly what loading puts back, so a
// value written is a value read (ForeColor and FillColor included).
constexpr int32_t kDefaultForeColor = 0;
constexpr int32_t kDefaultBackColor = 0xFFFFFF;
constexpr int32_t kDefaultFillColor = 0xFFFFFF;
constexpr int16_t kDefaultFillStyle = TravinLib::fsTransparent;
} // namespace

void VarnettaCtl::ReadProperties(const host::PropertyBag& bag)
{
    using com::Variant;
    tryStep([&] { ScaleLeft(com::CSng(bag.ReadProperty("ScaleLeft", Variant(0.0f)))); });
    tryStep([&] { ScaleWidth(com::CSng(bag.ReadProperty("ScaleWidth", Variant(1.0f)))); });
    // The rows come later, at run time: the setter leaves 1 here.
    tryStep([&] {
        const float v = com::CSng(bag.ReadProperty("TopRow", Variant(int32_t(1))));
        TopRow(toLong(modVarnetta::Max(1.0f, v)));
    });
    tryStep([&] { ForeColor(static_cast<OleColor>(com::CLng(bag.ReadProperty("ForeColor", Variant(kDefaultForeColor))))); });
    tryStep([&] { BackColor(static_cast<OleColor>(com::CLng(bag.ReadProperty("BackColor", Variant(kDefaultBackColor))))); });
    tryStep([&] { FillColor(static_cast<OleColor>(com::CLng(bag.ReadProperty("FillColor", Variant(kDefaultFillColor))))); });
    tryStep([&] { m_surface.FillStyle(com::CInt(bag.ReadProperty("FillStyle", Variant(kDefaultFillStyle)))); });
    tryStep([&] { DrawStyle(com::CLng(bag.ReadProperty("DrawStyle", Variant(int32_t(0))))); });
    tryStep([&] { BorderStyle(com::CLng(bag.ReadProperty("BorderStyle", Variant(int32_t(0))))); });
    tryStep([&] {
        const Variant v = bag.ReadProperty("Font", Variant(com::ObjectPtr(AmbientFont())));
        const auto f = v.isObject() ? v.object<TravinLib::FontObject>() : nullptr;
        if (!f)
            com::raiseVb(com::vbeTypeMismatch, kSource);
        Font(f->Clone()); // a control of its own: two controls loaded from one bag share no font
    });
    tryStep([&] {
        const Variant v = bag.ReadProperty("MouseIcon", Variant(com::ObjectPtr()));
        if (!v.isObject())
            com::raiseVb(com::vbeTypeMismatch, kSource);
        MouseIcon(v.object<TravinLib::Picture>());
    });
    tryStep([&] { MousePointer(com::CInt(bag.ReadProperty("MousePointer", Variant(int16_t(0))))); });
    tryStep([&] { OLEDropMode(com::CInt(bag.ReadProperty("OLEDropMode", Variant(int16_t(0))))); });
    saveState();
}

void VarnettaCtl::WriteProperties(host::PropertyBag& bag)
{
    using com::Variant;
    tryStep([&] { bag.WriteProperty("ForeColor", Variant(int32_t(ForeColor())), Variant(kDefaultForeColor)); });
    tryStep([&] { bag.WriteProperty("BackColor", Variant(int32_t(BackColor())), Variant(kDefaultBackColor)); });
    tryStep([&] { bag.WriteProperty("FillColor", Variant(int32_t(FillColor())), Variant(kDefaultFillColor)); });
    tryStep([&] { bag.WriteProperty("FillStyle", Variant(m_surface.FillStyle()), Variant(kDefaultFillStyle)); });
    tryStep([&] { bag.WriteProperty("DrawStyle", Variant(int32_t(DrawStyle())), Variant(int32_t(0))); });
    tryStep([&] { bag.WriteProperty("BorderStyle", Variant(m_borderStyle), Variant(int32_t(0))); });
    tryStep([&] {
        bag.WriteProperty("Font", Variant(com::ObjectPtr(m_captionFont ? m_captionFont->Clone() : nullptr)),
                          Variant(com::ObjectPtr(AmbientFont())));
    });
    tryStep([&] { bag.WriteProperty("MouseIcon", Variant(com::ObjectPtr(m_mouseIcon)), Variant(com::ObjectPtr())); });
    tryStep([&] { bag.WriteProperty("MousePointer", Variant(m_mousePointer), Variant(int16_t(0))); });
    tryStep([&] { bag.WriteProperty("OLEDropMode", Variant(m_oleDropMode), Variant(int16_t(0))); });
    tryStep([&] { bag.WriteProperty("TopRow", Variant(m_topRow), Variant(int32_t(1))); });
    tryStep([&] { bag.WriteProperty("ScaleLeft", Variant(m_scaleLeft), Variant(0.0f)); });
    tryStep([&] { bag.WriteProperty("ScaleWidth", Variant(m_scaleWidth), Variant(1.0f)); });
}

void VarnettaCtl::AmbientChanged(const QString&)
{
    if (!AmbientUserMode())
        Refresh();
}

// --- input -------------------------------------------------------------------------------------

QPointF VarnettaCtl::userPoint(QPointF pixels)
{
    syncSize();
    return surfaceUserPoint(m_surface, pixels);
}

float VarnettaCtl::timeX(float surfaceX) { return surfaceX + m_target->Offset(); }

void VarnettaCtl::mousePressEvent(QMouseEvent* e)
{
    m_afterDoubleClick = false;
    const QPointF p = userPoint(e->position());
    float x = timeX(static_cast<float>(p.x()));
    float y = static_cast<float>(p.y());
    int16_t button = host::vbButton(e->button());
    int16_t shift = host::vbShift(e->modifiers());
    m_pendingReselect = false;
    quietly("press", [&] {
        const auto& selection = m_model.Selection();
        float hy = y;
        if ((shift & 7) == 2) {
            m_current = m_model.HitSelect(x, hy);
        } else if (selection->HitAny(x, hy)) {
            // On a selected block: the selection stays, so that a drag takes all of it along.
            m_pendingReselect = true;
            m_current = m_model.HitSelect(x, hy);
        } else {
            selection->Clear();
            m_current = m_model.HitSelect(x, hy);
            if (m_current)
                m_current->Selected(true);
        }
    });
    emit MouseDown(button, shift, x, y);
}

void VarnettaCtl::mouseReleaseEvent(QMouseEvent* e)
{
    const QPointF p = userPoint(e->position());
    float x = timeX(static_cast<float>(p.x()));
    float y = static_cast<float>(p.y());
    int16_t button = host::vbButton(e->button());
    int16_t shift = host::vbShift(e->modifiers());
    quietly("release", [&] {
        if (m_pendingReselect) {
            m_pendingReselect = false;
            m_model.Selection()->Clear();
            if (m_current)
                m_current->Selected(true);
        }
        if ((shift & 7) == 2 && m_current)
            m_current->Selected(!m_current->Selected());
    });
    emit MouseUp(button, shift, x, y);
    if (m_afterDoubleClick) {
        m_afterDoubleClick = false;
        return;
    }
    if (rect().contains(e->position().toPoint()))
        emit Click();
}

void VarnettaCtl::mouseDoubleClickEvent(QMouseEvent*)
{
    m_afterDoubleClick = true;
    emit DblClick();
    if (m_current) {
        const BlockPtr current = m_current;
        emit ItemDblClick(current);
    }
}

void VarnettaCtl::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF p = userPoint(e->position());
    float x = timeX(static_cast<float>(p.x()));
    float y = static_cast<float>(p.y());
    int16_t button = host::vbButton(e->buttons());
    int16_t shift = host::vbShift(e->modifiers());
    emit MouseMove(button, shift, x, y);
}

void VarnettaCtl::keyPressEvent(QKeyEvent* e)
{
    host::KeyArgs k = host::keyArgs(*e);
    emit KeyDown(k.KeyCode, k.Shift);
    if (k.typesCharacter)
        emit KeyPress(k.KeyAscii);
}

void VarnettaCtl::keyReleaseEvent(QKeyEvent* e)
{
    host::KeyArgs k = host::keyArgs(*e);
    emit KeyUp(k.KeyCode, k.Shift);
}

// --- drag and drop -------------------------------------------------------------------------------

void VarnettaCtl::SetDragDriver(std::unique_ptr<host::DragDriver> driver)
{
    m_dragDriver = driver ? std::move(driver) : std::make_unique<host::QDragDriver>();
}

void VarnettaCtl::OLEDrag()
{
    if (m_dragging)
        return; // one drag at a time
    // The drag swallows the release that would have used it; left set, it would make the next
    // Ctrl+click collapse the selection.
    m_pendingReselect = false;
    for (int32_t i = 0; i < m_outlines.OutlineCount(); ++i) {
        Outline& o = m_outlines.OutlineAt(i);
        o.Visible = !o.Tag.isEmpty();
    }
    m_dragging = true;
    update();

    int32_t effect = host::deNone;
    struct DragEnd {
        VarnettaCtl& ctl;
        int32_t& effect;
        ~DragEnd() noexcept(false)
        {
            for (int32_t i = 0; i < ctl.m_outlines.OutlineCount(); ++i)
                ctl.m_outlines.OutlineAt(i).Visible = false;
            ctl.m_dragging = false;
            ctl.update();
            if (std::uncaught_exceptions() == 0)
                emit ctl.OLECompleteDrag(effect);
        }
    } end{*this, effect};

    auto data = std::make_shared<host::DataObject>();
    int32_t allowed = host::deCopy | host::deMove;
    emit OLEStartDrag(data, allowed);
    if (!data)
        data = std::make_shared<host::DataObject>();
    // An announced format gets its value from the host when a target reads it.
    QPointer<VarnettaCtl> self(this);
    std::weak_ptr<host::DataObject> weak = data;
    data->SetDelayedData([self, weak](const QString& format) {
        host::DataObjectPtr d = weak.lock();
        if (!self || !d)
            return;
        QString f = format;
        emit self->OLESetData(d, f);
    });
    // A host that allows no effect has called the drag off.
    if ((allowed & (host::deCopy | host::deMove)) == 0)
        return;
    m_overSelf = false;
    effect = m_dragDriver->Exec(*this, host::DataObject::toMime(data), allowed, [this](int32_t offered) {
        // Over itself the control gives the feedback from its own drag-overs (below); the toolkit
        // reports only changes of the action, cut down to the allowed ones.
        if (m_overSelf)
            return;
        int32_t e = offered;
        bool defaultCursors = true;
        emit OLEGiveFeedback(e, defaultCursors);
    });
}

int32_t VarnettaCtl::raiseDragOver(QDropEvent& e, int16_t state)
{
    m_overData = e.mimeData() ? host::DataObject::fromMime(*e.mimeData()) : std::make_shared<host::DataObject>();
    const QPointF p = userPoint(e.position());
    m_overX = timeX(static_cast<float>(p.x()));
    m_overY = static_cast<float>(p.y());
    m_overButton = host::vbButton(e.buttons());
    m_overShift = host::vbShift(e.modifiers());
    int32_t effect = host::effectOf(e.proposedAction());
    int16_t button = m_overButton, shift = m_overShift;
    float x = m_overX, y = m_overY;
    emit OLEDragOver(m_overData, effect, button, shift, x, y, state);
    return effect;
}

namespace {
// Accepts the drop action the host's effect allows, the proposed one first.
void answer(QDropEvent& e, int32_t effect)
{
    const Qt::DropActions allowed = host::dropActionsOf(effect) & e.possibleActions();
    if (!allowed) {
        e.ignore();
        return;
    }
    if (allowed & e.proposedAction())
        e.setDropAction(e.proposedAction());
    else
        e.setDropAction((allowed & Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction);
    e.accept();
}
} // namespace

void VarnettaCtl::dragEnterEvent(QDragEnterEvent* e)
{
    const int32_t effect = raiseDragOver(*e, 0);
    answer(*e, effect);
    e->accept(); // keep receiving moves; each of them answers again
    feedbackOverSelf(*e, effect);
}

void VarnettaCtl::dragMoveEvent(QDragMoveEvent* e)
{
    const int32_t effect = raiseDragOver(*e, 2);
    answer(*e, effect);
    feedbackOverSelf(*e, effect);
}

void VarnettaCtl::feedbackOverSelf(const QDropEvent& e, int32_t effect)
{
    // As the drag source hears the target after each drag-over: the effect the host answered,
    // so that a copy asked for with Ctrl shows as one although the drag began as a move.
    m_overSelf = m_dragging && e.source() == this;
    if (!m_overSelf)
        return;
    int32_t offered = effect;
    bool defaultCursors = true;
    emit OLEGiveFeedback(offered, defaultCursors);
}

void VarnettaCtl::dragLeaveEvent(QDragLeaveEvent*)
{
    m_overSelf = false;
    host::DataObjectPtr data = m_overData ? m_overData : std::make_shared<host::DataObject>();
    int32_t effect = host::deNone;
    int16_t button = m_overButton, shift = m_overShift, state = 1;
    float x = m_overX, y = m_overY;
    emit OLEDragOver(data, effect, button, shift, x, y, state);
}

void VarnettaCtl::dropEvent(QDropEvent* e)
{
    host::DataObjectPtr data =
        e->mimeData() ? host::DataObject::fromMime(*e->mimeData()) : std::make_shared<host::DataObject>();
    const QPointF p = userPoint(e->position());
    float x = timeX(static_cast<float>(p.x()));
    float y = static_cast<float>(p.y());
    int16_t button = host::vbButton(e->buttons());
    int16_t shift = host::vbShift(e->modifiers());
    int32_t effect = host::effectOf(e->proposedAction());
    m_overSelf = false;
    emit OLEDragDrop(data, effect, button, shift, x, y);
    answer(*e, effect);
}

} // namespace VarnettaLib
