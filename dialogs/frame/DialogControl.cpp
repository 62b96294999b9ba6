/*
 * Connects a dialog control to the window that hosts it and gives it a common set-up. Ready finds
 * the host through window(), takes over its font, stores the command's data session and then
 * leaves the rest to OwnReady, so the command must be set and the control parented first. Handlers
 * run through Trap, which parks a failure in AppDialogEvents and then passes it to the host. The
 * kept size is the one record of how large the control should be, and scaling and resizing both
 * work from it.
 */
#include "dialogs/frame/DialogControl.h"

#include "forms/captions.h"
#include "forms/screenmetrics.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QResizeEvent>
#include <cmath>

namespace PelmoraDlg {

// --- bridge -------------------------------------------------------------------------------------

PelmoraInterfaces::IAppDialogEvents* AppDialogEvents::Host() const
{
    // Null when no host is set, when the window has been destroyed (QPointer clears itself), or
    // when the window does not implement the interface. The methods here ask again on each call
    // instead of storing the result.
    return dynamic_cast<PelmoraInterfaces::IAppDialogEvents*>(m_host.data());
}

void AppDialogEvents::setHost(QWidget* host)
{
    m_host = host;
}

PelmoraInterfaces::IXtExecute* AppDialogEvents::Executive() const
{
    return Host() ? dynamic_cast<PelmoraInterfaces::IXtExecute*>(m_host.data()) : nullptr;
}

bool AppDialogEvents::Dialog(const com::ObjectPtr& Cmd)
{
    if (!Host())
        return false;
    auto* exec = Executive();
    auto cmd = std::dynamic_pointer_cast<TravinLib::IAppCommand>(Cmd);
    // Having no host is a plain False, but a host that is no executor, or an object that is no
    // command, raises a type mismatch.
    if (!exec || !cmd)
        com::raiseVb(com::vbeTypeMismatch, QString::fromLatin1(kAppTitle));
    return exec->Dialog(cmd);
}

bool AppDialogEvents::Execute(const com::ObjectPtr& Cmd)
{
    if (!Host())
        return false;
    auto* exec = Executive();
    auto cmd = std::dynamic_pointer_cast<TravinLib::IAppCommand>(Cmd);
    if (!exec || !cmd)
        com::raiseVb(com::vbeTypeMismatch, QString::fromLatin1(kAppTitle));
    return exec->Execute(cmd);
}

void AppDialogEvents::RaiseDone(bool Canceled)
{
    if (auto* h = Host())
        h->OnDone(Canceled);
}

void AppDialogEvents::RaiseResize()
{
    if (auto* h = Host())
        h->OnRefresh();
}

void AppDialogEvents::RaiseError()
{
    // Number 0 stands for no pending error.
    if (m_number == 0)
        return;
    auto* h = Host();
    if (!h)
        return;
    const int32_t number = m_number;
    const QString source = m_source;
    const QString description = m_description;
    // Cleared before the call, with the values copied out, so that a RaiseError nested inside
    // OnError finds nothing and an error set meanwhile is not wiped afterwards.
    m_number = 0;
    h->OnError(number, source, description);
}

void AppDialogEvents::setPending(int32_t number, const QString& source, const QString& description)
{
    m_number = number;
    m_source = source;
    m_description = description;
}

void Trap(AppDialogEvents& events, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const com::ComError& e) {
        events.setPending(e.number(), e.source(), e.description());
    } catch (const std::exception& e) {
        events.setPending(kUnspecifiedError, QString::fromLatin1(kAppTitle), QString::fromUtf8(e.what()));
    } catch (...) {
        events.setPending(kUnspecifiedError, QString::fromLatin1(kAppTitle), QString());
    }
    try {
        events.RaiseError();
    } catch (...) {
        // The host's own failure while showing an error has nowhere further to go.
    }
}

void TrapIgnore(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (...) {
    }
}

// --- control ------------------------------------------------------------------------------------

DialogControl::DialogControl(double designWidth, double designHeight, Sizing sizing)
    : m_events(std::make_unique<AppDialogEvents>()), m_sizing(sizing)
{
    // The design font is the control's own: inherited from the host when the host parents it,
    // it would measure the host's font against itself, and nothing would scale.
    QFont design = QApplication::font();
    // Writing the font's own family and size back marks them as explicitly set, and Qt then no
    // longer replaces them with the parent's. A font defined in pixels reports a point size of -1,
    // hence the two branches.
    design.setFamily(design.family());
    if (design.pointSizeF() > 0)
        design.setPointSizeF(design.pointSizeF());
    else
        design.setPixelSize(design.pixelSize());
    setFont(design);
    m_kept = QSize(forms::PixelsX(designWidth), forms::PixelsY(designHeight));
    applyKeptSize();
}

