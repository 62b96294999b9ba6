/*
 * Keeps one icon and its tip in the notification area and turns clicks on it into Windows mouse
 * messages. The base class stores what the icon should look like and calls the back end's change
 * and hide methods only while the icon is shown. Add and the timer both go through CheckArea, the
 * one place that shows an icon. Clicks run the other way, from the toolkit's activation through
 * ActivationMessages and reportMouse to detail::TrayWindowMouse. CurrentNotifyArea,
 * InstallNotifyArea and ScopedNotifyArea share one process-wide slot.
 */
#include "tray/notifyarea.h"

#include "tray/trayproc.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>

namespace TravinTray {

NotifyArea::NotifyArea()
{
    // Sets the period without starting the timer; Add starts it and Remove stops it.
    m_check.setInterval(kCheckIntervalMs);
    connect(&m_check, &QTimer::timeout, this, &NotifyArea::CheckArea);
}

NotifyArea::~NotifyArea() = default;

void NotifyArea::Add(const TravinLib::PicturePtr& icon, const std::optional<QString>& tip)
{
    // The old icon is taken out first, so a second Add reaches the back end as a hide and then a
    // show.
    if (m_shown)
        hideIcon();
    m_added = true;
    // Must be false before CheckArea runs, or it would take the new icon as already shown and skip
    // showIcon.
    m_shown = false;
    m_icon = icon;
    m_tip = tip;
    // Checked while added: a panel that starts late or restarts gets the icon back.
    m_check.start();
    // Checked at once, so that with an area present the icon doesn't wait for the first timeout.
    CheckArea();
}

void NotifyArea::ChangeIcon(const TravinLib::PicturePtr& icon)
{
    // Stored even while hidden, since CheckArea passes the stored icon and tip when an area
    // appears.
    m_icon = icon;
    if (m_shown)
        changeIcon(icon);
}

void NotifyArea::ChangeTip(const QString& tip)
{
    m_tip = tip;
    if (m_shown)
        changeTip(tip);
}

void NotifyArea::Remove()
{
    // A repeated Remove finds m_shown false and does not call the back end again.
    if (m_shown)
        hideIcon();
    m_added = false;
    m_shown = false;
    m_icon.reset();
    m_tip.reset();
    m_check.stop();
}

void NotifyArea::CheckArea()
{
    if (!m_added)
        return;
    // Acts on a change only: when exists and m_shown agree, repeated checks leave the back end
    // alone.
    const bool exists = areaExists();
    if (exists && !m_shown) {
        showIcon(m_icon, m_tip);
        m_shown = true;
    } else if (!exists && m_shown) {
        // The area went away with the icon in it: shown again once an area is back.
        hideIcon();
        m_shown = false;
    }
}

void NotifyArea::reportMouse(int32_t message)
{
    detail::TrayWindowMouse(message);
}

std::vector<int32_t> ActivationMessages(QSystemTrayIcon::ActivationReason reason)
{
    // Two messages make a full click: Context gives 0x204 then 0x205, which the control emits as
    // MouseDown and MouseUp with button 2. Unknown gives an empty list, so nothing is sent.
    switch (reason) {
    case QSystemTrayIcon::Trigger: return {0x201, 0x202};
    case QSystemTrayIcon::Context: return {0x204, 0x205};
    case QSystemTrayIcon::DoubleClick: return {0x203};
    case QSystemTrayIcon::MiddleClick: return {0x207};
    case QSystemTrayIcon::Unknown: break;
    }
    return {};
}

namespace {

QIcon toQIcon(const TravinLib::PicturePtr& picture)
{
    QPixmap pixmap;
    if (!picture || !pixmap.loadFromData(picture->data())) {
        pixmap = QPixmap(32, 32);
        pixmap.fill(Qt::transparent);
    }
    return QIcon(pixmap);
}

} // namespace

QtNotifyArea::QtNotifyArea()
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        for (int32_t message : ActivationMessages(reason))
            reportMouse(message);
    });
}

QtNotifyArea::~QtNotifyArea() = default;

bool QtNotifyArea::areaExists()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtNotifyArea::showIcon(const TravinLib::PicturePtr& icon, const std::optional<QString>& tip)
{
    // Icon and tip are set before show, so the icon doesn't appear without them.
    m_icon.setIcon(toQIcon(icon));
    m_icon.setToolTip(tip.value_or(QString()));
    m_icon.show();
}

void QtNotifyArea::changeIcon(const TravinLib::PicturePtr& icon)
{
    m_icon.setIcon(toQIcon(icon));
}

void QtNotifyArea::changeTip(const QString& tip)
{
    m_icon.setToolTip(tip);
}

void QtNotifyArea::hideIcon()
{
    m_icon.hide();
}

QStringList FakeNotifyArea::Log() const
{
    auto pic = [](const TravinLib::PicturePtr& p) { return p ? QString::number(p->id()) : QStringLiteral("none"); };
    QStringList out;
    for (const Call& c : calls) {
        // The two-argument arg fills both places in one pass, so a tip containing "%1" is logged
        // unchanged.
        if (c.op == QLatin1String("add"))
            out << QStringLiteral("add icon=%1 tip=%2").arg(pic(c.icon), c.tip.value_or(QStringLiteral("(none)")));
        else if (c.op == QLatin1String("icon"))
            out << QStringLiteral("icon %1").arg(pic(c.icon));
        else if (c.op == QLatin1String("tip"))
            out << QStringLiteral("tip %1").arg(c.tip.value_or(QString()));
        else
            out << c.op;
    }
    return out;
}

void FakeNotifyArea::showIcon(const TravinLib::PicturePtr& icon, const std::optional<QString>& tip)
{
    calls.push_back({QStringLiteral("add"), icon, tip});
}

void FakeNotifyArea::changeIcon(const TravinLib::PicturePtr& icon)
{
    calls.push_back({QStringLiteral("icon"), icon, std::nullopt});
}

// Reached only while the icon is shown; with exists false, a ChangeTip leaves no entry and the
// later "add" carries the new tip.
void FakeNotifyArea::changeTip(const QString& tip)
{
    calls.push_back({QStringLiteral("tip"), nullptr, tip});
}

void FakeNotifyArea::hideIcon()
{
    calls.push_back({QStringLiteral("remove"), nullptr, std::nullopt});
}

namespace {

std::shared_ptr<NotifyArea>& installedArea()
{
    static std::shared_ptr<NotifyArea> area;
    return area;
}

} // namespace

NotifyArea& CurrentNotifyArea()
{
    auto& a = installedArea();
    if (!a) {
        // Made on demand, so a program that installs its own area first creates no QSystemTrayIcon
        // here.
        a = std::make_shared<QtNotifyArea>();
        // The tray icon goes while the toolkit is still there, not after it at process exit.
        qAddPostRoutine([] { installedArea().reset(); });
    }
    return *a;
}

void InstallNotifyArea(std::shared_ptr<NotifyArea> area)
{
    // The icon is not carried over: a new area knows nothing of one added to the old, and needs
    // its own Add.
    installedArea() = std::move(area);
}

// Copies the slot before replacing it, so an icon in the previous area stays there during the
// scope.
ScopedNotifyArea::ScopedNotifyArea(std::shared_ptr<NotifyArea> area) : m_previous(installedArea())
{
    installedArea() = std::move(area);
}

ScopedNotifyArea::~ScopedNotifyArea()
{
    installedArea() = std::move(m_previous);
}

} // namespace TravinTray
