#pragma once
// modConfig: what every part of the configuration tool shares. StartUp begins a run (the log
// file, the one installation-settings object Config, the shared folder the machine settings
// name); RaiseAppError and ShowError are the tool's error routines; EndProgram is its one way out.
//
// Handlers of the tool's windows run their bodies through Guarded, which hands a failure to
// ShowError with the handler's style, so no failure crosses the Qt event loop.
#include "interfaces/IResources.h"
#include "platform/com/comerror.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace PelmoraConfig {

class clsConfig;

// The tool's title: default source of its errors and title of its question boxes.
inline const QString kAppTitle = QStringLiteral("Config");
// The resume entry: a value of this name, below this key of the machine store, holds the tool's
// path while a run is to follow; a new run deletes it at its start.
inline const QString kRunOnceKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
inline const QString kRunOnceName = QStringLiteral("PelmoraConfig");
// The main program, started from the tool's folder when a run completed the installation.
inline const QString kMainProgram = QStringLiteral("Pelmora");

// What the exit service of tests throws in place of ending the process; Guarded lets it pass.
struct ProgramEnded {
    int status = 0;
};

// The run's installation settings (none before StartUp and after EndProgram).
std::shared_ptr<clsConfig> Config();
// The tool's texts: those Config took from the data layer, else the built-in table.
TravinLib::IResourcesPtr Texts();
void SetTexts(TravinLib::IResourcesPtr texts);
// The text number ID of the tool's texts; "" when there is none.
QString AppText(int32_t ID);
// The machine setting SharedFolder as StartUp read it.
QString MachineSharedFolder();

// Starts the run: the log, the resume entry removed, Config, the machine's shared folder.
// Traps nothing: a damaged machine settings file raises the store's error naming the file.
void StartUp();

// Raises 0x80040000 + Number; an empty Source becomes "Config", an empty Description the text
// Number.
[[noreturn]] void RaiseAppError(int32_t Number, const QString& Source = QString(),
                                const QString& Description = QString());

// Shows Error (number 0: nothing) in a box of Style's icon (Style And 112). A critical one
// (16) has OK and Cancel, and Cancel ends the tool through EndProgram.
void ShowError(int32_t Style, const com::ComError& Error);

// Runs a handler's body; a failure goes to ShowError(Style). True when the body ended well.
bool Guarded(int32_t Style, const std::function<void()>& body);

// Ends the tool: unloads its windows; with State "Boot" writes the resume entry and starts a new
// run; otherwise, when the conversion finished in this run (Progress 4), says so (2320) and
// starts the main program. Then releases Config and ends the process through services().exit.
[[noreturn]] void EndProgram(int Status = 0);

// Appends an information entry to config.log: time, "Information", Text. Never raises. Callers
// pass connection strings through ado::sanitizeConnectionString first.
void LogInfo(const QString& Text);
// The log file: services().logFile, else config.log in $XDG_STATE_HOME/pelmora (default
// ~/.local/state/pelmora).
QString LogFilePath();

// Sets the run's Config, for StartUp and tests; nullptr releases it.
void SetConfig(std::shared_ptr<clsConfig> config);

} // namespace PelmoraConfig
