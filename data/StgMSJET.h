#pragma once
// StgMSJET: the storage provider of the file engine ("PelmoraData.StgMSJET"), for a database held
// in one SQLCipher file (the "Data Source" of the Database's connection). Renaming, backing up and
// restoring are compactions: a compacted copy of a database into a new file, keyed with the same
// key.
//
// Other clients may hold the file open, and this platform lets a file be renamed or unlinked
// under them (they would go on writing into a file that no longer has its name). So the live
// database never moves: Backup writes a compacted copy of it under an exclusive lock, and Restore
// replaces its contents through the engine's online backup under the same kind of lock. A client
// with a unit of work open holds the database: Backup and Restore then return false and nothing
// changes. The exclusive flag is only kept; it has no effect on the file.
//
// A Jet file of an earlier release (platform/ado/legacy.h) is only read here: nothing can write
// that format, so Name let renames the file as it is (no compaction), and Backup and Restore
// raise 75 naming it.
#include "interfaces/ITravinStorage.h"

#include <QString>
#include <functional>
#include <memory>

namespace PelmoraData {
class FileLock;
}

namespace win32 {
class FolderHandle;
}

namespace Velkor {
class Database;
}

namespace PelmoraData {

inline const QString kStgMSJETProgId = QStringLiteral("PelmoraData.StgMSJET");
inline const QString kStgMSJETClsid = QStringLiteral("{54276ACC-4E21-4E16-8AE4-4A2C564B4BC8}");
inline const QString kIID__StgMSJET = QStringLiteral("{D32C17A8-9B8A-4BD5-918B-C5B013A1A132}");

// The file database's extension, which Name let adds.
inline const QString kJetExtension = QStringLiteral("mdb");

class __attribute__((visibility("default"))) StgMSJET : public TravinLib::ITravinStorage {
public:
    // Writes a compacted copy of source into the new file dest with the key; false when another
    // client holds source; raises on any other failure (dest then does not exist).
    using Compactor = std::function<bool(const QString& source, const QString& dest, const QString& key)>;

    // How long the provider waits for another client's unit of work to end.
    static constexpr int kBusyTimeoutMs = 2000;

    StgMSJET();
    ~StgMSJET() override;

    std::shared_ptr<Velkor::Database> Database() const override { return m_database; }
    void setDatabase(std::shared_ptr<Velkor::Database> NewCnx) override { m_database = std::move(NewCnx); }
    // The database file's name with its extension, without its folder.
    QString Name() const override;
    // Compacts the database into the file NewName (".mdb" added unless the extension is exactly
    // "mdb"; in the database's folder when it has none), switches the connection to it and
    // deletes the old file. A file of the new name raises 58 naming it and nothing changes.
    void setName(const QString& NewName) override;
    bool Exclusive() const override { return m_exclusive; }
    void setExclusive(bool NewExclusive) override { m_exclusive = NewExclusive; }
    // Removes nothing: true when the database file does not exist.
    bool Delete() override;
    // A compacted copy of the database into BackupName ("" gives "yymmdd.hhnnss." followed by the
    // database's file name), replacing an earlier file of that name only on success.
    bool Backup(const QString& BackupName) override;
    // Replaces the database's contents by the backup's, after writing the contents it had into
    // "yymmdd.hhnnss.restored." followed by the database's file name beside it.
    bool Restore(const QString& BackupName) override;

    // Test seam: the compaction (the time-stamped names follow common::currentClock()).
    void setCompactor(Compactor compactor);

private:
    QString databaseFile() const;
    QString databaseKey() const;
    QString inDatabaseFolder(const QString& name) const;
    QString timeStamp() const;
    // The move step and the copy step, each with its log line.
    bool moveFile(const QString& destination, const QString& source);
    bool copyFile(const QString& destination, const QString& source, const QString& shownAs = QString());
    // Raises 75 for a database of an earlier release, which cannot be backed up or restored.
    void refuseLegacy(const QString& database) const;

