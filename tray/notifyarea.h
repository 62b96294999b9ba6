#pragma once
// NotifyArea: the seam in place of the shell's notification area. The control asks whether an
// area exists, adds its one icon (a picture or none, a tip or none), changes its icon or tip in
// place and removes it. Mouse actions on the icon come back as the Windows mouse message numbers
// (0x200 to 0x209), so the control reads them with the classic table.
//
// The base class keeps an added icon shown: an icon added while no area exists (the session
// started before the panel, or the panel is restarting) waits, and a check every 5 seconds
// while the icon is added shows it once an area appears, or notes that a shown icon lost its
// area so that it is shown again later. Back ends implement only the five calls below.
//
// QtNotifyArea, the default, is one QSystemTrayIcon. The toolkit reports activations, not
// mouse messages: Trigger gives a left press and release, Context a right press and release,
// DoubleClick a left double click and MiddleClick a middle press. It reports no mouse moves and
// no right double click. An icon added without a picture shows a transparent image.
//
// One area is installed per process (the default unless a test installs a FakeNotifyArea).
#include "interfaces/IResources.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

namespace TravinTray {

class NotifyArea : public QObject {
    Q_OBJECT
public:
    // How often an added icon checks for its area.
    static constexpr int kCheckIntervalMs = 5000;

    NotifyArea();
    ~NotifyArea() override;

    // Whether a notification area exists now.
    bool Exists() { return areaExists(); }
    // Adds the icon (nullptr: no picture; no tip: nullopt); adding again replaces the icon.
    void Add(const TravinLib::PicturePtr& icon, const std::optional<QString>& tip);
    void ChangeIcon(const TravinLib::PicturePtr& icon);
    void ChangeTip(const QString& tip);
    void Remove();

    bool IsAdded() const { return m_added; }
    // Added and actually in an area.
    bool IsShown() const { return m_shown; }
    // Whether the 5-second check is running.
    bool IsChecking() const { return m_check.isActive(); }
    // The check the timer runs: shows a waiting icon once an area exists, and notes a shown icon
    // whose area went away.
    void CheckArea();

protected:
    virtual bool areaExists() = 0;
    virtual void showIcon(const TravinLib::PicturePtr& icon, const std::optional<QString>& tip) = 0;
    virtual void changeIcon(const TravinLib::PicturePtr& icon) = 0;
    virtual void changeTip(const QString& tip) = 0;
    virtual void hideIcon() = 0;

    // A mouse message on the icon, passed to the control that added it.
    void reportMouse(int32_t message);

private:
    bool m_added = false;
    bool m_shown = false;
    TravinLib::PicturePtr m_icon;
    std::optional<QString> m_tip;
    QTimer m_check{this};
};

// The mouse messages a toolkit activation stands for, in order.
std::vector<int32_t> ActivationMessages(QSystemTrayIcon::ActivationReason reason);

class QtNotifyArea final : public NotifyArea {
    Q_OBJECT
public:
    QtNotifyArea();
    ~QtNotifyArea() override;

protected:
    bool areaExists() override;
    void showIcon(const TravinLib::PicturePtr& icon, const std::optional<QString>& tip) override;
    void changeIcon(const TravinLib::PicturePtr& icon) override;
    void changeTip(const QString& tip) override;
    void hideIcon() override;

private:
    QSystemTrayIcon m_icon{this};
};

// For tests: an area that exists or not as the test says, noting every call it receives.
class FakeNotifyArea final : public NotifyArea {
    Q_OBJECT
public:
    struct Call {
        QString op; // "add", "icon", "tip" or "remove"
        TravinLib::PicturePtr icon;
        std::optional<QString> tip;
    };

    bool exists = true;
    std::vector<Call> calls;

    // The calls as text: "add icon=<id> tip=<text>", "icon <id>", "tip <text>", "remove", a
    // missing picture shown as "none" and a missing tip as "(none)".
    QStringList Log() const;
    // A mouse message on the icon, as the shell would send it.
    void Click(int32_t message) { reportMouse(message); }

protected:
    bool areaExists() override { return exists; }
    void showIcon(const TravinLib::PicturePtr& icon, const std::optional<QString>& tip) override;
    void changeIcon(const TravinLib::PicturePtr& icon) override;
    void changeTip(const QString& tip) override;
    void hideIcon() override;
};

// The area in use: the installed one, else a QtNotifyArea made at the first call.
NotifyArea& CurrentNotifyArea();
// Installs an area for the whole process; nullptr returns to the default.
void InstallNotifyArea(std::shared_ptr<NotifyArea> area);

// Installs an area while it lives, then restores the previous one.
class ScopedNotifyArea {
public:
    explicit ScopedNotifyArea(std::shared_ptr<NotifyArea> area);
    ~ScopedNotifyArea();
    ScopedNotifyArea(const ScopedNotifyArea&) = delete;
    ScopedNotifyArea& operator=(const ScopedNotifyArea&) = delete;

private:
    std::shared_ptr<NotifyArea> m_previous;
};

} // namespace TravinTray
