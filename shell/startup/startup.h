#pragma once
// Start-up and shutdown of the main program: Main (the whole start-up order), Init, CheckDatabase,
// ActivatePrevInstance, the AppStop sequence that start-up installs as the core's AppStop handler,
// and EndProgram. The windows that start-up shows (splash, setup, first use, message, main window)
// come from their own families through StartupSteps; tests replace those steps, the random source
// and the end of the program.
//
// Where start-up differs from the old program on purpose: from the login on, a failure first runs
// the logout and the closing entry of AppStop (without unloading any window, so that a half-loaded
// main window saves nothing), so that the account's stored session ends with the program.
#include "interfaces/FontObject.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace PelmoraShell {

// The steps of start-up that open or close windows, and what tests inject. Every step left empty
// does nothing, except those marked: they are needed to get past their point.
struct StartupSteps {
    std::function<void()> showSplash;                       // frmSplash.Execute
    std::function<void()> unloadSplash;
    std::function<void(const QString& folder)> checkPatch;  // CheckPatch
    std::function<bool(int32_t tag)> setup;                 // frmSetup.Execute; needed when the database fails
    std::function<bool()> login;                            // Login; needed
    std::function<void(bool enabled)> setTrayEnabled;       // SetTrayEnabled
    std::function<void()> loadMainWindow;                   // loads frmMain into State().MainWindow; needed
    std::function<void(bool active)> showMainWindow;        // ShowMainWindow; needed
    std::function<void(const QString& text)> inform;        // frmMessage.Inform(text, Modal False)
    std::function<void()> unloadMessage;
    std::function<void()> autoClean;                        // clsAutoClean.Clean (default: the real one)
    std::function<void(const com::Variant& cmd)> runStartCommand; // Executor.Dialog(cmd, False); needed for Start
    std::function<void()> unloadAllWindows;                 // every window in Forms (default: all top-level widgets)
    std::function<void()> raiseActiveWindow;                // an "activate" request (default: the active modal window, else the main window)
    std::function<float()> random;                          // r, 0 <= r < 1 (default: clock-seeded, 24 bits)
    std::function<void(int status)> endProgram;             // default: leave the event loop with Status
};

// The program's steps (filled by the families' registrations and by tests).
StartupSteps& Steps();
// The steps of the program's own windows, as the executable installs them.
StartupSteps ProgramSteps();

class ScopedStartupSteps {
public:
    explicit ScopedStartupSteps(StartupSteps steps);
    ~ScopedStartupSteps();
    ScopedStartupSteps(const ScopedStartupSteps&) = delete;
    ScopedStartupSteps& operator=(const ScopedStartupSteps&) = delete;

private:
    StartupSteps m_saved;
};

// Runs the start-up order; returns when the program runs on its windows or has ended (then
// ProgramEnded() is true).
void Main();
// Steps 4 to 14 of the start-up order; false when the program is ending.
bool Init();
// Offers a patch, reads Pelmora.udl of the folder, attaches it to Root and proves it with a test
// transaction. Never raises.
bool CheckDatabase(const QString& Folder);
// Asks an earlier instance of this installation to come forward; true when one did (this one
// then ends with status 0).
bool ActivatePrevInstance();
// The AppStop sequence: logout, the closing entry, every window unloaded, EndProgram.
void AppStopSequence(bool Failed);
// Ends the program with Status (once; later calls do nothing).
void EndProgram(int Status);

// SIGTERM and SIGHUP (a logout, a shutdown) end the program by AppStop, its normal way out: the
// settings are saved and the login ended, as when the user quits.
void EndOnTerminationSignals();
bool ProgramEnded();
int ProgramStatus();
// Resets the end state (tests).
void ResetProgramEnd();

// The pieces of start-up that are pure.
int32_t SessionTagFrom(float r);
int32_t LoggingFrom(const com::Variant& value);
// "Verdana" at the point size given, none when the size is unknown (0 or less).
TravinLib::FontObjectPtr MessageFontFor(double menuPointSize);
// A fraction 0 <= r < 1 of 24 bits from a generator seeded by the clock.
float ClockSeededRandom();

} // namespace PelmoraShell
