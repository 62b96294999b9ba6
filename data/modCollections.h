#pragma once
// What the collections (Groups, Types, Names ...) share: the Root they were made with, running
// a stored query through it with typed positional parameters, adding an empty row for a new
// item, reading the usual field kinds, and the two forms of an enumeration. The event form
// hands each row to the collection, which raises its OnAdd and fills the session's owner map;
// the array form returns the keys of the rows as an array of variants indexed from 0, or the
// empty string when no row qualifies, so that callers can test whether they got an array.
// Neither form raises OnClear: the collection does that first.
#include "platform/ado/ado.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace PelmoraData {

class Root;

// The Root a collection was made with; 91 (object not set) when it has none yet.
Root& RootOf(const std::shared_ptr<Root>& root);

// One positional parameter of a stored query.
struct QueryArg {
    QueryArg(int32_t v) : value(v), type(ado::DataType::adInteger) {}
    // Text, bound with the text's length as its size (1 for an empty text).
    QueryArg(const QString& v) : value(v), type(ado::DataType::adVarWChar) {}
    // The session's account (Root::UserParameter).
    static QueryArg account() { return QueryArg(); }

    com::Variant value;
    ado::DataType type = ado::DataType::adEmpty;
    bool isAccount = false;

private:
    QueryArg() : isAccount(true) {}
};

// A command on the stored query Name with the arguments appended in order; nothing runs yet.
ado::CommandPtr StoredCommand(Root& root, const QString& Name, std::initializer_list<QueryArg> args);
// Runs an action query and returns the number of rows it touched.
int32_t RunAction(Root& root, const QString& Name, std::initializer_list<QueryArg> args);
// Runs a row-returning query; the record set is open and positioned on the first row.
ado::RecordsetPtr OpenQuery(Root& root, const QString& Name, std::initializer_list<QueryArg> args);

// Adds an empty row through the writable record set CreateQuery and returns the key the engine
// gave it (column KeyColumn). The caller fills the row in with its own update query.
int32_t AddEmptyRow(Root& root, const QString& CreateQuery, const QString& KeyColumn);
// Runs fill on a row AddEmptyRow just added. When fill raises, the row is removed again with
// RemoveQuery (its arguments) before the error goes on, so a caller that commits its unit of work
// anyway keeps no empty row.
void FillOrRemove(Root& root, const std::function<void()>& fill, const QString& RemoveQuery,
                  std::initializer_list<QueryArg> args);

// A number field as a 32-bit integer; Null reads 0.
inline int32_t FieldLong(const ado::Field& field)
{
    const com::Variant& v = field.Value();
    // The usual kind without the general conversion: every listed row reads several.
    if (v.type() == com::VarType::Long)
        return v.longValue();
    return v.isNull() ? 0 : com::CLng(v);
}
int32_t FieldLong(const ado::Fields& fields, const QString& name);
// A text field; Null reads "".
inline QString FieldString(const ado::Field& field)
{
    const com::Variant& v = field.Value();
    if (v.isString())
        return v.stringValue();
    return v.isNull() ? QString() : com::CStr(v);
}
QString FieldString(const ado::Fields& fields, const QString& name);

// Event form: calls perRow for every row in row order, closes the rows and returns the count.
int32_t EnumerateRows(const ado::RecordsetPtr& rows, const std::function<void(const ado::Fields&)>& perRow);
// Array form: the 32-bit values of keyColumn in row order as a 0-based array, or "" when there is
// no row; perRow (may be empty) sees every row first. Closes the rows.
com::Variant EnumerateKeys(const ado::RecordsetPtr& rows, const QString& keyColumn,
                           const std::function<void(const ado::Fields&)>& perRow);

// The three lists of a collection whose items sit in groups (Types, Names): the members of one
// group by position, the items visible to the account, the items in no group.
enum class MemberList { InGroup, Visible, Unused };
// The first log line of an enumeration of such a list: operation ENUM, ENUMALL or ENUMUNUSED,
// with "ARR" added for the array form, and the text "GroupID=<key>" for a group's list.
void LogListing(const QString& tag, MemberList list, bool arrayForm, int32_t GroupKey);

} // namespace PelmoraData
