#include "tray/systray.h"

#include "common/olecolor.h"
#include "platform/com/variant.h"
#include "platform/win32/applog.h"
#include "timegrid/screenmetrics.h"
#include "tray/hotkeys.h"
#include "tray/notifyarea.h"
#include "tray/trayproc.h"

#include <QFile>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

namespace TravinTray {

namespace {

const QString kSource = QStringLiteral("TravinTray");

// The control state, once per thread.
struct TrayState {
    bool inTray = false;
    int32_t iconId = 0; // never changed
    QString tip;
    SysTray* window = nullptr; // the control created last
    TravinLib::PicturePtr icon;
    bool iconAdded = false;
    bool enabled = true;
    // The control that added the icon (the window's user data): the events go to it. Not
    // owning; cleared when that control removes the icon or is destroyed.
    SysTray* userData = nullptr;
    bool hotkeyRegistered = false;
    int32_t hotkeyId = 0; // in place of the hotkey atom
};

thread_local TrayState t_state;

// The tip as the area takes it: the first 63 characters, a surrogate pair kept whole.
QString areaTip(const QString& tip)
{
    if (tip.size() <= kTipLength)
        return tip;
    int n = kTipLength;
    if (tip.at(n - 1).isHighSurrogate() && tip.at(n).isLowSurrogate())
        --n;
    return tip.left(n);
}

int pixels(float twips, float perPixel)
{
    return static_cast<int>(std::lround(twips / perPixel));
}

} // namespace

// The module's window procedure: takes the control from the user data and hands it the message.
struct TrayWindowProc {
    static void mouse(int32_t message)
    {
        if (SysTray* control = t_state.userData)
            control->TrayMouseMessage(message, t_state.iconId);
    }
    static void hotkey(int32_t id)
    {
        if (SysTray* control = t_state.userData)
            control->TrayHotkeyMessage(id);
    }
};

void detail::TrayWindowMouse(int32_t message)
{
    TrayWindowProc::mouse(message);
}

void detail::TrayWindowHotkey(int32_t id)
{
    TrayWindowProc::hotkey(id);
}

SysTray::SysTray(QWidget* parent) : QWidget(parent), HostedControl(static_cast<QWidget&>(*this))
{
    setObjectName(QStringLiteral("SysTray"));
    // At run time the control is invisible to the user; in a designer the designer takes input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    auto& s = t_state;
    s.inTray = false;
    s.iconAdded = false;
    s.iconId = 0;
    s.window = this;
    s.enabled = true;
    m_face.loadFromData(BuiltinIcon()->data());
    snapSize();
}

SysTray::~SysTray()
{
    auto& s = t_state;
    if (s.userData == this) {
        // Also when a later control has reset the shared state: the icon and the hotkey must
        // not outlive the control their events go to.
        leaveTray();
    } else if (s.window == this && s.inTray && !s.iconAdded) {
        s.inTray = false; // a designer's True, which added nothing
    }
    if (s.window == this)
        s.window = nullptr;
}

TravinLib::PicturePtr SysTray::BuiltinIcon()
{
    static const TravinLib::PicturePtr icon = [] {
        QFile f(QStringLiteral(":/TravinTray/systray.png"));
        QByteArray data;
        if (f.open(QIODevice::ReadOnly))
            data = f.readAll();
        return std::make_shared<TravinLib::Picture>(TravinLib::Picture::Kind::Icon, 0, data);
    }();
    return icon;
}

TravinLib::PicturePtr SysTray::TrayIcon() const
{
    return t_state.icon;
}

void SysTray::TrayIcon(const TravinLib::PicturePtr& Icon)
{
    if (!Icon || Icon->kind() != TravinLib::Picture::Kind::Icon)
        return;
    auto& s = t_state;
    if (s.iconAdded)
        CurrentNotifyArea().ChangeIcon(Icon);
    s.icon = Icon;
    // The window sets its icon at every refresh, mostly the same picture again: decode only a
    // new one.
    if (Icon->data() != m_faceData) {
        QPixmap face;
        if (face.loadFromData(Icon->data())) {
            m_face = face;
            m_faceData = Icon->data();
        }
    }
    update();
    PropertyChanged(QStringLiteral("TrayIcon"));
}

QString SysTray::TrayTip() const
{
    return t_state.tip;
}

void SysTray::TrayTip(const QString& Tip)
{
    auto& s = t_state;
    if (s.iconAdded)
        CurrentNotifyArea().ChangeTip(areaTip(Tip));
    s.tip = Tip;
    PropertyChanged(QStringLiteral("TrayTip"));
}

bool SysTray::InTray() const
{
    return t_state.inTray;
}

void SysTray::InTray(bool Show)
{
    auto& s = t_state;
    if (Show == s.inTray)
        return;
    if (Show) {
        if (AmbientUserMode()) {
            s.userData = this;
            AddTrayIcon();
            s.iconAdded = true;
        }
    } else if (s.iconAdded) {
        Hotkey(0, 0);
        DeleteTrayIcon();
        s.userData = nullptr;
        s.iconAdded = false;
    }
    s.inTray = Show;
    PropertyChanged(QStringLiteral("InTray"));
}

void SysTray::leaveTray()
{
    auto& s = t_state;
    Hotkey(0, 0);
    DeleteTrayIcon();
    s.userData = nullptr;
    if (s.iconAdded) {
        s.iconAdded = false;
        s.inTray = false;
    }
}

void SysTray::AddTrayIcon()
{
    const auto& s = t_state;
    std::optional<QString> tip;
    if (!s.tip.isEmpty())
        tip = areaTip(s.tip);
    CurrentNotifyArea().Add(s.icon, tip);
}

void SysTray::DeleteTrayIcon()
{
    CurrentNotifyArea().Remove();
}

void SysTray::Hotkey(int32_t Shift, int32_t Keycode)
{
    auto& s = t_state;
    if (s.hotkeyRegistered) {
        CurrentHotkeys().Unregister(s.hotkeyId);
        s.hotkeyRegistered = false;
        s.hotkeyId = 0;
    }
    if (Shift == 0 && Keycode == 0)
        return;
    QString failure;
    if (Shift < 0 || Shift > 15) {
        failure = QStringLiteral("the modifiers are outside 0 to 15");
    } else {
        HotkeyService& hotkeys = CurrentHotkeys();
        s.hotkeyId = hotkeys.Register(Shift, Keycode);
        s.hotkeyRegistered = s.hotkeyId != 0;
        if (!s.hotkeyRegistered)
            failure = hotkeys.FailureText();
    }
    if (!s.hotkeyRegistered)
        win32::writeAppLog(win32::LogLevel::Information, kSource,
                           QStringLiteral("SysTray.Hotkey: %1 (Shift %2, Keycode %3) was not registered: %4")
                               .arg(HotkeyText(Shift, Keycode))
                               .arg(Shift)
                               .arg(Keycode)
                               .arg(failure));
}

bool SysTray::Enabled() const
{
    return t_state.enabled;
}

void SysTray::Enabled(bool NewEnabled)
{
    t_state.enabled = NewEnabled;
}

bool SysTray::TrayAvailable() const
{
    return CurrentNotifyArea().Exists();
}

void SysTray::TrayMouseMessage(int32_t Message, int32_t ID)
{
    if (!t_state.enabled)
        return;
    int16_t left = 1;
    int16_t right = 2;
    switch (Message) {
    case WM_MOUSEMOVE: emit MouseMove(ID); break;
    case WM_LBUTTONDOWN: emit MouseDown(left, ID); break;
    case WM_LBUTTONUP: emit MouseUp(left, ID); break;
    case WM_LBUTTONDBLCLK: emit MouseDblClick(left, ID); break;
    case WM_RBUTTONDOWN: emit MouseDown(right, ID); break;
    case WM_RBUTTONUP: emit MouseUp(right, ID); break;
    case WM_RBUTTONDBLCLK: emit MouseDblClick(right, ID); break;
    default: break; // the middle button and everything else
    }
}

void SysTray::TrayHotkeyMessage(int32_t ID)
{
    const auto& s = t_state;
    if (s.enabled && s.hotkeyRegistered && ID == s.hotkeyId)
        emit HotkeyPressed();
}

void SysTray::InitProperties()
{
    InTray(false);
    TrayTip(QString::fromLatin1(kDefaultTip));
    TrayIcon(BuiltinIcon());
}

void SysTray::ReadProperties(const VarnettaLib::host::PropertyBag& bag)
{
    using com::Variant;
    tryStep([&] { InTray(com::CBool(bag.ReadProperty(QStringLiteral("InTray"), Variant(false)))); });
    tryStep([&] {
        const Variant v = bag.ReadProperty(QStringLiteral("TrayIcon"), Variant(BuiltinIcon()));
        TrayIcon(v.object<TravinLib::Picture>());
    });
    tryStep([&] { TrayTip(com::CStr(bag.ReadProperty(QStringLiteral("TrayTip"), Variant(QString::fromLatin1(kDefaultTip))))); });
}

void SysTray::WriteProperties(VarnettaLib::host::PropertyBag& bag)
{
    using com::Variant;
    // No default passed: every value is written, the defaults too.
    const auto& s = t_state;
    tryStep([&] { bag.WriteProperty(QStringLiteral("InTray"), Variant(s.inTray)); });
    tryStep([&] { bag.WriteProperty(QStringLiteral("TrayIcon"), s.icon ? Variant(s.icon) : Variant(com::ObjectPtr())); });
    tryStep([&] { bag.WriteProperty(QStringLiteral("TrayTip"), Variant(s.tip)); });
}

void SysTray::AmbientChanged(const QString& PropertyName)
{
    if (PropertyName == QLatin1String("UserMode"))
        update();
}

void SysTray::paintEvent(QPaintEvent*)
{
    if (AmbientUserMode())
        return;
    QPainter p(this);
    p.fillRect(rect(), common::toQColor(common::systemColor(common::vbButtonFace)));
    p.drawPixmap(1, 1, m_face);
    // A raised outer edge, soft: light on the top and left, dark on the bottom and right.
    const int r = width() - 1;
    const int b = height() - 1;
    p.setPen(common::toQColor(common::systemColor(common::vb3DHighlight)));
    p.drawLine(0, 0, r - 1, 0);
    p.drawLine(0, 0, 0, b - 1);
    p.setPen(common::toQColor(common::systemColor(common::vb3DDKShadow)));
    p.drawLine(0, b, r, b);
    p.drawLine(r, 0, r, b);
}

void SysTray::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    snapSize();
}

void SysTray::snapSize()
{
    if (m_snapping)
        return;
    m_snapping = true;
    const auto m = VarnettaLib::ScreenMetrics::current();
    // Height first, then width, as the control always set them back.
    if (height() != pixels(kFaceTwips, m.TwipsPerPixelY))
        Height(kFaceTwips);
    if (width() != pixels(kFaceTwips, m.TwipsPerPixelX))
        Width(kFaceTwips);
    m_snapping = false;
}

} // namespace TravinTray
