/*
 * Turns the query tables into catalogue entries that both engines can run. Each add...Queries
 * function hands its Entry list to addAll, which expands the SQL text and passes an
 * ado::StoredQuery to the catalogue. The column lists at the end are shared by the query families,
 * so a change to one reaches every query that uses it.
 */
#include "data/queries/storedqueries.h"
#include "data/queries/querybuilder.h"

namespace PelmoraData {
namespace queries {

namespace {

// A bare placeholder in a select list has no column to take its type from, so the cast supplies
// it. Types not listed here become TEXT; a new numeric type needs its own case.
QString castType(DataType type)
{
    switch (type) {
    case DataType::adInteger:
    case DataType::adSmallInt:
        return QStringLiteral("INTEGER");
    case DataType::adDate:
        // SQLite gives it numeric affinity, which keeps an OLE date as it is.
        return QStringLiteral("TIMESTAMP");
    default:
        return QStringLiteral("TEXT");
    }
}

// The parameter block goes in first because it is itself written in brackets, which the last step
// turns into quotes.
QString expand(const char* text, const std::vector<QueryParam>& params)
{
    QString sql = QString::fromUtf8(text).trimmed();
    if (sql.contains(QLatin1String("{p}")))
        sql.replace(QLatin1String("{p}"), paramBlock(params));
    if (sql.contains(QLatin1String("{p-inline}"))) {
        QString block = paramBlock(params);
        block.replace(QLatin1String("[p] AS ("), QLatin1String("[p] AS NOT MATERIALIZED ("));
        sql.replace(QLatin1String("{p-inline}"), block);
    }
    // No literal of these queries holds a bracket, so every bracket delimits an identifier.
    sql.replace(u'[', u'"').replace(u']', u'"');
    return sql;
}

} // namespace

// Long("NameID") and Text("Tag", 32) give WITH [p] AS (SELECT CAST(? AS INTEGER) AS [NameID],
// CAST(? AS TEXT) AS [Tag]). The list must not be empty, or SELECT would have nothing to select.
QString paramBlock(const std::vector<QueryParam>& params)
{
    QString s = QStringLiteral("WITH [p] AS (SELECT ");
    for (size_t i = 0; i < params.size(); ++i) {
        if (i)
            s += QStringLiteral(", ");
        s += QStringLiteral("CAST(? AS %1) AS [%2]").arg(castType(params[i].type), params[i].name);
    }
    return s + QStringLiteral(")\n");
}

// The texts are copied into QStrings, so the callers' char pointers need to last only until this
// returns.
void addAll(ado::QueryCatalogue& catalogue, std::initializer_list<Entry> entries)
{
    for (const Entry& e : entries) {
        ado::StoredQuery q;
        q.name = QString::fromLatin1(e.name);
        q.params = e.params;
        q.sql = expand(e.sql, e.params);
        if (e.pgSql)
            q.pgSql = expand(e.pgSql, e.params);
        q.columns = e.columns;
        if (e.keyColumn)
            q.keyColumn = QString::fromLatin1(e.keyColumn);
        q.genericPlan = e.genericPlan;
        catalogue.add(std::move(q));
    }
}

std::vector<QueryColumn> eventColumns()
{
    return {LongCol("EvtID"), TextCol("EvtText", 255), LongCol("EvtType"), LongCol("EvtName"),
            DateCol("EvtStart"), DateCol("EvtStop"), LongCol("EvtCluster")};
}

std::vector<QueryColumn> recurColumns()
{
    return {LongCol("RecurEvent"), LongCol("RecurType"), LongCol("RecurInst"), LongCol("RecurIval"),
            LongCol("RecurParm")};
}

std::vector<QueryColumn> groupColumns()
{
    return {LongCol("GroupID"), TextCol("GroupText", 50), LongCol("GroupOwner"), LongCol("GroupPos")};
}

std::vector<QueryColumn> nameColumns()
{
    return {LongCol("NameID"), TextCol("NameText", 255), LongCol("NameOwner"), LongCol("NameColor")};
}

std::vector<QueryColumn> syncColumns(const char* first)
{
    return {LongCol(first), LongCol("SyncState"), TextCol("SyncForeign", 255), TextCol("SyncExtraS", 255),
            LongCol("SyncExtraN")};
}

} // namespace queries

void registerStoredQueries(ado::QueryCatalogue& catalogue)
{
    queries::addEventQueries(catalogue);
    queries::addGroupQueries(catalogue);
    queries::addNameQueries(catalogue);
    queries::addAccountQueries(catalogue);
    queries::addSyncQueries(catalogue);
}

} // namespace PelmoraData
