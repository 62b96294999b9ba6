#pragma once
// StgMSSQL: the storage provider of the server engine ("PelmoraData.StgMSSQL"), for a database on
// a PostgreSQL server. The database's name is the "Initial Catalog" of the Database's connection.
// Commands about the database run on a second connection of the provider's own, to the server's
// maintenance database "postgres", so that they act from outside the database.
//
// Dump devices are files: a device Name is the file Name + ".bak" in the backup folder, a machine
// setting (kSettingBackupFolder). The dumps are written where that folder is, by the client that
// asks for them, with PostgreSQL's own pg_dump and pg_restore; the login reaches those programs
// through their environment (a password, when the connection has one, as PGPASSWORD), never
// through their command line. A device name with a path separator or ".." is refused, and there
// is no common file that devices fall back on.
//
// Exclusive use sets the database's connection limit to 1 and ends every other session on it,
// never the caller's own (the Database's connection): the caller keeps working, and after its
// connection closed on the idle ticks it is the one that connects again. Taking it needs the
// database's owner with the right to end other sessions (pg_signal_backend); superusers are not
// held by a connection limit. Restore takes exclusive use first.
//
// Failures of Exclusive let, Backup and Restore are raised with their number and source kept and,
// in parentheses at the end of the text, the Database's connection string without any password.
#include "interfaces/ITravinStorage.h"
#include "platform/ado/ado.h"
#include "platform/win32/process.h"

#include <QString>
#include <functional>
#include <memory>

namespace Velkor {
class Database;
}

namespace PelmoraData {

inline const QString kStgMSSQLProgId = QStringLiteral("PelmoraData.StgMSSQL");
inline const QString kStgMSSQLClsid = QStringLiteral("{04F084BD-48AF-4C39-A51A-5AF7B111362D}");
inline const QString kIID__StgMSSQL = QStringLiteral("{A9256C8B-BD2D-4080-A736-07117B190EE6}");

// The machine setting (default key) naming the folder of the dump devices' files.
inline const QString kSettingBackupFolder = QStringLiteral("BackupFolder");
// The extension of a dump device's file.
inline const QString kDeviceExtension = QStringLiteral(".bak");

class __attribute__((visibility("default"))) StgMSSQL : public TravinLib::ITravinStorage {
public:
    using ProcessRunner = std::function<win32::ProcessResult(const win32::ProcessOptions&)>;

    StgMSSQL();
    // Releases exclusive use first when it is held and a Database is set; never raises.
    ~StgMSSQL() override;

    std::shared_ptr<Velkor::Database> Database() const override { return m_database; }
    void setDatabase(std::shared_ptr<Velkor::Database> NewCnx) override { m_database = std::move(NewCnx); }
    // The "Initial Catalog" of the Database's connection.
    QString Name() const override;
    // Renames nothing.
    void setName(const QString& NewName) override;
    bool Exclusive() const override { return m_exclusive; }
    void setExclusive(bool NewExclusive) override;
    // Removes nothing; false.
    bool Delete() override;
    // Makes sure the device exists (VerifyDevice), then dumps the database onto it, replacing what
    // it held only when the dump succeeded; true.
    bool Backup(const QString& BackupName) override;
    // Takes exclusive use, restores the database from the device, and returns to the exclusive
    // state it had before; true. The Database's idle connection is closed after it, so its next
    // unit of work prepares its statements on the restored objects.
    bool Restore(const QString& BackupName) override;

    // True when the device Name exists (its file, in any letter case); otherwise creates it (an
    // empty file only its owner may read) and returns false. Never raises: a refused name or a
    // missing backup folder gives false, creates nothing, and is logged.
    bool VerifyDevice(const QString& Name);
    // The local computer's name, at most 32 characters.
    QString LocalHost() const;

    // Test seam: runs pg_dump and pg_restore.
    void setProcessRunner(ProcessRunner runner);

private:
    std::shared_ptr<Velkor::Database> requireDatabase() const;
    ado::ConnectionPtr openServer() const;
    [[noreturn]] void raiseAgain(const com::ComError& e) const;
    // The device's file: the existing one in any letter case, else the name it gets. Raises for a
    // refused name or a missing backup folder.
    QString deviceFile(const QString& Name, bool& exists) const;
    // Sets the connection limit and ends the other sessions; returns when they are gone.
    void takeExclusive(ado::Connection& server, int limit);
    void setConnectionLimit(ado::Connection& server, int limit);
    int32_t ownBackend() const;
    void runTool(const QString& program, const QStringList& arguments);

    std::shared_ptr<Velkor::Database> m_database;
    bool m_exclusive = false;
    ProcessRunner m_run;
};

// The folder of PostgreSQL's programs: the newest /usr/lib/postgresql/<version>/bin that has
// pg_dump (a client must not be older than the server), else empty (the programs on PATH).
QString PostgresProgramFolder();

} // namespace PelmoraData
