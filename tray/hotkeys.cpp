/*
 * Gives out ids for system-wide hotkeys, passes presses to the tray control and writes key
 * combinations as text. Register and Unregister go to the service held in one process-wide slot,
 * which CurrentHotkeys fills on demand and InstallHotkeys and ScopedHotkeys replace. A press
 * travels the other way: the native event filter asks X11Hotkeys for the id and hands it to
 * detail::TrayWindowHotkey. An id belongs to the service that gave it, so the slot should not
 * change while a key is registered.
 */
#include "tray/hotkeys.h"

#include "tray/trayproc.h"
#include "tray/x11hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace TravinTray {

HotkeyService::~HotkeyService() = default;

void HotkeyService::reportPressed(int32_t id)
{
    detail::TrayWindowHotkey(id);
}

namespace {

QString keyText(int32_t vk)
{
    // Virtual-key codes for letters and digits equal their ASCII codes, so 0x41 becomes "A"
    // directly.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return QString(QChar(vk));
    // Counted from 0x70 as F1: 0x74 gives 0x74 - 0x70 + 1 = 5, "F5", and the last code, 0x87,
    // gives "F24".
    if (vk >= 0x70 && vk <= 0x87)
        return QStringLiteral("F%1").arg(vk - 0x70 + 1);
    if (vk >= 0x60 && vk <= 0x69)
        return QStringLiteral("Num %1").arg(vk - 0x60);
    switch (vk) {
    case 0x6A: return QStringLiteral("Num *");
    case 0x6B: return QStringLiteral("Num +");
    case 0x6C: return QStringLiteral("Num Separator");
    case 0x6D: return QStringLiteral("Num -");
    case 0x6E: return QStringLiteral("Num Del");
    case 0x6F: return QStringLiteral("Num /");
    case 0x20: return QStringLiteral("Space");
    case 0x0D: return QStringLiteral("Enter");
    case 0x1B: return QStringLiteral("Esc");
    case 0x09: return QStringLiteral("Tab");
    case 0x08: return QStringLiteral("Backspace");
    case 0x2D: return QStringLiteral("Insert");
    case 0x2E: return QStringLiteral("Delete");
    case 0x24: return QStringLiteral("Home");
    case 0x23: return QStringLiteral("End");
    case 0x21: return QStringLiteral("Page Up");
    case 0x22: return QStringLiteral("Page Down");
    case 0x25: return QStringLiteral("Left");
    case 0x26: return QStringLiteral("Up");
    case 0x27: return QStringLiteral("Right");
    case 0x28: return QStringLiteral("Down");
    // The cast makes a negative code print as 32 bits, so -1 reads "key &HFFFFFFFF". toUpper
    // applies to the digits alone.
    default: return QStringLiteral("key &H") + QString::number(static_cast<uint32_t>(vk), 16).toUpper();
    }
}

std::shared_ptr<HotkeyService>& installed()
{
    static std::shared_ptr<HotkeyService> service;
    return service;
}

} // namespace

QString HotkeyText(int32_t modifiers, int32_t keycode)
{
    QString s;
    // A bit outside 1, 2, 4 and 8, or a negative value, prints the whole number instead of names:
    // 17 gives "modifiers 17+", not "Alt+".
    if (modifiers & ~15)
        s += QStringLiteral("modifiers %1+").arg(modifiers);
    else {
        // The order of the tests sets the order of the names, whatever the bit values: 3 gives
        // "Ctrl+Alt+".
        if (modifiers & 8)
            s += QStringLiteral("Win+");
        if (modifiers & 2)
            s += QStringLiteral("Ctrl+");
        if (modifiers & 1)
            s += QStringLiteral("Alt+");
        if (modifiers & 4)
            s += QStringLiteral("Shift+");
    }
    return s + keyText(keycode);
}

// Qt's X connection, its root window and the filter that reads the presses; made at the first
// registration, so that a program that never registers a hotkey asks nothing of the display.
struct SystemHotkeys::Private : QAbstractNativeEventFilter {
    std::unique_ptr<X11Hotkeys> x11;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // The type must be checked before the cast below, since message points to an xcb event for
        // this type name alone.
        if (!x11 || eventType != "xcb_generic_event_t")
            return false;
        const int32_t id = x11->Pressed(static_cast<const xcb_generic_event_t*>(message));
        // 0 means the event is no press of a registered key; returning false lets Qt handle it as
        // usual, while true below ends its handling.
        if (id == 0)
            return false;
        detail::TrayWindowHotkey(id);
        return true;
    }
};

SystemHotkeys::SystemHotkeys() : d(std::make_unique<Private>()) {}

SystemHotkeys::~SystemHotkeys()
{
    // x11 is set in the same step that installs the filter, so it also tells whether there is one
    // to remove. The application may already be gone.
    if (d->x11 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(d.get());
}

int32_t SystemHotkeys::Register(int32_t modifiers, int32_t keycode)
{
    // Cleared first, so that FailureText does not repeat the reason of an earlier call.
    m_failure.clear();
    if (!d->x11) {
        // app is null without an application or with one that has no GUI; nativeInterface gives
        // null when the platform is not xcb. Either way x11 stays empty and the next call tries
        // again.
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        auto* x = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x || !x->connection()) {
            m_failure = QStringLiteral("system-wide hotkeys need an X11 session (the display runs on %1)")
                            .arg(app ? QGuiApplication::platformName() : QStringLiteral("no display"));
            return 0;
        }
        xcb_connection_t* conn = x->connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        d->x11 = std::make_unique<X11Hotkeys>(conn, screen->root);
        app->installNativeEventFilter(d.get());
    }
    return d->x11->Register(modifiers, keycode, &m_failure);
}

void SystemHotkeys::Unregister(int32_t id)
{
    if (d->x11)
        d->x11->Unregister(id);
}

int32_t FakeHotkeys::Register(int32_t modifiers, int32_t keycode)
{
    // A refused call uses up no id: success, refusal, success gives 1, 0, 2. The refusal is still
    // logged, with "-> 0".
    const int32_t id = fail ? 0 : m_next++;
    calls << QStringLiteral("register %1 %2 -> %3").arg(modifiers).arg(keycode).arg(id);
    if (id)
        registered.insert(id);
    return id;
}

void FakeHotkeys::Unregister(int32_t id)
{
    calls << QStringLiteral("unregister %1").arg(id);
    registered.erase(id);
}

HotkeyService& CurrentHotkeys()
{
    // A reference to the slot itself, so the assignment below installs the default for later
    // callers too. The service returned lives as long as something owns it; don't keep the
    // reference across an install.
    auto& s = installed();
    if (!s) {
        s = std::make_shared<SystemHotkeys>();
        // The grabs and the event filter go while the X connection is still open.
        qAddPostRoutine([] { installed().reset(); });
    }
    return *s;
}

void InstallHotkeys(std::shared_ptr<HotkeyService> service)
{
    // The replaced service is destroyed here if nothing else owns it.
    installed() = std::move(service);
}

// m_previous copies the slot before the body overwrites it, which keeps the earlier service alive
// meanwhile.
ScopedHotkeys::ScopedHotkeys(std::shared_ptr<HotkeyService> service) : m_previous(installed())
{
    installed() = std::move(service);
}

ScopedHotkeys::~ScopedHotkeys()
{
    // An empty m_previous is restored as well, and the next CurrentHotkeys then makes a default.
    // Nested scopes must end in reverse order.
    installed() = std::move(m_previous);
}

} // namespace TravinTray
