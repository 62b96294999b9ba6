// Names, their information tags, and the phone messages left for them.
#include "data/queries/querybuilder.h"

namespace PelmoraData::queries {

namespace {

// The order follows the select list of kMessageSelect, from MsgID to NameFrom. A column added to
// one has to be added to the other at the same place. NameTo and NameFrom are the two aliases of
// T_Names.NameText.
std::vector<QueryColumn> messageColumns()
{
    return {LongCol("MsgID"),          DateCol("MsgDtg"),         LongCol("MsgTo"),
            LongCol("MsgFrom"),        TextCol("MsgContact", 50), TextCol("MsgPhone", 50),
            LongCol("MsgFlags"),       MemoCol("MsgText"),        TextCol("NameTo", 255),
            TextCol("NameFrom", 255)};
}

// Shared by spNameInfoQueryAll and spNameInfoQueryByTag, whose select lists both run in this
// order.
std::vector<QueryColumn> infoColumns()
{
    return {LongCol("InfoName"), TextCol("InfoTag", 32), MemoCol("InfoValue"), LongCol("InfoPos")};
}

// A message whose taker's name is gone is not listed.
constexpr const char* kMessageSelect = R"(SELECT [m].[MsgID] AS [MsgID], [m].[MsgDtg] AS [MsgDtg], [m].[MsgTo] AS [MsgTo],
  [m].[MsgFrom] AS [MsgFrom], [m].[MsgContact] AS [MsgContact], [m].[MsgPhone] AS [MsgPhone],
  [m].[MsgFlags] AS [MsgFlags], [m].[MsgText] AS [MsgText], [nt].[NameText] AS [NameTo], [nf].[NameText] AS [NameFrom]
FROM [T_Messages] AS [m]
JOIN [T_Names] AS [nt] ON [nt].[NameID] = [m].[MsgTo]
JOIN [T_Names] AS [nf] ON [nf].[NameID] = [m].[MsgFrom]
)";

// Appends a filter to the shared select, which already ends in a newline after its last join. The
// filter must use the aliases m, nt and nf. Both joins are inner, so a message whose MsgFrom
// matches no name is dropped just like one whose MsgTo matches none.
QString messageQuery(const char* where)
{
    return QString::fromUtf8(kMessageSelect) + QString::fromUtf8(where);
}

} // namespace

