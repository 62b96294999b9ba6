#pragma once
// The Jet reader: every user table of a Jet file (.mdb, Jet 3 or Jet 4) read through libmdb into
// a SQLite database. libmdb is a C library reading outside input, so this runs only inside the
// reader program (PelmoraJetReader); the programs reach it through the file provider, which
// starts the reader with limits and turns whatever it does into a clear error (legacy.h).
#include <QString>

namespace ado::jet {

// The file is not a Jet database it can read; why says what is wrong, for a reader.
struct Unreadable {
    QString why;
};
// The snapshot could not be written (full, out of memory): the engine's own text.
struct SnapshotFailed {
    QString why;
};

// Reads the Jet file open on fd (read-only, a regular file) into a new SQLite database at
// snapshot (a path the engine opens).
void importJet(int fd, const QString& snapshot);

} // namespace ado::jet
