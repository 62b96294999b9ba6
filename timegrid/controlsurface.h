#pragma once
// Helpers the label list and the date-time scale share on their window: the VB mouse pointer
// codes as cursors, and pixels of the window to user units of the surface.
#include "interfaces/IRenderTarget.h"
#include "interfaces/IResources.h"
#include "timegrid/drawingsurface.h"

#include <QCursor>
#include <QPointF>
#include <exception>

class QWidget;

namespace VarnettaLib {

// The cursor of a VB MousePointer value (99 takes the mouse icon); 0 and unknown values give
// the widget's default.
void applyMousePointer(QWidget& w, int16_t pointer, const TravinLib::PicturePtr& icon);

// A point of the window in the surface's user units.
QPointF surfaceUserPoint(const DrawingSurface& s, QPointF pixels);

// Ends a render pass with the target's Done however the pass ends. When the pass fails, the
// pass's own error is the one that reaches the caller, even if Done fails as well.
class RenderPassGuard {
public:
    explicit RenderPassGuard(TravinLib::IRenderTarget& t) : m_t(t) {}
    RenderPassGuard(const RenderPassGuard&) = delete;
    RenderPassGuard& operator=(const RenderPassGuard&) = delete;
    ~RenderPassGuard() noexcept(false)
    {
        if (std::uncaught_exceptions() == m_uncaught) {
            m_t.Done();
            return;
        }
        try {
            m_t.Done();
        } catch (...) {
        }
    }

private:
    TravinLib::IRenderTarget& m_t;
    int m_uncaught = std::uncaught_exceptions();
};

// Switches a font attribute off again when the scope ends, also when a drawing call fails, so
// a shared font object is never left bold or underlined.
class FontAttributeOff {
public:
    FontAttributeOff(TravinLib::FontObjectPtr f, void (TravinLib::FontObject::*set)(bool))
        : m_f(std::move(f)), m_set(set)
    {
    }
    FontAttributeOff(const FontAttributeOff&) = delete;
    FontAttributeOff& operator=(const FontAttributeOff&) = delete;
    ~FontAttributeOff()
    {
        if (m_f)
            ((*m_f).*m_set)(false);
    }

private:
    TravinLib::FontObjectPtr m_f;
    void (TravinLib::FontObject::*m_set)(bool);
};

} // namespace VarnettaLib
