#pragma once
// The stored-query catalogue: the named statements that stand in for Jet's saved queries and
// SQL Server's stored procedures. A library registers its entries once; a command of type
// stored procedure runs an entry by name with positional parameters that are always bound,
// never spliced into the text. One portable text per query, written with '?' placeholders in
// parameter order; a PostgreSQL variant only where the engines really differ.
#include <QHash>
#include <QString>
#include <cstdint>
#include <deque>
#include <vector>

namespace ado {

// ADO's DataTypeEnum values for the kinds the system uses.
enum class DataType : int {
    adEmpty = 0,
    adSmallInt = 2,  // 16-bit integer
    adInteger = 3,   // 32-bit integer (Long)
    adSingle = 4,
    adDouble = 5,
    adDate = 7,      // OLE automation date
    adBSTR = 8,      // text
    adBoolean = 11,
    adVarWChar = 202 // text with a defined size
};

struct QueryParam {
    QString name;   // for messages only: binding is by position
    DataType type;
    int size = 0;   // text parameters: the defined size
};

struct QueryColumn {
    QString name;
    DataType type;
    int size = 0;   // text columns: the defined size reported by Field.DefinedSize
};

struct StoredQuery {
    QString name;                     // "spEventQueryByGroup"
    std::vector<QueryParam> params;   // in '?' order
    QString sql;                      // portable text (SQLite and PostgreSQL)
    QString pgSql;                    // PostgreSQL text when it differs; empty otherwise
    std::vector<QueryColumn> columns; // declared result columns; empty for statements without rows
    QString keyColumn;                // updatable ("...CreateRS") entries: the AutoNumber column, if any
    // PostgreSQL plans it once and keeps that plan for any parameter values: for a statement
    // whose best plan does not depend on them and whose planning costs more than its run.
    bool genericPlan = false;
};

// The process-wide catalogue. Names compare case-insensitively.
class QueryCatalogue {
public:
    static QueryCatalogue& instance();
    // Adds or replaces an entry.
    void add(StoredQuery query);
    // nullptr when no entry has that name. The pointer stays valid for the life of the process.
    const StoredQuery* find(const QString& name) const;
    std::vector<QString> names() const;
    // Grows with every add(); prepared statements made from an older entry are made again.
    uint64_t revision() const { return m_revision; }

private:
    std::deque<StoredQuery> m_queries;   // a deque keeps entries where they are when it grows
    QHash<QString, qsizetype> m_index;   // case-folded name -> position
    QHash<QString, qsizetype> m_exact;   // name as registered -> position (the usual look-up)
    uint64_t m_revision = 1;
};

} // namespace ado
