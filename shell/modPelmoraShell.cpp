/*
 * Keeps the program's shared state and the error path around it. A body run through Guarded has
 * its failure passed as a ComError to ShowError, which calls the installed display or the default
 * one; the default parks the failure in the state for the message window. State, display and stop
 * handler each sit in a function-local static, so they exist from first use and can be exchanged
 * whole. Texts and pictures come from the state's resources, with a built-in table behind them.
 */
#include "shell/modPelmoraShell.h"

#include "data/Registry.h"
#include "data/Root.h"
#include "data/SuperUser.h"
#include "data/resources/resources.h"
#include "platform/com/classregistry.h"
#include "platform/win32/applog.h"
#include "shell/startup/frmMessage.h"

#include <QCoreApplication>

namespace PelmoraShell {

namespace {

// Returns the owning pointer, not the state, so that ScopedShellState can swap the whole object. A
// reference taken from State() before a swap goes on naming the set-aside state.
std::unique_ptr<ShellState>& stateSlot()
{
    static std::unique_ptr<ShellState> state = std::make_unique<ShellState>();
    return state;
}

ErrorDisplay& displaySlot()
{
    static ErrorDisplay display;
    return display;
}

AppStopHandler& stopSlot()
{
    static AppStopHandler handler;
    return handler;
}

TravinLib::IResourcesPtr builtInResources()
{
    static TravinLib::IResourcesPtr res = std::make_shared<PelmoraData::Resources>();
    return res;
}

// A failure of the error machinery itself has nowhere else to go.
void logInternal(const QString& what, const QString& text)
{
    // Bypasses Log, so the entry is written whatever the Logging level and without touching the
    // program state.
    win32::writeAppLog(win32::LogLevel::Error, kAppTitle, what + QStringLiteral(": ") + text);
}

} // namespace

ShellState& State()
{
    return *stateSlot();
}

ScopedShellState::ScopedShellState() : m_saved(std::exchange(stateSlot(), std::make_unique<ShellState>())) {}

ScopedShellState::~ScopedShellState()
{
    // Destroys the temporary state, so references into it end here. Nested scopes must end in
    // reverse order of creation, or the wrong state comes back.
    stateSlot() = std::move(m_saved);
}

TravinLib::IResourcesPtr AppResources()
{
    return State().Resources ? State().Resources : builtInResources();
}

QString AppText(int32_t ID)
{
    return AppResources()->GetString(ID);
}

namespace {

bool holdsPicture(const TravinLib::PicturePtr& p)
{
    // A picture object without data counts as missing, just like a null pointer.
    return p && !p->data().isEmpty();
}

} // namespace

TravinLib::PicturePtr AppIcon(int32_t ID)
{
    TravinLib::PicturePtr p = AppResources()->GetIcon(ID);
    return holdsPicture(p) ? p : builtInResources()->GetIcon(ID);
}

TravinLib::PicturePtr AppBitmap(int32_t ID)
{
    TravinLib::PicturePtr p = AppResources()->GetBitmap(ID);
    return holdsPicture(p) ? p : builtInResources()->GetBitmap(ID);
}

void DefaultErrorDisplay(const com::ComError& error)
{
    // As the original runtime did, a failure raised without a text carries the standard text of
    // its number.
    State().PendingError = error.description().isEmpty() && !com::vbErrorText(error.number()).isEmpty()
                               ? com::ComError(error.number(), error.source(), com::vbErrorText(error.number()))
                               : error;
    // The pending failure never outlives its display, even when the window could not be loaded.
    struct ClearPending {
        ~ClearPending() { State().PendingError.reset(); }
    } clear;
    frmMessage::Default().Error(com::Variant(), com::Variant());
}

ErrorDisplay SetErrorDisplay(ErrorDisplay display)
{
    return std::exchange(displaySlot(), std::move(display));
}

AppStopHandler SetAppStopHandler(AppStopHandler handler)
{
    return std::exchange(stopSlot(), std::move(handler));
}

void AppStop(bool Failed)
{
    try {
        // With neither a handler nor an application object, the call does nothing.
        if (stopSlot()) {
            AppStopHandler handler = stopSlot(); // the handler may replace itself
            handler(Failed);
        } else if (QCoreApplication::instance()) {
            QCoreApplication::exit(Failed ? 1 : 0);
        }
    } catch (const com::ComError& e) {
        logInternal(QStringLiteral("AppStop"), QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        logInternal(QStringLiteral("AppStop"), QString::fromLocal8Bit(e.what()));
    }
}

void ShowError(const com::ComError& error)
{
    try {
        if (displaySlot()) {
            // Called through a copy, because the display may install another one while it runs,
            // which would destroy the function being executed.
            ErrorDisplay display = displaySlot();
            display(error);
        } else {
            DefaultErrorDisplay(error);
        }
    } catch (const std::exception& e) {
        logInternal(QStringLiteral("ShowError"), QString::fromUtf8(error.what()) + QStringLiteral(" / ") +
                                                     QString::fromLocal8Bit(e.what()));
    }
    // Stands after the try block, so the program stops even when the display failed. Number 95
    // arrives here as 0x80040000 + 95 = 0x8004005F.
    if (error.number() == com::appErrorNumber(kErrAccountInUse))
        AppStop(true);
}

bool Guarded(const std::function<void()>& body) noexcept
{
    try {
        body();
        // Reached only when the body returned normally; each handler below falls through to the
        // false at the end.
        return true;
    } catch (const com::ComError& e) {
        ShowError(e);
    } catch (const std::exception& e) {
        ShowError(com::ComError(kUnexpectedError, kAppTitle, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ShowError(com::ComError(kUnexpectedError, kAppTitle, QStringLiteral("Unknown failure")));
    }
    return false;
}

void RaiseAppError(int32_t Number, const QString& Source, const QString& Description)
{
    throw com::ComError(com::appErrorNumber(Number), Source.isEmpty() ? kAppTitle : Source,
                        Description.isEmpty() ? AppText(Number) : Description);
}

void Log(int32_t Level, const QString& Text)
{
    // With Logging 2, levels 0 to 2 pass and 3 is dropped. A negative Logging counts as 0, so
    // level 0 still gets through.
    if (Level > std::max(State().Logging, 0))
        return;
    win32::writeAppLog(Level == 0 ? win32::LogLevel::Error : win32::LogLevel::Information, kAppTitle,
                       State().LogTag + QStringLiteral("--: ") + Text + QStringLiteral("(/)"));
}

TravinLib::IAppCommandPtr CreatePlugin(const QString& ClassName, const QString& LibraryName)
{
    QString progId;
    // The try covers only reading the setting; a failure to create the object reaches the caller.
    try {
        PelmoraData::Registry settings;
        const com::Variant v = settings.Value(ClassName, QStringLiteral("Plugins"));
        if (v.isString())
            progId = v.stringValue();
    } catch (const com::ComError&) {
        // an unreadable setting counts as none
    }
    if (progId.isEmpty())
        progId = LibraryName + QLatin1Char('.') + ClassName;
    return com::ClassRegistry::instance().createAs<TravinLib::IAppCommand>(progId);
}

} // namespace PelmoraShell
