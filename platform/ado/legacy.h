#pragma once
// Databases of earlier releases: Jet files (.mdb, Jet 3 and Jet 4) behind the file provider.
//
// When the "Data Source" of a file connection is a Jet file ("Standard Jet DB" at bytes 4 to 19),
// Open reads every user table once, through mdbtools' libmdb, into a private SQLite snapshot in a
// folder only this user can enter, and the connection then runs read-only on that snapshot with
// the file engine: SQL text, record sets, commands and the stored-query catalogue work as on the
// current database. Text columns compare without regard to case (COLLATE NOCASE_U), as Jet does;
// Null and "" stay apart; dates keep the file's OLE value. Any write (an updatable record set, a
// changing statement) raises 3251 naming the file. Snapshots are kept for the process: opening
// the same unchanged file again (same path, size, time and file) reuses one; a changed file is
// read anew. They are removed when the process ends.
//
// An Access 2007 or later file ("Standard ACE DB") and a damaged Jet file raise an error (26)
// naming the file. A Jet database password does not guard the data pages, and libmdb reads
// without it; files whose pages are encrypted (a database key) are read as libmdb decrypts them.
#include <QString>

namespace ado {

// True when the file exists and carries the Jet signature.
bool isLegacyJetFile(const QString& path);

// The folder that holds this process's snapshots (empty until the first one is made).
QString legacySnapshotFolder();
// How many files this process has read into snapshots so far.
int legacySnapshotImports();

} // namespace ado
