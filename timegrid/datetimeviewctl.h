#pragma once
// DateTimeViewCtl: the strip of dates and times above the block grid. The host fills it with
// scale entries (sections, major and minor ticks of the time window) at positions on the same
// time axis as the grid, and the control draws them through IRenderTarget: sections as a tick
// over the top half with a bold caption hanging from the top edge, majors as a caption resting on
// the bottom edge, minors below the window, all over a base line through the middle and an
// optional frame. A marker (a filled circle on the bottom edge) shows the moment given to Mark;
// it belongs to the control's own window and is never drawn onto another target.
// Changing entries or the shown part of the axis never redraws; the host calls Refresh.
#include "common/keyedcollection.h"
#include "interfaces/IRenderTarget.h"
#include "platform/com/variant.h"
#include "timegrid/drawingsurface.h"
#include "timegrid/host/hostedcontrol.h"
#include "timegrid/surfacetarget.h"
#include "timegrid/xscale.h"

#include <QRectF>
#include <QWidget>
#include <memory>

namespace VarnettaLib {

class DateTimeViewCtl : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    explicit DateTimeViewCtl(QWidget* parent = nullptr);
    ~DateTimeViewCtl() override;

    // Adds an entry (Width holds the level). NewIndex: a text appends under that key and gives
    // the new count; empty, or no entries yet, appends and gives the count; a number inserts
    // after that position and gives the position; not given (with entries present) appends and
    // gives the not-given marker back. NewWidth is accepted and ignored.
    com::Variant AddScale(float NewX, const QString& NewCaption, int32_t NewLevel, float NewOffset,
                          const com::Variant& NewIndex = com::Variant::missing(), int32_t NewWidth = 1,
                          TravinLib::OleColor NewColor = 0x80000006u);
    // Removes that entry, or every entry when Index is not given or empty.
    void ClearScale(const com::Variant& Index = com::Variant::missing());
    int32_t ScaleCount() const { return m_entries.Count(); }
    const xScale& ScaleEntry(int32_t position) const { return *m_entries.Item(position); }

    // Stores the marker and places it on the control at once.
    void Mark(float Pos, TravinLib::OleColor Color);

    // Draws the scale onto Target (the control itself when nullptr) and returns what the base
    // line's Line returned. Level is accepted and ignored. An error of the target ends the pass
    // (no AfterRender; Done still runs) and reaches the caller.
    TravinLib::IRenderTarget* Render(TravinLib::IRenderTarget* Target = nullptr, int32_t Level = 0);
    void Refresh() { Render(nullptr); }
    TravinLib::IRenderTarget& RenderTarget();
    DrawingSurface& Surface() { return m_surface; }

    float ScaleLeft() const { return m_scaleLeft; }
    void ScaleLeft(float v);
    float ScaleWidth() const { return m_scaleWidth; }
    void ScaleWidth(float v);

    int32_t BorderStyle() const { return m_borderStyle; }
    void BorderStyle(int32_t v);
    TravinLib::OleColor BackColor() const { return m_surface.BackColor(); }
    void BackColor(TravinLib::OleColor v);
    TravinLib::OleColor ForeColor() const { return m_surface.ForeColor(); }
    void ForeColor(TravinLib::OleColor v);
    TravinLib::FontObjectPtr Font() const { return m_surface.Font(); }
    void Font(const TravinLib::FontObjectPtr& v);
    int16_t OLEDropMode() const { return m_oleDropMode; }

    // The marker as placed, in the control's own surface units (left, top, width, height).
    QRectF MarkerRect() const;
    TravinLib::OleColor MarkerColor() const { return m_markerColor; }
    float MarkerPos() const { return m_markerPos; }

    void InitProperties() override;
    void ReadProperties(const host::PropertyBag& PropBag) override;
    void WriteProperties(host::PropertyBag& PropBag) override;
    void AmbientChanged(const QString& PropertyName) override;

signals:
    void BeforeRender(TravinLib::IRenderTarget* Target);
    void AfterRender(TravinLib::IRenderTarget* Target);
    void Click();
    void DblClick();
    void KeyDown(int16_t& KeyCode, int16_t& Shift);
    void KeyPress(int16_t& KeyAscii);
    void KeyUp(int16_t& KeyCode, int16_t& Shift);
    // X is on the time axis and a copy: a handler's change of it goes nowhere.
    void MouseDown(int16_t& Button, int16_t& Shift, float X, float& Y);
    void MouseMove(int16_t& Button, int16_t& Shift, float X, float& Y);
    void MouseUp(int16_t& Button, int16_t& Shift, float X, float& Y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void placeMarker(TravinLib::IRenderTarget& t);
    void sizeMarker();
    void redrawQuietly();
    void syncSize();
    // A point of the window as the mouse events report it: X on the time axis, Y in surface units.
    QPointF timePoint(QPointF pixels);

    DrawingSurface m_surface;
    std::unique_ptr<SurfaceTarget> m_target;
    common::KeyedCollection<std::shared_ptr<xScale>> m_entries{QStringLiteral("VarnettaLib")};
    float m_scaleLeft = 0;
    float m_scaleWidth = 0;
    int32_t m_borderStyle = 0;
    int16_t m_oleDropMode = 0;
    float m_markerPos = 0;
    TravinLib::OleColor m_markerColor = 0;
    // Like a shape on a form, the marker keeps its physical place and size (window pixels) when
    // the surface's window changes; its values are converted when they are set.
    QRectF m_markerPx;
    bool m_afterDoubleClick = false;
};

} // namespace VarnettaLib