    std::shared_ptr<Velkor::Database> m_database;
    bool m_exclusive = false;
    Compactor m_compactor;
};

// The folder of a database path, the text up to its last '/' or '\' (empty when it has none).
QString FolderOf(const QString& path);
// The file name of a database path, the text after its last '/' or '\'.
QString FileNameOf(const QString& path);
// True for a path in Windows form: a drive ("X:\...", "X:/...") or a network path ("\\server\...").
bool IsWindowsPath(const QString& path);
// An old installation's data link names its database in Windows form; on this platform that is
// the file of the same name in the shared folder. Returns that file when dataSource is in
// Windows form and the file exists there, and an empty text otherwise.
QString SharedFolderFile(const QString& dataSource, const QString& sharedFolder);

// A file written beside its final name ("<final>.part<8 hex digits>") and renamed into place
// once whole, so that a process killed half way never leaves a partial file under a name anyone
// reads. A lock file ("<copy>.lock") is held while the copy exists (an open file description
// lock, which the system drops when its process ends however it ends), so that
// RemoveLeftoverCopies tells an abandoned copy from one being written. The folder may be shared
// with other logins: every file is reached by name relative to the folder, never through a link.
// A folder where nothing can be made raises 75 naming it at once.
class __attribute__((visibility("default"))) CopyBeside {
public:
    explicit CopyBeside(const QString& finalPath);
    // Removes the copy (and the engine's journals of it) unless it was put in place.
    ~CopyBeside();
    CopyBeside(const CopyBeside&) = delete;
    CopyBeside& operator=(const CopyBeside&) = delete;

    // The copy's name, for a writer that makes the file itself (never through a link: the
    // engine's files are opened so).
    const QString& path() const { return m_path; }
    // Makes the copy new and exclusively (a file planted under its name goes first) and returns
    // "/proc/self/fd/N", which reaches that very file whatever happens to its name; a database
    // is written there without a journal beside it. Raises 75 naming the copy when it cannot be
    // made.
    QString create();
    // Renames the copy to the final name in one step: replacing a file of that name when
    // replace, else false when one exists. False too when the name no longer holds the file
    // create() made.
    bool putInPlace(bool replace);

private:
    QString m_final;
    QString m_path;
    QString m_name;
    std::shared_ptr<const win32::FolderHandle> m_dir;
    std::unique_ptr<FileLock> m_lock;
    int m_fd = -1;
    bool m_placed = false;
};

// Removes the copies in folder whose writer is gone (a process that ended half way): the copy,
// its journals and its lock file. A copy whose writer still runs stays.
void RemoveLeftoverCopies(const QString& folder);

// The switch of a shared folder from its database to a converted one, kept in the journal
// "Pelmora.switch" beside the data link while it runs, so that a run killed half way is completed
// by the next start of the configuration tool or of the program. The journal is written only
// once the new database is complete. Every file of a switch lies directly inside the shared
// folder, the link is the folder's own data link, and the journal records them by name.
struct DatabaseSwitch {
    QString source;      // the current database file; empty when it is not a file
    bool legacy = false; // the source is a database of an earlier release: moved, never copied
    QString old;         // where the source is set aside ("Old.Pelmora.<stamp>.mdb")
    QString converted;   // the converted database file; empty for a server database
    QString final;       // the converted file's final name (Pelmora.mdb)
    QString link;        // the data link
    QString connection;  // what the link names afterwards (no password)
};

// The journal's file in a shared folder.
QString SwitchJournalPath(const QString& sharedFolder);
// Writes the journal (whole, in one step), then runs the switch. When it fails before the
// source is set aside, the switch is rolled back (the converted file and the journal removed,
// the source still in use) before the error passes on. A switch with a file outside the link's
// folder, or a file there that is a link, raises 75 before anything changes.
void RunDatabaseSwitch(const DatabaseSwitch& Switch);
// Completes a switch that a killed run left in sharedFolder, or rolls it back when its source
// was not set aside yet (clients may have written to it since), and removes abandoned copies
// there. True when a switch was completed; nothing happens while another process holds the
// switch.
// Raises when a pending switch cannot be completed now (the journal stays for a later run).
// The journal may have been put there by another login: one that is not a regular file of at
// most 64 KiB, is not whole, or names anything but regular (or missing) files directly inside
// the folder and its own data link is refused: nothing it names is touched, it is set aside as
// "Pelmora.switch.refused-<stamp>", the copies are cleaned all the same, and then 75 is raised
// naming it (once: the next start no longer finds it).
bool FinishPendingSwitch(const QString& sharedFolder);
// Held by the configuration tool while it converts into a shared folder: a process that starts
// meanwhile leaves the folder's copies and journal alone.
class __attribute__((visibility("default"))) SwitchLock {
public:
    explicit SwitchLock(const QString& sharedFolder);
    ~SwitchLock();
    bool locked() const;

private:
    std::unique_ptr<FileLock> m_lock;
};

} // namespace PelmoraData