DialogControl::~DialogControl() = default;

QString DialogControl::Name()
{
    return EnsureLibraryResources()->GetString(TitleID());
}

void DialogControl::setCommand(TravinLib::IAppCommandPtr NewCommand)
{
    // A null command is accepted and clears the current one. On a mismatch the raise comes before
    // the assignment, so the old command stays.
    if (NewCommand && !AcceptsCommand(NewCommand))
        com::raiseVb(com::vbeTypeMismatch, QString::fromLatin1(kAppTitle));
    m_command = std::move(NewCommand);
}

void DialogControl::setResources(TravinLib::IResourcesPtr NewResources)
{
    setLibraryResources(std::move(NewResources));
}

bool DialogControl::Ready()
{
    EnsureLibraryResources();
    LocalizeCaptions();
    QWidget* host = window();
    // A control without a parent is its own window: it keeps its design font and gets no host.
    if (host && host != this)
        ScaleToFont(host->font());
    m_events->setHost(host != this ? host : nullptr);
    m_root = CommandRoot();
    return OwnReady();
}

void DialogControl::LocalizeCaptions()
{
    if (auto res = EnsureLibraryResources())
        forms::LocalizeCaptions(this, *res);
    m_events->clearPending();
}

void DialogControl::ScaleToFont(const QFont& NewFont)
{
    // The ratio has to be taken before setFont replaces the old font. With a kept width of 320 and
    // fx 1.25 the new width is 400.
    const forms::FontRatio r = forms::GMRatio(font(), NewFont);
    setFont(NewFont);
    const QSize size(static_cast<int>(std::lround(m_kept.width() * r.fx)),
                     static_cast<int>(std::lround(m_kept.height() * r.fy)));
    if (m_sizing == Sizing::Fixed) {
        // m_kept changes before the resize, because resizeEvent would otherwise snap the control
        // back to the old size.
        m_kept = size;
        applyKeptSize();
        forms::ScaleChildren(this, r);
    } else {
        // The children move first; the new size then lays them out.
        forms::ScaleChildren(this, r);
        m_kept = size;
        applyKeptSize();
    }
}

namespace {

// Selects the picker's field under the pointer once the click has placed the cursor.
class FieldSelector : public QObject {
public:
    explicit FieldSelector(QDateTimeEdit* picker) : QObject(picker), m_picker(picker) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            QPointer<QDateTimeEdit> picker(m_picker);
            // The zero timer runs after the release has been handled, when currentSection already
            // reflects the click. The selection is skipped if the picker has lost the focus by
            // then.
            QTimer::singleShot(0, m_picker, [picker] {
                if (picker && picker->hasFocus() && picker->currentSection() != QDateTimeEdit::NoSection)
                    picker->setSelectedSection(picker->currentSection());
            });
        }
        // The event is only watched; the picker still gets it.
        return false;
    }

private:
    QDateTimeEdit* m_picker;
};

} // namespace

void DialogControl::TypeByField(QDateTimeEdit* picker)
{
    // The picker owns the filter, so both end together.
    auto* selector = new FieldSelector(picker);
    picker->installEventFilter(selector);
    // Clicks on the text reach the inner line edit and not the picker itself, so it needs the
    // filter too.
    if (QLineEdit* line = picker->findChild<QLineEdit*>())
        line->installEventFilter(selector);
}

void DialogControl::Place(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(forms::PixelsX(left), forms::PixelsY(top), forms::PixelsX(width), forms::PixelsY(height));
}

void DialogControl::setKeptSize(QSize size)
{
    m_kept = size;
    applyKeptSize();
    m_events->RaiseResize();
}

void DialogControl::applyKeptSize()
{
    if (m_sizing == Sizing::Fixed)
        setFixedSize(m_kept);
    else
        resize(m_kept);
}

void DialogControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The resize back to m_kept brings a second event whose size equals m_kept, which ends the
    // recursion.
    if (m_sizing == Sizing::Fixed && event->size() != m_kept)
        resize(m_kept);
}

} // namespace PelmoraDlg
