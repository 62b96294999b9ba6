#pragma once
// PelmoraConfig --apply: what OK of the configuration window does with its defaults (the upgrade
// box cleared), without a window, so that a fresh machine gets a working installation from the
// command line.
//
// 1. Private-installation defaults, only when the machine settings resolve to the private file
//    ($XDG_CONFIG_HOME/pelmora/machine.ini) and that file names no shared folder holding
//    Pelmora.udl, under a lock file: the config folder and the shared folder
//    $XDG_DATA_HOME/pelmora/shared (0700), the settings file (0600), a 256-bit random key as
//    DatabasePassword, Share = 0 when the file has no Share, a leftover Pelmora.mdb that the key
//    does not open renamed aside with a time stamp (never deleted), SharedFolder last, so that
//    an interrupted run is completed next time with the same key. The key stays in the settings
//    file: it is never logged, printed, written into the data link or passed on a command line.
//    A data link whose database has gone is not a fresh machine: the main program's setup
//    window deals with it, nothing replaces it quietly by an empty database.
// 2. The loading steps of the window: StartUp, Config.SharedFolder (which makes the database from
//    the template and the data link when there is none), State "Done", Restart, Valid.
// 3. When step 2 made the database from the template, there is nothing to carry over: status 0.
//    Otherwise the OK pass: Convert("") into a new file database, then EndProgram, whose
//    completion text is printed and which starts no program.
// Information and the converter's actions go to Info, errors to Error; an error ends the run
// with status 1.
#include <QString>
#include <functional>
#include <memory>

namespace PelmoraConvert {
class _Convert;
}

namespace PelmoraConfig {

// Where a private installation lives.
struct PrivatePaths {
    QString settings;     // the resolved machine settings file
    QString privateFile;  // the private installation's settings file
    QString sharedFolder; // the shared folder a new private installation gets
    static PrivatePaths fromEnvironment();
};

// Whether the private-installation defaults are due (see above). A damaged settings file raises
// the store's error naming it.
bool NeedsPrivateDefaults(const PrivatePaths& Paths);
// Writes the defaults. Failures raise with a message that names the file and never the key.
void WritePrivateDefaults(const PrivatePaths& Paths);

struct ApplyOptions {
    // Only a machine that needs the private-installation defaults is configured; any other
    // ends at once with status 0 (the start script's run before every start).
    bool firstStartOnly = false;
    // A pending conversion or upgrade of the shared profile that must be confirmed (one naming a
    // place outside the shared folder, or one no run of this tool here wrote) is carried out;
    // without it the run refuses with an error naming the line.
    bool yes = false;
    std::function<void(const QString&)> info;
    std::function<void(const QString&)> error;
    // Makes the converter; empty: "PelmoraConvert.Convert" through the class registry.
    std::function<std::shared_ptr<PelmoraConvert::_Convert>()> createConverter;
};

// Runs the apply step. Returns the status when the run ends without EndProgram (0, or 1 after
// an error); a conversion ends through EndProgram with status 0, or 1 when a critical box was
// printed on the way.
int ApplyWithDefaults(const ApplyOptions& Options);

} // namespace PelmoraConfig
