#pragma once
// Private to PelmoraQueries: the small vocabulary the query tables are written in.
#include "platform/ado/catalogue.h"

#include <initializer_list>

namespace PelmoraData::queries {

using ado::DataType;
using ado::QueryColumn;
using ado::QueryParam;

inline QueryParam Long(const char* name) { return {QString::fromLatin1(name), DataType::adInteger, 0}; }
inline QueryParam Text(const char* name, int size) { return {QString::fromLatin1(name), DataType::adVarWChar, size}; }
inline QueryParam Date(const char* name) { return {QString::fromLatin1(name), DataType::adDate, 0}; }

inline QueryColumn LongCol(const char* name) { return {QString::fromLatin1(name), DataType::adInteger, 0}; }
inline QueryColumn TextCol(const char* name, int size) { return {QString::fromLatin1(name), DataType::adVarWChar, size}; }
inline QueryColumn MemoCol(const char* name) { return {QString::fromLatin1(name), DataType::adBSTR, 0}; }
inline QueryColumn DateCol(const char* name) { return {QString::fromLatin1(name), DataType::adDate, 0}; }

struct Entry {
    const char* name;
    std::vector<QueryParam> params;
    // Identifiers are written in brackets, as Jet writes them; they become quoted identifiers.
    // "{p}" stands for the parameter block (see paramBlock); "{p-inline}" for the same block
    // that PostgreSQL folds into the statement (NOT MATERIALIZED), so that a null parameter
    // prunes a branch at planning.
    const char* sql;
    std::vector<QueryColumn> columns = {};
    const char* pgSql = nullptr;
    const char* keyColumn = nullptr;
    bool genericPlan = false; // see ado::StoredQuery
};

// Registers a family's entries.
void addAll(ado::QueryCatalogue& catalogue, std::initializer_list<Entry> entries);

// "WITH [p] AS (SELECT CAST(? AS INTEGER) AS [Name], ...)": binds every parameter once, in
// order, so that a statement can use them in any order, more than once or not at all.
QString paramBlock(const std::vector<QueryParam>& params);

// The column lists that several queries share.
std::vector<QueryColumn> eventColumns();    // all of T_Events
std::vector<QueryColumn> recurColumns();    // all of T_Recurring
std::vector<QueryColumn> groupColumns();    // all of T_Groups
std::vector<QueryColumn> nameColumns();     // all of T_Names
std::vector<QueryColumn> syncColumns(const char* first); // a synchronisation table

void addEventQueries(ado::QueryCatalogue& catalogue);
void addGroupQueries(ado::QueryCatalogue& catalogue);
void addNameQueries(ado::QueryCatalogue& catalogue);
void addAccountQueries(ado::QueryCatalogue& catalogue);
void addSyncQueries(ado::QueryCatalogue& catalogue);

} // namespace PelmoraData::queries
