/*
 * Stores a host's ambient values and passes each change on to the attached control, and implements
 * the base part of a control that talks to its site. SetSite links the two sides, after which a
 * site setter stores its value and calls the control's AmbientChanged. Position and size live in
 * the widget in pixels and are converted to twips on each access, so no second copy can drift.
 * Setters for the mouse pointer store, apply and then report to the site.
 */
#include "timegrid/host/hostedcontrol.h"

#include "platform/com/comerror.h"
#include "timegrid/controlsurface.h"
#include "timegrid/screenmetrics.h"

#include <QWidget>
#include <cmath>

namespace VarnettaLib::host {

ControlSite::ControlSite() : m_font(std::make_shared<TravinLib::FontObject>()) {}

void ControlSite::notify(const QString& name)
{
    if (m_control)
        m_control->AmbientChanged(name);
}

void ControlSite::SetAmbientForeColor(TravinLib::OleColor v)
{
    // Stored before the notice goes out, so a control that reads the ambient value back in
    // AmbientChanged gets the new one.
    m_fore = v;
    notify(QStringLiteral("ForeColor"));
}

void ControlSite::SetAmbientBackColor(TravinLib::OleColor v)
{
    m_back = v;
    notify(QStringLiteral("BackColor"));
}

void ControlSite::SetAmbientFont(const TravinLib::FontObjectPtr& v)
{
    m_font = v;
    notify(QStringLiteral("Font"));
}

void ControlSite::SetUserMode(bool v)
{
    m_userMode = v;
    notify(QStringLiteral("UserMode"));
}

void ControlSite::SetDisplayName(const QString& v)
{
    m_name = v;
    notify(QStringLiteral("DisplayName"));
}

void HostedControl::SetSite(IControlSite* site)
{
    // The old site is released first, so it stops notifying this control; it must still exist at
    // this point. Other kinds of site have no Attach and are only stored.
    if (auto* plain = dynamic_cast<ControlSite*>(m_site))
        plain->Attach(nullptr);
    m_site = site;
    if (auto* plain = dynamic_cast<ControlSite*>(m_site))
        plain->Attach(this);
}

TravinLib::FontObjectPtr HostedControl::AmbientFont() const
{
    // A site may hold a null font, so the fallback covers that as well as no site; callers can
    // clone the result without a check.
    TravinLib::FontObjectPtr f = m_site ? m_site->AmbientFont() : nullptr;
    return f ? f : std::make_shared<TravinLib::FontObject>();
}

void HostedControl::tryStep(const std::function<void()>& step)
{
    try {
        step();
    } catch (const com::ComError&) {
        // skipped: the next value goes on
    }
}

namespace {
float tx() { return ScreenMetrics::current().TwipsPerPixelX; }
float ty() { return ScreenMetrics::current().TwipsPerPixelY; }
// Rounds to the nearest pixel, so a value may read back changed: at 15 twips per pixel, 100 twips
// become 7 pixels and read back as 105.
int px(float twips, float perPixel) { return static_cast<int>(std::lround(twips / perPixel)); }
} // namespace

float HostedControl::Left() const { return static_cast<float>(m_widget.x()) * tx(); }
void HostedControl::Left(float twips) { m_widget.move(px(twips, tx()), m_widget.y()); }
float HostedControl::Top() const { return static_cast<float>(m_widget.y()) * ty(); }
void HostedControl::Top(float twips) { m_widget.move(m_widget.x(), px(twips, ty())); }
float HostedControl::Width() const { return static_cast<float>(m_widget.width()) * tx(); }
void HostedControl::Width(float twips) { m_widget.resize(std::max(0, px(twips, tx())), m_widget.height()); }
float HostedControl::Height() const { return static_cast<float>(m_widget.height()) * ty(); }
void HostedControl::Height(float twips) { m_widget.resize(m_widget.width(), std::max(0, px(twips, ty()))); }
QString HostedControl::ToolTipText() const { return m_widget.toolTip(); }
void HostedControl::ToolTipText(const QString& v) { m_widget.setToolTip(v); }
// isHidden is the widget's own state, so a child that was not hidden reads as visible even while
// its parent is not shown.
bool HostedControl::Visible() const { return !m_widget.isHidden(); }
void HostedControl::Visible(bool v) { m_widget.setVisible(v); }

void HostedControl::MouseIcon(const TravinLib::PicturePtr& v)
{
    m_mouseIcon = v;
    applyMousePointer(m_widget, m_mousePointer, m_mouseIcon);
    PropertyChanged(QStringLiteral("MouseIcon"));
}

void HostedControl::MousePointer(int16_t v)
{
    m_mousePointer = v;
    applyMousePointer(m_widget, m_mousePointer, m_mouseIcon);
    PropertyChanged(QStringLiteral("MousePointer"));
}

} // namespace VarnettaLib::host
