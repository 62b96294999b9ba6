#pragma once
// What another user of the office can put into the shared folder: each planted file is one row
// of the hostile table (hostile_test.cpp), planted as the colleague, never as root.
#include "tests/office/office.h"

#include <QString>
#include <functional>
#include <ostream>
#include <vector>

namespace pelmora::office {

struct Planted {
    const char* name;   // the row's name (a test name: letters, digits and _)
    const char* file;   // the name in the shared folder a refusal must name (empty: none asked)
    // Plants it, as the colleague (runs inside Office::as: system calls only).
    std::function<bool(const Office&)> plant;
    bool racer = false; // the colleague also races the copies (office_racer) while the step runs
    // The colleague also feeds zeros, without end, into the FIFO of this name (planted by plant)
    // while the step runs: an endless file.
    const char* feed = nullptr;
};

// Every planted file of the table.
const std::vector<Planted>& plantedFiles();
// For the table's failure messages.
inline void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

// ---- planters: each runs as the colleague inside Office::as ----
// A journal of a database switch with the given lines (written as the colleague, 0666).
bool plantJournal(const Office& o, const QString& text);
// A symbolic link at name in the shared folder, pointing at target (removing what was there).
bool plantLink(const Office& o, const QString& name, const QString& target);
bool plantFifo(const Office& o, const QString& name);
// A sparse file of the given size.
bool plantSparse(const Office& o, const QString& name, qint64 size);
// A regular file of the colleague's (0666) at path.
bool plantFile(const QString& path, const QByteArray& content);

// The connection line of the folder's own data link (Pelmora.udl), as a journal names it.
QString folderConnection(const Office& o);

} // namespace pelmora::office
