#pragma once
// HotkeyService: the seam in place of the system-wide hotkey calls. Register takes the classic
// modifier set (1 Alt, 2 Control, 4 Shift, 8 Windows key) and a Windows virtual-key code and
// gives a non-zero id, or 0 when it fails (FailureText says why); Unregister(id) gives it back;
// a press of a registered key reaches the control in the tray with its id. The id takes the
// place of the global atom, since Linux has no atom table.
//
// SystemHotkeys, the default, works where Qt runs on xcb: it grabs the key on the root window
// of Qt's own X connection (X11Hotkeys) and reads the presses in a native event filter. On any
// other platform (Wayland, offscreen) registration fails.
//
// One service is installed per process (the default unless a test installs a FakeHotkeys).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <set>

namespace TravinTray {

class HotkeyService {
public:
    virtual ~HotkeyService();
    virtual int32_t Register(int32_t modifiers, int32_t keycode) = 0;
    virtual void Unregister(int32_t id) = 0;
    // Why the last Register gave 0.
    virtual QString FailureText() const = 0;

protected:
    // A registered key was pressed: passed to the control in the tray.
    static void reportPressed(int32_t id);
};

// The keys as a person reads them: "Ctrl+Alt+F5", "Win+Num 1"; an unknown code in hexadecimal.
QString HotkeyText(int32_t modifiers, int32_t keycode);

class SystemHotkeys final : public HotkeyService {
public:
    SystemHotkeys();
    ~SystemHotkeys() override;
    int32_t Register(int32_t modifiers, int32_t keycode) override;
    void Unregister(int32_t id) override;
    QString FailureText() const override { return m_failure; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_failure;
};

// For tests: ids from 1 up, a registration that fails on request, and presses on request.
class FakeHotkeys final : public HotkeyService {
public:
    bool fail = false;
    // "register <modifiers> <keycode> -> <id>" and "unregister <id>", in order.
    QStringList calls;
    std::set<int32_t> registered;

    int32_t Register(int32_t modifiers, int32_t keycode) override;
    void Unregister(int32_t id) override;
    QString FailureText() const override { return QStringLiteral("refused by the test"); }
    // The key of this id was pressed (whether or not it is registered).
    void Press(int32_t id) { reportPressed(id); }

private:
    int32_t m_next = 1;
};

// The service in use: the installed one, else a SystemHotkeys made at the first call.
HotkeyService& CurrentHotkeys();
// Installs a service for the whole process; nullptr returns to the default.
void InstallHotkeys(std::shared_ptr<HotkeyService> service);

class ScopedHotkeys {
public:
    explicit ScopedHotkeys(std::shared_ptr<HotkeyService> service);
    ~ScopedHotkeys();
    ScopedHotkeys(const ScopedHotkeys&) = delete;
    ScopedHotkeys& operator=(const ScopedHotkeys&) = delete;

private:
    std::shared_ptr<HotkeyService> m_previous;
};

} // namespace TravinTray
