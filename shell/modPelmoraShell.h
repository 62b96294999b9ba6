#pragma once
// The main program's spine: its one program state (ShellState, reached through State()) and the
// services every window, command and handler of the program uses: the error display ShowError
// with the handler guard Guarded, the way out AppStop, RaiseAppError, Log, CreatePlugin, the item
// keys and Max. Start-up itself (Main, Init, Login) is not here; it fills the state and the
// AppStop hook. Tests reset the state with ScopedShellState and install their own error display
// and AppStop handler with the scoped installers.
#include "common/itemkeys.h"
#include "interfaces/FontObject.h"
#include "interfaces/IAppCommand.h"
#include "interfaces/IResources.h"
#include "platform/com/comerror.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace PelmoraData {
class Root;
class SuperUser;
} // namespace PelmoraData

namespace PelmoraShell {

class clsExecutionTrace;

// The program's title: default source of its numbered errors, and its per-user settings' name.
inline const QString kAppTitle = QStringLiteral("Pelmora");

// The error number of a failure that is no ComError: E_FAIL.
inline constexpr int32_t kUnexpectedError = static_cast<int32_t>(0x80004005u);

// Application error 95: the account is in use on another workstation; the program ends after
// showing it.
inline constexpr int32_t kErrAccountInUse = 95;

struct ShellState {
    std::shared_ptr<PelmoraData::Root> Root;             // the data session
    TravinLib::IResourcesPtr Resources;                  // the program's texts and pictures
    std::shared_ptr<PelmoraData::SuperUser> AdminSession; // opened by the setup window, else none
    QString SharedFolder;
    int32_t Logging = 0;                                 // log level; 0 = no log file
    std::shared_ptr<clsExecutionTrace> Executor;
    std::shared_ptr<TravinLib::FontObject> MessageFont;  // none when the system gave no size
    int32_t SessionTag = 0;                              // 0 until drawn at start-up
    QString LogTag;                                      // first field of every log line
    QPointer<QWidget> MainWindow;                        // frmMain, once loaded
    std::optional<com::ComError> PendingError;           // the failure the message window shows next
};

// The one state of the program.
ShellState& State();

// Replaces the state with a fresh one while it lives, and puts the previous one back after.
class ScopedShellState {
public:
    ScopedShellState();
    ~ScopedShellState();
    ScopedShellState(const ScopedShellState&) = delete;
    ScopedShellState& operator=(const ScopedShellState&) = delete;

private:
    std::unique_ptr<ShellState> m_saved;
};

// Text number ID of the program's resources (the data layer's built-in table while State() has
// none); "" when the table has no such text.
QString AppText(int32_t ID);
// The program's resources: State().Resources, or the built-in table while it has none.
TravinLib::IResourcesPtr AppResources();
// Icon and bitmap number ID of the program's resources. A language pack carries texts and
// holidays but no pictures: where the program's resources hold no such picture, the built-in
// one of the same number (a missing picture would leave buttons blank). Null when neither has it.
TravinLib::PicturePtr AppIcon(int32_t ID);
TravinLib::PicturePtr AppBitmap(int32_t ID);

// ---- Error display and the way out

using ErrorDisplay = std::function<void(const com::ComError& error)>;
using AppStopHandler = std::function<void(bool Failed)>;

// The display in use unless another is installed: the failure becomes the pending one
// (ShellState::PendingError) and the message window's Error shows it with the standard caption
// and prompt and an OK button only (shell/startup/frmMessage.h).
void DefaultErrorDisplay(const com::ComError& error);
// Installs the error display (an empty one: the default); returns the previous one.
ErrorDisplay SetErrorDisplay(ErrorDisplay display);
// Installs the AppStop handler (start-up's; empty: leave the event loop, with code 1 when
// Failed); returns the previous one.
AppStopHandler SetAppStopHandler(AppStopHandler handler);

class ScopedErrorDisplay {
public:
    explicit ScopedErrorDisplay(ErrorDisplay display) : m_previous(SetErrorDisplay(std::move(display))) {}
    ~ScopedErrorDisplay() { SetErrorDisplay(std::move(m_previous)); }
    ScopedErrorDisplay(const ScopedErrorDisplay&) = delete;
    ScopedErrorDisplay& operator=(const ScopedErrorDisplay&) = delete;

private:
    ErrorDisplay m_previous;
};

class ScopedAppStopHandler {
public:
    explicit ScopedAppStopHandler(AppStopHandler handler) : m_previous(SetAppStopHandler(std::move(handler))) {}
    ~ScopedAppStopHandler() { SetAppStopHandler(std::move(m_previous)); }
    ScopedAppStopHandler(const ScopedAppStopHandler&) = delete;
    ScopedAppStopHandler& operator=(const ScopedAppStopHandler&) = delete;

private:
    AppStopHandler m_previous;
};

// The program's one way out: Failed is True for a stop on a failure or refusal. Runs the
// installed handler; a failure inside it is passed over (logged).
void AppStop(bool Failed);

// Shows the failure through the error display; failure 0x80040000 + 95 then calls AppStop(True).
// Never raises: a failing display is logged and passed over.
void ShowError(const com::ComError& error);

// Runs a window, timer or menu handler's body so that no failure crosses the event loop: a
// ComError goes to ShowError, any other exception becomes 0x80004005 with its text. True when
// the body ended without a failure.
bool Guarded(const std::function<void()>& body) noexcept;

// Raises 0x80040000 + Number (0 included). An empty Source becomes the application title, an
// empty Description the resources' text Number.
[[noreturn]] void RaiseAppError(int32_t Number, const QString& Source = QString(),
                                const QString& Description = QString());

// Writes LogTag "--: " Text "(/)" to the application log when Level is at or below Logging;
// level 0 always, as an error entry, every other level as an information entry.
void Log(int32_t Level, const QString& Text);

// Creates a command: by the machine setting ClassName under "Plugins" when it holds a text, else
// by LibraryName "." ClassName. Raises 429 naming the identifier when nothing can be made, 13
// when the object is no IAppCommand.
TravinLib::IAppCommandPtr CreatePlugin(const QString& ClassName, const QString& LibraryName);

// The item keys ("~17", "~1200~3") of common/itemkeys.h.
using common::EventKey;
using common::ItemKey;
using common::KeyID;
using common::KeyInstance;

// A when A > B, otherwise B.
inline float Max(float A, float B)
{
    return A > B ? A : B;
}

} // namespace PelmoraShell
