/*
 * Supplies the dialog controls that frmDialogs creates by class name and hosts. The host parents
 * the control, hands it the command and then calls Ready, which adapts captions and font, records
 * the host and runs the command's Prepare in a transaction. Once shown, the bulk control queues a
 * single run of its command and reports the outcome through the host's OnError and OnDone. Ready
 * raises an error if the command or a proper host window is not in place by then.
 */
#include "shell/commands/ctlCommandControls.h"

#include "data/Root.h"
#include "data/resources/resources.h"
#include "platform/com/classregistry.h"
#include "forms/captions.h"
#include "forms/screenmetrics.h"
#include "forms/widgetobject.h"
#include "shell/commands/clsBulkCommand.h"
#include "shell/commands/clsNullCommand.h"
#include "shell/modPelmoraShell.h"

#include <QFont>
#include <QLabel>
#include <QShowEvent>
#include <cmath>
#include <optional>

namespace PelmoraShell {

namespace {

constexpr int32_t kTextName = 19000;

// The design size of both controls and of the prompt, in twips.
constexpr int kDesignWidth = 4815;
constexpr int kDesignHeight = 855;

// Horizontal and vertical values are converted separately, as the two scales may differ. At 96
// dpi, 15 twips to the pixel, 4815 by 855 twips is 321 by 57 pixels.
QRect twips(int left, int top, int width, int height)
{
    return QRect(forms::PixelsX(left), forms::PixelsY(top), forms::PixelsX(width), forms::PixelsY(height));
}

} // namespace

void RegisterCommandControls(com::ClassRegistry& reg)
{
    // The key has to equal the command's DialogClass, which frmDialogs passes to the registry's
    // create; registration must therefore come before the first such dialog.
    reg.registerClass(kBulkCommandDialog, QString(), [] { return forms::MakeWidgetObject<ctlBulkCommand>(); });
    reg.registerClass(kNullCommandDialog, QString(), [] { return forms::MakeWidgetObject<ctlNullCommand>(); });
}

// ---- ShellDialogControl

ShellDialogControl::ShellDialogControl(QWidget* parent) : QWidget(parent)
{
    // The design font, held by the control itself, so Ready measures the container's against it.
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    resize(twips(0, 0, kDesignWidth, kDesignHeight).size());
}

QString ShellDialogControl::Name()
{
    const TravinLib::IResourcesPtr res = Resources();
    return res ? res->GetString(kTextName) : AppText(kTextName);
}

TravinLib::IResourcesPtr ShellDialogControl::Resources()
{
    return State().Resources;
}

// Needs the control to be parented already: without a parent, window() is the control itself,
// which is no dialog host, and the check below raises 13.
void ShellDialogControl::readyFrame()
{
    // The table made here is stored in the program's state, so later readers of Resources get it
    // too.
    if (!State().Resources)
        State().Resources = std::make_shared<PelmoraData::Resources>();
    forms::LocalizeCaptions(this, *State().Resources);

    // The container's font; the control's own size follows it, and nothing keeps it.
    QWidget* container = window();
    if (container && container != this) {
        // The ratio and the old size are taken before setFont; afterwards the container's font
        // would be compared with itself. With ratios of 1.25 and 1.2, 321 by 57 pixels becomes 401
        // by 68.
        const forms::FontRatio ratio = forms::GMRatio(font(), container->font());
        const QSize before = size();
        setFont(container->font());
        resize(static_cast<int>(std::lround(before.width() * ratio.fx)),
               static_cast<int>(std::lround(before.height() * ratio.fy)));
        forms::ScaleChildren(this, ratio);
    }

    if (!dynamic_cast<PelmoraInterfaces::IAppDialogEvents*>(container))
        com::raiseVb(com::vbeTypeMismatch, kAppTitle);
    // A QPointer turns null when the window is destroyed, which is how host() notices that it has
    // gone.
    mHost = container;
}

bool ShellDialogControl::prepareIn(const std::shared_ptr<PelmoraData::Root>& root, TravinLib::IAppCommand& cmd)
{
    if (!root)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    Velkor::TransactionPtr xact = root->StartTransaction(false, QStringLiteral("ctlMoveEvents.Prepare"));
    // The answer is held until the transaction has ended, so the host acts on it with none open.
    // If Prepare raises, Done is skipped and the transaction is simply released.
    const bool r = cmd.Prepare();
    xact->Done(false, false);
    return r;
}

PelmoraInterfaces::IAppDialogEvents& ShellDialogControl::host() const
{
    auto* h = dynamic_cast<PelmoraInterfaces::IAppDialogEvents*>(mHost.data());
    if (!h)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    return *h;
}

// ---- ctlBulkCommand

ctlBulkCommand::ctlBulkCommand(QWidget* parent) : ShellDialogControl(parent)
{
    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setGeometry(twips(0, 0, kDesignWidth, kDesignHeight));
    lblPrompt->setWordWrap(true);
    lblPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblPrompt->setText(QStringLiteral("19001")); // the design caption: a string number
}

void ctlBulkCommand::setCommand(TravinLib::IAppCommandPtr NewCommand)
{
    // A null command fails this cast as well and raises 13; the command held before is then kept.
    auto bulk = std::dynamic_pointer_cast<clsBulkCommand>(NewCommand);
    if (!bulk)
        com::raiseVb(com::vbeTypeMismatch, kAppTitle);
    mCommand = std::move(bulk);
}

TravinLib::IAppCommandPtr ctlBulkCommand::Command()
{
    return mCommand ? mCommand->AsCommand() : nullptr;
}

bool ctlBulkCommand::Ready()
{
    readyFrame();
    if (!mCommand)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    // Kept in the control because runComposite opens its own transaction on it later, after Ready
    // has returned.
    Root = mCommand->Root;
    return prepareIn(Root, *mCommand->AsCommand());
}

void ctlBulkCommand::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // In place of the focus, which an offscreen platform or a window manager may never give.
    if (!mQueued && mCommand) {
        // Set before posting and never reset, since a window can be shown more than once and the
        // command must not run again.
        mQueued = true;
        QMetaObject::invokeMethod(this, &ctlBulkCommand::runComposite, Qt::QueuedConnection);
    }
}

