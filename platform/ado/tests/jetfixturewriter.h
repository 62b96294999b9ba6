#pragma once
// JetFixtureWriter: writes small Jet 3 and Jet 4 database files (.mdb) from a description in
// code, for the tests that read databases of earlier releases. It writes what a reader needs and
// nothing more: the header page, the page of usage maps, the catalog, one definition page per
// table (no indexes, no relations), data pages and long-value pages. It is test code, not a
// claim that Access could open its files.
//
// Values are Variants: Null, Boolean (Yes/No), Integer or Long (Byte, Integer, Long), Double,
// Date (the OLE value is written as it stands) and String (Text, Memo). Anything the writer
// cannot write (a Null Yes/No, a value of the wrong kind, a row too long for a page, a memo
// longer than a long-value page, a Jet 3 text outside code page 1252) throws
// std::invalid_argument naming the table and column.
#include "platform/com/variant.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace jetfixture {

enum class JetVersion { Jet3, Jet4 };

enum class ColumnType { YesNo, Byte, Integer, Long, Double, DateTime, Text, Memo };

struct Column {
    QString name;
    ColumnType type = ColumnType::Long;
    int size = 0; // Text(n): the most characters
};

struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<std::vector<com::Variant>> rows;
};

struct Database {
    JetVersion version = JetVersion::Jet4;
    std::vector<Table> tables;
    // Jet 4 text of characters below 256 is written in the compressed form unless this is false.
    bool compressText = true;
    // Memos whose stored bytes are at most this long are kept in the row; longer ones go to a
    // long-value page.
    int inlineMemoBytes = 64;
};

// The bytes of the database file.
QByteArray jetFileBytes(const Database& db);
// Writes them to path (replacing a file there); throws std::runtime_error when it cannot.
void writeJetFile(const QString& path, const Database& db);

// Pages of each kind, for tests that look at the layout (how many data pages a table took).
int pageSize(JetVersion version);

} // namespace jetfixture
