#pragma once
// What every whole-program test does to a machine: the first command of a fresh machine, and on
// the server engine a new database of the test cluster behind the shared folder's data link.
#include "platform/ado/ado.h"
#include "platform/ado/tests/testserver.h"

#include <QString>

namespace endtoend {

// A value of a libpq connection text ("host=... user=..."), empty when it names none.
using pelmoratest::connInfoValue;
// A connection to a database of the test cluster, as its administrator.
ado::ConnectionPtr openServer(const QString& database);

// The first command of a fresh machine (PelmoraConfig --apply --first-start), with its state
// folder given; fails the test unless it made the private installation's database.
void runFirstCommand(const QString& bin, const QString& stateHome, const QString& sharedFolder);
// Makes the empty server database `name`, writes the shared folder's data link to it and sets the
// machine's BackupFolder to `dumps` (the daily backup of a server database needs it).
void makeServerDatabase(const QString& name, const QString& sharedFolder, const QString& dumps);
// Drops the server database `name`; errors are ignored (the test is ending).
void dropServerDatabase(const QString& name);

} // namespace endtoend
