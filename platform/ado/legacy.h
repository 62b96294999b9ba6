#pragma once
// Databases of earlier releases: Jet files (.mdb, Jet 3 and Jet 4) behind the file provider.
//
// When the "Data Source" of a file connection is a Jet file ("Standard Jet DB" at bytes 4 to 19),
// Open has every user table read once, through mdbtools' libmdb, into a private SQLite snapshot,
// and the connection then runs read-only on that snapshot with the file engine: SQL text, record
// sets, commands and the stored-query catalogue work as on the current database. Text columns
// compare without regard to case (COLLATE NOCASE_U), as Jet does; Null and "" stay apart; dates
// keep the file's OLE value. Any write (an updatable record set, a changing statement) raises
// 3251 naming the file.
//
// libmdb reads outside input, so it runs in a reader program of its own (PelmoraJetReader,
// found beside the programs like the plug-ins) with a limit on time and on memory and snapshot size
// (legacyReaderLimits). The snapshot is a memory file of this
// process: it is never on a disk and goes with the process however that ends. Snapshots are kept
// for the process: opening the same unchanged file again (same path, size, time and file) reuses
// one; a changed file is read anew. A refusal is kept the same way: an unchanged damaged file is
// not read again.
//
// An Access 2007 or later file ("Standard ACE DB"), a damaged Jet file, and a reader that
// crashes, runs out of time or memory, raise an error (26) naming the file. A Jet database
// password does not guard the data pages, and libmdb reads without it; files whose pages are
// encrypted (a database key) are read as libmdb decrypts them.
#include <QString>

#include <functional>

namespace ado {

// True when the file exists and carries the Jet signature.
bool isLegacyJetFile(const QString& path);

// How many times this process has started the reader (each read of a new or changed file).
int legacySnapshotImports();

// The reader's limits: wall and processor time, and its address space and snapshot size.
struct LegacyReaderLimits {
    int seconds = 120;
    long long memoryBytes = 2048ll << 20;
};
// The limits the next reads run under (tests lower them to reach each limit quickly).
LegacyReaderLimits& legacyReaderLimits();

// While the reader runs, the waiting thread calls this about every 50 ms instead of only waiting:
// the program keeps its windows painted there. A false return gives the read up (the program is
// ending): the reader is stopped at once and the open raises 26 naming the file; the file is not
// taken as refused, it is read again at the next open. Returns the call installed before.
using LegacyReaderWait = std::function<bool()>;
LegacyReaderWait setLegacyReaderWait(LegacyReaderWait wait);

} // namespace ado
