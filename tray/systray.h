#pragma once
// SysTray: the tray icon control. A host window places one; at run time it puts one icon with a
// tip into the notification area, keeps at most one system-wide hotkey, and raises events when
// the mouse acts on the icon or the hotkey is pressed. In a designer it shows a small square with
// a raised edge around its icon; at run time it shows nothing and takes no input.
//
// The control's state is kept once per thread, not per control: every SysTray of a thread
// shares it, and creating one resets "in tray", "icon added" and "enabled" while the tip and the
// icon keep what they hold. The icon's and the hotkey's events go to the control that added the
// icon. Hosts call the members directly; the dispatch ids are here for reference only.
//
// On Linux (see notifyarea.h and hotkeys.h): the notification area reports no mouse moves and
// no right double click, and the hotkey exists only in X11 sessions. TrayAvailable tells a host
// whether an area exists at all, so that it never hides its window where no icon can bring it
// back.
#include "interfaces/IResources.h"
#include "platform/com/object.h"
#include "timegrid/host/hostedcontrol.h"

#include <QPixmap>
#include <QWidget>
#include <cstdint>

namespace TravinTray {

inline constexpr char kSysTrayProgId[] = "TravinTray.SysTray";
inline constexpr char kSysTrayClsid[] = "{3DA9B7D5-07A0-11D3-8A42-006008CF8A98}";
inline constexpr char kTypeLibId[] = "{3DA9B7D7-07A0-11D3-8A42-006008CF8A98}";
inline constexpr char kSysTrayIid[] = "{46A66AA2-36D0-11D4-B645-006008CF8A98}";
inline constexpr char kSysTrayEventsIid[] = "{46A66AA3-36D0-11D4-B645-006008CF8A98}";
inline constexpr char kTypeLibHelp[] = "System Tray Icon Control (TravinSoft)";

// Dispatch ids of _SysTray.
enum SysTrayDispId : int32_t {
    dispidTrayIcon = 0x68030001,
    dispidTrayTip = -517,
    dispidInTray = 0x68030000,
    dispidHotkey = 0x6003000A,
    dispidEnabled = 0x68030002,
};

// Dispatch ids of the event interface __SysTray.
enum SysTrayEventDispId : int32_t {
    dispidMouseMove = 1,
    dispidMouseDown = 2,
    dispidMouseUp = 3,
    dispidMouseDblClick = 4,
    dispidHotkeyPressed = 5,
};

// The mouse messages the notification area reports.
enum TrayMouseMessageId : int32_t {
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
};

// The callback message number the icon was registered with.
inline constexpr int32_t kTrayCallbackMessage = 1125;
// Characters of the tip the notification area gets.
inline constexpr int kTipLength = 63;
// The control's fixed size.
inline constexpr float kFaceTwips = 510.0f;
inline constexpr char kDefaultTip[] = "System Tray Icon Control";

class SysTray : public QWidget, public VarnettaLib::host::HostedControl, public virtual com::Object {
    Q_OBJECT
public:
    explicit SysTray(QWidget* parent = nullptr);
    // A control destroyed while its icon is in the area takes the icon and the hotkey with it.
    ~SysTray() override;

    // Only icon pictures are taken; nullptr and other kinds are ignored.
    TravinLib::PicturePtr TrayIcon() const;
    void TrayIcon(const TravinLib::PicturePtr& Icon);
    // The whole text; the notification area gets its first 63 characters.
    QString TrayTip() const;
    void TrayTip(const QString& Tip);
    bool InTray() const;
    void InTray(bool Show);
    // Registers, replaces or (0, 0) removes the hotkey: Shift 1 Alt, 2 Control, 4 Shift,
    // 8 Windows key; Keycode a Windows virtual-key code. A failure raises nothing and writes one
    // information line to the application log.
    void Hotkey(int32_t Shift, int32_t Keycode);
    bool Enabled() const;
    void Enabled(bool NewEnabled);
    // Linux: whether a notification area exists.
    bool TrayAvailable() const;

    // The built-in icon: the designer face and the default tray icon.
    static TravinLib::PicturePtr BuiltinIcon();

    void InitProperties() override;
    void ReadProperties(const VarnettaLib::host::PropertyBag& PropBag) override;
    void WriteProperties(VarnettaLib::host::PropertyBag& PropBag) override;
    void AmbientChanged(const QString& PropertyName) override;

signals:
    void MouseMove(int32_t& ID);
    void MouseDown(int16_t& Button, int32_t& ID);
    void MouseUp(int16_t& Button, int32_t& ID);
    void MouseDblClick(int16_t& Button, int32_t& ID);
    void HotkeyPressed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The window procedure's part: the only caller of the two Tray…Message members.
    friend struct TrayWindowProc;

    void TrayMouseMessage(int32_t Message, int32_t ID);
    void TrayHotkeyMessage(int32_t ID);
    void AddTrayIcon();
    void DeleteTrayIcon();
    void leaveTray();
    void snapSize();

    QPixmap m_face;
    QByteArray m_faceData; // the picture m_face was decoded from
    bool m_snapping = false;
};

} // namespace TravinTray
