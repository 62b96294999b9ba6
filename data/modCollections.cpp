/*
 * Runs stored queries for the collections and turns their rows into callbacks, key arrays or
 * single values. RunAction and OpenQuery both build their command with StoredCommand; the first
 * closes any record set and returns a count, the second hands the open rows to the caller.
 * EnumerateRows and EnumerateKeys take such rows, read them to the end and close them.
 */
#include "data/modCollections.h"

#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

#include <vector>

namespace PelmoraData {

Root& RootOf(const std::shared_ptr<Root>& root)
{
    if (!root)
        com::raiseVb(com::vbeObjectNotSet, kLibraryTitle);
    return *root;
}

ado::CommandPtr StoredCommand(Root& root, const QString& Name, std::initializer_list<QueryArg> args)
{
    ado::CommandPtr cmd = root.Command(Name);
    // Parameters have no names and are matched by position, so the order of args must be the order
    // the query declares.
    for (const QueryArg& a : args) {
        if (a.isAccount) {
            cmd->parameters().Append(root.UserParameter(cmd->CreateParameter()));
            continue;
        }
        int size = 0;
        // Only text needs a size: "abc" is bound with 3 and an empty text with 1, as a
        // variable-length parameter may not have size 0.
        if (a.type == ado::DataType::adVarWChar)
            size = qMax(1, static_cast<int>(a.value.stringValue().size()));
        cmd->parameters().Append(cmd->CreateParameter(QString(), a.type, ado::adParamInput, size, a.value));
    }
    return cmd;
}

int32_t RunAction(Root& root, const QString& Name, std::initializer_list<QueryArg> args)
{
    int32_t affected = 0;
    ado::RecordsetPtr rs = StoredCommand(root, Name, args)->Execute(&affected);
    // An action query may yield no record set or a closed one, so both are ruled out before Close.
    if (rs && rs->State() == ado::adStateOpen)
        rs->Close();
    return affected;
}

ado::RecordsetPtr OpenQuery(Root& root, const QString& Name, std::initializer_list<QueryArg> args)
{
    return StoredCommand(root, Name, args)->Execute();
}

int32_t AddEmptyRow(Root& root, const QString& CreateQuery, const QString& KeyColumn)
{
    ado::RecordsetPtr rs = root.RecordSet(CreateQuery, true);
    rs->AddNew();
    rs->Update();
    // The key is read after Update, when the engine has assigned it, and before Close, while the
    // row is still current.
    const int32_t key = FieldLong(rs->fields(), KeyColumn);
    rs->Close();
    return key;
}

void FillOrRemove(Root& root, const std::function<void()>& fill, const QString& RemoveQuery,
                  std::initializer_list<QueryArg> args)
{
    try {
        fill();
    } catch (const com::ComError&) {
        try {
            RunAction(root, RemoveQuery, args);
        } catch (const com::ComError&) {
            // The unit of work is lost already; it cannot commit the row either. The first
            // error is the one the caller must see.
        }
        // Rethrows the error from fill, even when the removal raised one of its own, since that
        // one was handled in the inner block.
        throw;
    }
}

int32_t FieldLong(const ado::Fields& fields, const QString& name)
{
    return FieldLong(fields.Item(name));
}

QString FieldString(const ado::Fields& fields, const QString& name)
{
    return FieldString(fields.Item(name));
}

int32_t EnumerateRows(const ado::RecordsetPtr& rows, const std::function<void(const ado::Fields&)>& perRow)
{
    int32_t count = 0;
    while (!rows->isEOF()) {
        perRow(rows->fields());
        ++count;
        rows->MoveNext();
    }
    rows->Close();
    return count;
}

com::Variant EnumerateKeys(const ado::RecordsetPtr& rows, const QString& keyColumn,
                           const std::function<void(const ado::Fields&)>& perRow)
{
    std::vector<com::Variant> keys;
    while (!rows->isEOF()) {
        const ado::Fields& f = rows->fields();
        // Calling an empty std::function would throw, so a caller without per-row work may pass
        // none.
        if (perRow)
            perRow(f);
        keys.emplace_back(FieldLong(f, keyColumn));
        rows->MoveNext();
    }
    rows->Close();
    // No rows give a string instead of an empty array, which callers can tell apart by the
    // variant's type.
    if (keys.empty())
        return com::Variant(QString());
    return com::Variant(com::SafeArray::of(std::move(keys)));
}

void LogListing(const QString& tag, MemberList list, bool arrayForm, int32_t GroupKey)
{
    QString operation;
    QString text;
    switch (list) {
    case MemberList::InGroup:
        operation = QStringLiteral("ENUM");
        text = QStringLiteral("GroupID=") + QString::number(GroupKey);
        break;
    case MemberList::Visible:
        operation = QStringLiteral("ENUMALL");
        break;
    case MemberList::Unused:
        operation = QStringLiteral("ENUMUNUSED");
        break;
    }
    // The suffix is added to whichever name was chosen, so the array form of Unused logs
    // ENUMUNUSEDARR.
    if (arrayForm)
        operation += QStringLiteral("ARR");
    SetLogFields(tag, operation);
    WriteLog(2, text);
}

} // namespace PelmoraData
