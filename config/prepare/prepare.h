#pragma once
// The first start on a machine without an installation: when the machine settings resolve to the
// private file ($XDG_CONFIG_HOME/pelmora/machine.ini) and that file names no shared folder that
// holds Pelmora.udl, this sets up a private installation, under a lock file, in this order:
//   1. the config folder (0700) and the shared folder $XDG_DATA_HOME/pelmora/shared (0700);
//   2. a 256-bit random key, hex, as DatabasePassword in the settings file (0600);
//   3. Pelmora.mdb in the shared folder, made from the empty-database template with that key;
//   4. Pelmora.udl for the file provider, without any password;
//   5. SharedFolder, last, so that an interrupted run is completed next time with the same key.
// A Pelmora.mdb left over that does not open with the key is renamed aside with a time stamp,
// never deleted. The key is kept only in the settings file: it is never logged, shown, written
// into the data link or passed on a command line.
// An explicit ($PELMORA_MACHINE_SETTINGS elsewhere) or system installation is left alone.
#include <QString>

namespace prepare {

struct Paths {
    QString settings;      // the resolved machine settings file
    QString privateFile;   // the private installation's settings file
    QString sharedFolder;  // where a new private installation keeps its database
    QString templateFile;  // the empty-database template
    // From the environment; the template is looked for in TemplateFolder.
    static Paths fromEnvironment(const QString& templateFolder);
};

struct Result {
    enum Kind { NothingToDo, Prepared, Failed } kind = NothingToDo;
    QString message; // for the user; never holds the key
};

Result run(const Paths& paths);

} // namespace prepare
