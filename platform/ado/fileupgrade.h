#pragma once
// Statements that bring a file made by an earlier build up to the schema the stored queries
// expect. The file engine runs those whose probe returns no row at every writable open, each
// once, in one transaction; a file that cannot be changed (busy, read-only media) keeps working
// as it is, so the queries must give the same rows without what an upgrade adds.
#include <QString>
#include <vector>

namespace ado {

struct FileUpgrade {
    QString name;       // for the log
    QString probe;      // a row when the file needs nothing from this upgrade
    QString statements; // one or more statements
};

// Adds or replaces (by name) an upgrade for the whole process.
void addFileUpgrade(FileUpgrade upgrade);
std::vector<FileUpgrade> fileUpgrades();

} // namespace ado