void ctlBulkCommand::runComposite()
{
    // Draws the prompt at once, because Execute keeps the event loop from painting until it
    // returns.
    repaint();
    bool canceled = false;
    // Held outside the try block so that the transaction is already rolled back when the host
    // reports the error.
    std::optional<com::ComError> failure;
    try {
        // One unit of work for all held commands: a failure rolls back what the earlier ones
        // wrote (the transaction is released undone on the way out of this block).
        if (!Root)
            com::raiseVb(com::vbeObjectNotSet, kAppTitle);
        Velkor::TransactionPtr xact = Root->StartTransaction(true, QStringLiteral("ctlBulkCommand.Execute"));
        canceled = mCommand->AsCommand()->Execute();
        xact->Done(true, false);
    } catch (const com::ComError& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = com::ComError(kUnexpectedError, kAppTitle, QString::fromLocal8Bit(e.what()));
    }
    // This runs from the event loop, which no exception may cross, and host() raises 91 if the
    // window has gone in the meantime.
    Guarded([&] {
        if (failure) {
            host().OnError(failure->number(), failure->source(), failure->description());
            // OnError only reports. OnDone is what ends the modal host, so it must follow a
            // failure too; True makes the host's Execute answer False.
            host().OnDone(true);
        } else {
            host().OnDone(canceled);
        }
    });
}

// ---- ctlNullCommand

ctlNullCommand::ctlNullCommand(QWidget* parent) : ShellDialogControl(parent) {}

void ctlNullCommand::setCommand(TravinLib::IAppCommandPtr NewCommand)
{
    auto cmd = std::dynamic_pointer_cast<clsNullCommand>(NewCommand);
    if (!cmd)
        com::raiseVb(com::vbeTypeMismatch, kAppTitle);
    mCommand = std::move(cmd);
}

TravinLib::IAppCommandPtr ctlNullCommand::Command()
{
    return mCommand ? mCommand->AsCommand() : nullptr;
}

bool ctlNullCommand::Ready()
{
    readyFrame();
    if (!mCommand)
        com::raiseVb(com::vbeObjectNotSet, kAppTitle);
    Root = mCommand->Root;
    // A session is needed even though Prepare answers False: without one this raises 91. On that
    // False, frmDialogs unloads its window unshown and its Execute answers True, as nothing was
    // canceled.
    return prepareIn(Root, *mCommand->AsCommand());
}

} // namespace PelmoraShell