void addNameQueries(ado::QueryCatalogue& catalogue)
{
    // Entry holds plain char pointers, so these two byte arrays are kept in locals that outlive
    // the addAll call below. Calling constData() on a temporary stored earlier would leave the
    // pointer dangling.
    const QByteArray msgAll = messageQuery("WHERE [m].[MsgTo] = ?").toUtf8();
    const QByteArray msgOne = messageQuery("WHERE [m].[MsgID] = ?").toUtf8();

    // In spMsgCreateRS the nullptr fills the pgSql place so that "MsgID" lands in keyColumn. In
    // spMsgTouched, flags of 5 become 32773; a second run finds 32773 above 16384 and adds 0, so
    // repeating it changes nothing. spMsgUpdate binds UpdMsgID first but uses it last, which works
    // because {p} names the parameters. It overwrites every listed column, so a null argument is
    // stored as null. spMsgQueryAll has no ORDER BY, so its callers can't count on an order.
    addAll(catalogue, {
        {"spMsgCreateRS", {},
         "SELECT [MsgID], [MsgTo], [MsgFrom] FROM [T_Messages]",
         {LongCol("MsgID"), LongCol("MsgTo"), LongCol("MsgFrom")}, nullptr, "MsgID"},

        {"spMsgQueryAll", {Long("QryNameID")}, msgAll.constData(), messageColumns()},

        {"spMsgQueryByID", {Long("QryMsgID")}, msgOne.constData(), messageColumns()},

        {"spMsgRemove", {Long("QryMsgID")},
         "DELETE FROM [T_Messages] WHERE [MsgID] = ?"},

        // Sets the read mark once. A negative value (the received mark of the system, which
        // already counts as read) is left alone: adding 32768 to it would clear it.
        {"spMsgTouched", {Long("UpdMsgID")},
         R"(UPDATE [T_Messages]
SET [MsgFlags] = CASE WHEN [MsgFlags] >= 0 AND [MsgFlags] <= 16384 THEN 32768 ELSE 0 END + [MsgFlags]
WHERE [MsgID] = ?)"},

        {"spMsgUpdate",
         {Long("UpdMsgID"), Long("ToID"), Long("FromID"), Date("Dtg"), Long("Flags"), Text("Text", 0),
          Text("Phone", 50), Text("Contact", 50)},
         R"({p}UPDATE [T_Messages] SET
  [MsgTo] = (SELECT [ToID] FROM [p]), [MsgFrom] = (SELECT [FromID] FROM [p]), [MsgDtg] = (SELECT [Dtg] FROM [p]),
  [MsgFlags] = (SELECT [Flags] FROM [p]), [MsgText] = (SELECT [Text] FROM [p]),
  [MsgPhone] = (SELECT [Phone] FROM [p]), [MsgContact] = (SELECT [Contact] FROM [p])
WHERE [MsgID] = (SELECT [UpdMsgID] FROM [p]))"},
    });

    // spNameGranted joins two sets: names whose owner group is one of the user's groups, and the
    // user's own name. UNION drops the duplicate when the own name is in both. spNameQueryAll uses
    // only the group rule, and its left join gives null UserID and UserSession for a name without
    // an account, or one row for each account if there are several. It lists NameColor before
    // NameOwner, so nameColumns() doesn't fit it.
    addAll(catalogue, {
        {"spNameCreateRS", {},
         "SELECT [NameID] FROM [T_Names]",
         {LongCol("NameID")}, nullptr, "NameID"},

        {"spNameGranted", {Text("Usr", 255)},
         R"({p}SELECT [n].[NameID] AS [NameID], [n].[NameText] AS [NameText], [n].[NameOwner] AS [NameOwner], [n].[NameColor] AS [NameColor]
FROM [p], [T_Names] AS [n]
WHERE EXISTS (SELECT 1 FROM [T_Users] AS [u] JOIN [T_MapNames] AS [um] ON [um].[NameID] = [u].[NameID]
              WHERE [u].[UserName] = [p].[Usr] AND [um].[GroupID] = [n].[NameOwner])
UNION
SELECT [n].[NameID], [n].[NameText], [n].[NameOwner], [n].[NameColor]
FROM [p], [T_Names] AS [n] JOIN [T_Users] AS [u] ON [u].[NameID] = [n].[NameID]
WHERE [u].[UserName] = [p].[Usr])",
         nameColumns()},

        {"spNameQueryAll", {Text("Usr", 255)},
         R"(SELECT DISTINCT [n].[NameID] AS [NameID], [n].[NameText] AS [NameText], [n].[NameColor] AS [NameColor],
  [n].[NameOwner] AS [NameOwner], [a].[UserID] AS [UserID], [a].[UserSession] AS [UserSession]
FROM [T_Names] AS [n] LEFT JOIN [T_Users] AS [a] ON [a].[NameID] = [n].[NameID]
WHERE EXISTS (SELECT 1 FROM [T_Users] AS [u] JOIN [T_MapNames] AS [um] ON [um].[NameID] = [u].[NameID]
              WHERE [u].[UserName] = ? AND [um].[GroupID] = [n].[NameOwner])
ORDER BY [NameText])",
         {LongCol("NameID"), TextCol("NameText", 255), LongCol("NameColor"), LongCol("NameOwner"), LongCol("UserID"),
          LongCol("UserSession")}},

        // Both tables have a NameID; the two columns carry their table's name, as Jet names them.
        {"spNameQueryByID", {Long("NmID")},
         R"(SELECT [n].[NameID] AS [T_Names.NameID], [n].[NameText] AS [NameText], [n].[NameOwner] AS [NameOwner],
  [n].[NameColor] AS [NameColor], [u].[UserID] AS [UserID], [u].[UserName] AS [UserName],
  [u].[UserSession] AS [UserSession], [u].[NameID] AS [T_Users.NameID]
FROM [T_Names] AS [n] LEFT JOIN [T_Users] AS [u] ON [u].[NameID] = [n].[NameID]
WHERE [n].[NameID] = ?)",
         {LongCol("T_Names.NameID"), TextCol("NameText", 255), LongCol("NameOwner"), LongCol("NameColor"),
          LongCol("UserID"), TextCol("UserName", 255), LongCol("UserSession"), LongCol("T_Users.NameID")}},

        {"spNameQueryGroups", {Long("QryName")},
         "SELECT [GroupID] FROM [T_MapNames] WHERE [NameID] = ? ORDER BY [GroupID]",
         {LongCol("GroupID")}},

        // The super user (name 1) stays.
        {"spNameRemove", {Long("OldID")},
         "DELETE FROM [T_Names] WHERE [NameID] = ? AND [NameID] > 1"},

        {"spNameUpdate", {Long("UpdID"), Text("NewText", 255), Long("NewColor"), Long("NewOwner")},
         R"({p}UPDATE [T_Names] SET [NameText] = (SELECT [NewText] FROM [p]), [NameColor] = (SELECT [NewColor] FROM [p]),
  [NameOwner] = (SELECT [NewOwner] FROM [p])
WHERE [NameID] = (SELECT [UpdID] FROM [p]))"},
    });

    // IS NOT NULL yields false for a missing position, and false sorts before true, so positions
    // 2, null, 1 come out as null, 1, 2. spNameInfoUpdate changes an existing tag only; for an
    // unknown name and tag it touches no row and adds none. It binds Usr without using it too,
    // which the {p} block allows, since each parameter has its placeholder there.
    addAll(catalogue, {
        {"spNameInfoCreateRS", {},
         "SELECT [InfoName], [InfoTag] FROM [T_NameInfo]",
         {LongCol("InfoName"), TextCol("InfoTag", 32)}},

        // Tags without a position sort first, as Jet sorts nulls.
        {"spNameInfoQueryAll", {Long("NameID")},
         R"(SELECT [InfoName], [InfoTag], [InfoValue], [InfoPos] FROM [T_NameInfo]
WHERE [InfoName] = ? ORDER BY ([InfoPos] IS NOT NULL), [InfoPos])",
         infoColumns()},

        {"spNameInfoQueryByTag", {Long("NameID"), Text("Tag", 32)},
         "SELECT [InfoName], [InfoTag], [InfoValue], [InfoPos] FROM [T_NameInfo] WHERE [InfoName] = ? AND [InfoTag] = ?",
         infoColumns()},

        // Usr is bound but not used.
        {"spNameInfoRemove", {Long("NameID"), Text("Tag", 32), Text("Usr", 255)},
         R"({p}DELETE FROM [T_NameInfo]
WHERE [InfoName] = (SELECT [NameID] FROM [p]) AND [InfoTag] = (SELECT [Tag] FROM [p]))"},

        {"spNameInfoUpdate", {Long("NameID"), Text("Tag", 32), Text("Info", 0), Long("Pos"), Text("Usr", 255)},
         R"({p}UPDATE [T_NameInfo] SET [InfoValue] = (SELECT [Info] FROM [p]), [InfoPos] = (SELECT [Pos] FROM [p])
WHERE [InfoName] = (SELECT [NameID] FROM [p]) AND [InfoTag] = (SELECT [Tag] FROM [p]))"},
    });
}

} // namespace PelmoraData::queries
