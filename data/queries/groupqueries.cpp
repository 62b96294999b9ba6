// Groups, the membership of names and the offer of activity types in groups, activity types.
// An item visible to the account is one owned by a group into which the account's attached
// name is mapped.
#include "data/queries/querybuilder.h"

namespace PelmoraData::queries {

namespace {

std::vector<QueryColumn> mapNameColumns(bool withPos)
{
    std::vector<QueryColumn> c{LongCol("NameID"), TextCol("NameText", 255), LongCol("NameColor"), LongCol("NameOwner"),
                               LongCol("UserID"), LongCol("UserSession")};
    if (withPos)
        c.push_back(LongCol("Pos"));
    return c;
}

std::vector<QueryColumn> typeColumns(bool withPos)
{
    std::vector<QueryColumn> c{LongCol("TypeID"), TextCol("TypeText", 50), LongCol("TypeColor"), LongCol("TypeOwner")};
    if (withPos)
        c.push_back(LongCol("Pos"));
    return c;
}

constexpr const char* kMapNamesQuery = R"({p}SELECT [n].[NameID] AS [NameID], [n].[NameText] AS [NameText], [n].[NameColor] AS [NameColor],
  [n].[NameOwner] AS [NameOwner], [u].[UserID] AS [UserID], [u].[UserSession] AS [UserSession], [m].[Pos] AS [Pos]
FROM [p] CROSS JOIN [T_MapNames] AS [m]
JOIN [T_Names] AS [n] ON [n].[NameID] = [m].[NameID]
LEFT JOIN [T_Users] AS [u] ON [u].[NameID] = [n].[NameID]
WHERE [m].[GroupID] = [p].[GrpID]
UNION ALL
SELECT [n].[NameID], [n].[NameText], [n].[NameColor], [n].[NameOwner], [u].[UserID], [u].[UserSession], [m].[Pos]
FROM [p] CROSS JOIN [T_MapNames] AS [m]
JOIN [T_Names] AS [n] ON [n].[NameID] = [m].[NameID]
LEFT JOIN [T_Users] AS [u] ON [u].[NameID] = [n].[NameID]
WHERE [p].[GrpID] IS NULL AND [u].[UserID] IS NULL
ORDER BY [Pos], [NameID])";

} // namespace

void addGroupQueries(ado::QueryCatalogue& catalogue)
{
    // The parameter leads (CROSS JOIN fixes that order on SQLite), so the branch of the other
    // case ends at its first test; PostgreSQL gets the parameter block inlined to the same end.
    const QByteArray mapNamesQuery(kMapNamesQuery);
    const QByteArray mapNamesQueryPg = QByteArray(kMapNamesQuery).replace("{p}", "{p-inline}");
    addAll(catalogue, {
        {"spGroupCreateRS", {},
         "SELECT [GroupID] FROM [T_Groups]",
         {LongCol("GroupID")}, nullptr, "GroupID"},

        {"spGroupPosition", {Long("GrpID"), Long("GrpPos")},
         "{p}UPDATE [T_Groups] SET [GroupPos] = (SELECT [GrpPos] FROM [p]) WHERE [GroupID] = (SELECT [GrpID] FROM [p])"},

        // The standard groups have no position; they sort first, as Jet sorts nulls. Equal
        // positions sort by key, alike on both engines.
        {"spGroupQueryAll", {Text("Usr", 255)},
         R"(SELECT [g].[GroupID] AS [GroupID], [g].[GroupText] AS [GroupText], [g].[GroupOwner] AS [GroupOwner], [g].[GroupPos] AS [GroupPos]
FROM [T_Groups] AS [g]
WHERE EXISTS (SELECT 1 FROM [T_Users] AS [u] JOIN [T_MapNames] AS [um] ON [um].[NameID] = [u].[NameID]
              WHERE [u].[UserName] = ? AND [um].[GroupID] = [g].[GroupOwner])
ORDER BY ([g].[GroupPos] IS NOT NULL), [g].[GroupPos], [g].[GroupID])",
         groupColumns()},

        {"spGroupQueryByID", {Long("GrpID"), Text("Usr", 255)},
         R"(SELECT [g].[GroupID] AS [GroupID], [g].[GroupText] AS [GroupText], [g].[GroupOwner] AS [GroupOwner], [g].[GroupPos] AS [GroupPos]
FROM [T_Groups] AS [g]
WHERE [g].[GroupID] = ?
  AND EXISTS (SELECT 1 FROM [T_Users] AS [u] JOIN [T_MapNames] AS [um] ON [um].[NameID] = [u].[NameID]
              WHERE [u].[UserName] = ? AND [um].[GroupID] = [g].[GroupOwner]))",
         groupColumns()},

        // The standard groups 1 to 3 stay. Usr is bound but not used.
        {"spGroupRemove", {Long("OldID"), Text("Usr", 255)},
         "{p}DELETE FROM [T_Groups] WHERE [GroupID] = (SELECT [OldID] FROM [p]) AND [GroupID] > 3"},

        {"spGroupUpdate", {Long("UpdID"), Text("NewText", 50), Long("NewOwner")},
         R"({p}UPDATE [T_Groups] SET [GroupText] = (SELECT [NewText] FROM [p]), [GroupOwner] = (SELECT [NewOwner] FROM [p])
WHERE [GroupID] = (SELECT [UpdID] FROM [p]))"},
    });

    addAll(catalogue, {
        {"spMapNamesAdd", {Long("NewNameID"), Long("NewGroupID"), Long("NewPos")},
         "INSERT INTO [T_MapNames] ([NameID], [GroupID], [Pos]) VALUES (?, ?, ?)"},

        // Names attached to an account but not yet users get memberships at position 0: in the
        // three standard groups while the administrators' group has a single member (the first
        // account of a new database), otherwise in the users' group only.
        {"spMapNamesAttached", {},
         R"(INSERT INTO [T_MapNames] ([NameID], [GroupID], [Pos])
SELECT DISTINCT [u].[NameID], [g].[GroupID], 0
FROM [T_Users] AS [u], [T_Groups] AS [g]
WHERE [u].[NameID] IS NOT NULL
  AND NOT EXISTS (SELECT 1 FROM [T_MapNames] AS [m] WHERE [m].[NameID] = [u].[NameID] AND [m].[GroupID] = 3)
  AND ([g].[GroupID] = 3
       OR ([g].[GroupID] IN (1, 2) AND (SELECT COUNT(*) FROM [T_MapNames] AS [a] WHERE [a].[GroupID] = 1) = 1))
  AND NOT EXISTS (SELECT 1 FROM [T_MapNames] AS [m] WHERE [m].[NameID] = [u].[NameID] AND [m].[GroupID] = [g].[GroupID]))"},

        {"spMapNamesCopy", {Long("FromGroup"), Long("ToGroup")},
         R"({p}INSERT INTO [T_MapNames] ([NameID], [GroupID], [Pos])
SELECT [m].[NameID], [p].[ToGroup], [m].[Pos] FROM [p], [T_MapNames] AS [m] WHERE [m].[GroupID] = [p].[FromGroup])"},

        {"spMapNamesDetached", {},
         R"(DELETE FROM [T_MapNames]
WHERE [NameID] <> 1
  AND NOT EXISTS (SELECT 1 FROM [T_Users] AS [u] WHERE [u].[NameID] = [T_MapNames].[NameID])
  AND [GroupID] IN (SELECT [g].[GroupID] FROM [T_Groups] AS [g] WHERE [g].[GroupOwner] = 1)
  AND NOT EXISTS (SELECT 1 FROM [T_Users] AS [s] WHERE [s].[NameID] = 1))"},

        {"spMapNamesMove", {Long("UpdNameID"), Long("UpdGroupID"), Long("ToPos")},
         R"({p}UPDATE [T_MapNames] SET [Pos] = (SELECT [ToPos] FROM [p])
WHERE [NameID] = (SELECT [UpdNameID] FROM [p]) AND [GroupID] = (SELECT [UpdGroupID] FROM [p]))"},

        // A null group lists one row per membership of every name without an account. Members
        // may share a position; the key breaks the tie alike on both engines. Two branches that
        // exclude each other, so that a group's members (every refresh of the main window) are
        // reached through the group's index rather than by reading every membership.
        {"spMapNamesQuery", {Long("GrpID")}, mapNamesQuery.constData(), mapNameColumns(true), mapNamesQueryPg.constData()},

        // One row, except on an empty membership table: the name's position (null when it is
        // not a member) and the group's member count.
        {"spMapNamesQueryItem", {Long("QryGroupID"), Long("QryNameID")},
         R"({p}SELECT
  (SELECT [m].[Pos] FROM [T_MapNames] AS [m] WHERE [m].[GroupID] = [p].[QryGroupID] AND [m].[NameID] = [p].[QryNameID]) AS [ItemPos],
  (SELECT CAST(COUNT(*) AS INTEGER) FROM [T_MapNames] AS [c] WHERE [c].[GroupID] = [p].[QryGroupID]) AS [GroupCount]
FROM [p] WHERE EXISTS (SELECT 1 FROM [T_MapNames]))",
         {LongCol("ItemPos"), LongCol("GroupCount")}},

        {"spMapNamesQueryUnmapped", {},
         R"(SELECT [n].[NameID] AS [NameID], [n].[NameText] AS [NameText], [n].[NameColor] AS [NameColor],
  [n].[NameOwner] AS [NameOwner], [u].[UserID] AS [UserID], [u].[UserSession] AS [UserSession]
FROM [T_Names] AS [n] LEFT JOIN [T_Users] AS [u] ON [u].[NameID] = [n].[NameID]
WHERE [n].[NameID] <> 1 AND [u].[UserID] IS NULL
  AND NOT EXISTS (SELECT 1 FROM [T_MapNames] AS [m] WHERE [m].[NameID] = [n].[NameID]))",
         mapNameColumns(false)},

        {"spMapNamesRemove", {Long("OldNameID"), Long("OldGroupID")},
         "DELETE FROM [T_MapNames] WHERE [NameID] = ? AND [GroupID] = ?"},
    });

    addAll(catalogue, {
        {"spMapTypesAdd", {Long("NewTypeID"), Long("NewGroupID"), Long("NewPos")},
         "INSERT INTO [T_MapTypes] ([TypeID], [GroupID], [Pos]) VALUES (?, ?, ?)"},

        {"spMapTypesCopy", {Long("FromGroup"), Long("ToGroup")},
         R"({p}INSERT INTO [T_MapTypes] ([TypeID], [GroupID], [Pos])
SELECT [m].[TypeID], [p].[ToGroup], [m].[Pos] FROM [p], [T_MapTypes] AS [m] WHERE [m].[GroupID] = [p].[FromGroup])"},

        {"spMapTypesMove", {Long("UpdTypeID"), Long("UpdGroupID"), Long("ToPos")},
         R"({p}UPDATE [T_MapTypes] SET [Pos] = (SELECT [ToPos] FROM [p])
WHERE [TypeID] = (SELECT [UpdTypeID] FROM [p]) AND [GroupID] = (SELECT [UpdGroupID] FROM [p]))"},

        // Ties in position sort by key, as in spMapNamesQuery.
        {"spMapTypesQuery", {Long("GroupID")},
         R"(SELECT [t].[TypeID] AS [TypeID], [t].[TypeText] AS [TypeText], [t].[TypeColor] AS [TypeColor],
  [t].[TypeOwner] AS [TypeOwner], [m].[Pos] AS [Pos]
FROM [T_MapTypes] AS [m] JOIN [T_Types] AS [t] ON [t].[TypeID] = [m].[TypeID]
WHERE [m].[GroupID] = ?
ORDER BY [m].[Pos], [m].[TypeID])",
         typeColumns(true)},

        {"spMapTypesQueryItem", {Long("QryGroupID"), Long("QryTypeID")},
         R"({p}SELECT
  (SELECT [m].[Pos] FROM [T_MapTypes] AS [m] WHERE [m].[GroupID] = [p].[QryGroupID] AND [m].[TypeID] = [p].[QryTypeID]) AS [ItemPos],
  (SELECT CAST(COUNT(*) AS INTEGER) FROM [T_MapTypes] AS [c] WHERE [c].[GroupID] = [p].[QryGroupID]) AS [GroupCount]
FROM [p] WHERE EXISTS (SELECT 1 FROM [T_MapTypes]))",
         {LongCol("ItemPos"), LongCol("GroupCount")}},

        {"spMapTypesQueryUnmapped", {},
         R"(SELECT [t].[TypeID] AS [TypeID], [t].[TypeText] AS [TypeText], [t].[TypeColor] AS [TypeColor], [t].[TypeOwner] AS [TypeOwner]
FROM [T_Types] AS [t]
WHERE NOT EXISTS (SELECT 1 FROM [T_MapTypes] AS [m] WHERE [m].[TypeID] = [t].[TypeID]))",
         typeColumns(false)},

        {"spMapTypesRemove", {Long("OldTypeID"), Long("OldGroupID")},
         "DELETE FROM [T_MapTypes] WHERE [TypeID] = ? AND [GroupID] = ?"},
    });

    addAll(catalogue, {
        {"spTypeCreateRS", {},
         "SELECT [TypeID] FROM [T_Types]",
         {LongCol("TypeID")}, nullptr, "TypeID"},

        // Names, not types, as the query has always answered.
        {"spTypeGranted", {Text("Usr", 255)},
         R"(SELECT [n].[NameID] AS [NameID], [n].[NameText] AS [NameText], [n].[NameOwner] AS [NameOwner], [n].[NameColor] AS [NameColor]
FROM [T_Names] AS [n]
WHERE EXISTS (SELECT 1 FROM [T_Users] AS [u] JOIN [T_MapNames] AS [um] ON [um].[NameID] = [u].[NameID]
              WHERE [u].[UserName] = ? AND [um].[GroupID] = [n].[NameOwner]))",
         nameColumns()},

        {"spTypeQueryAll", {Text("Usr", 255)},
         R"(SELECT [t].[TypeID] AS [TypeID], [t].[TypeText] AS [TypeText], [t].[TypeOwner] AS [TypeOwner], [t].[TypeColor] AS [TypeColor]
FROM [T_Types] AS [t]
WHERE EXISTS (SELECT 1 FROM [T_Users] AS [u] JOIN [T_MapNames] AS [um] ON [um].[NameID] = [u].[NameID]
              WHERE [u].[UserName] = ? AND [um].[GroupID] = [t].[TypeOwner]))",
         {LongCol("TypeID"), TextCol("TypeText", 50), LongCol("TypeOwner"), LongCol("TypeColor")}},

        {"spTypeQueryByID", {Long("QryID")},
         "SELECT [TypeID], [TypeText], [TypeOwner], [TypeColor] FROM [T_Types] WHERE [TypeID] = ?",
         {LongCol("TypeID"), TextCol("TypeText", 50), LongCol("TypeOwner"), LongCol("TypeColor")}},

        {"spTypeRemove", {Long("OldID")},
         "DELETE FROM [T_Types] WHERE [TypeID] = ?"},

        {"spTypeUpdate", {Long("UpdID"), Text("NewText", 50), Long("NewColor"), Long("NewOwner")},
         R"({p}UPDATE [T_Types] SET [TypeText] = (SELECT [NewText] FROM [p]), [TypeColor] = (SELECT [NewColor] FROM [p]),
  [TypeOwner] = (SELECT [NewOwner] FROM [p])
WHERE [TypeID] = (SELECT [UpdID] FROM [p]))"},
    });
}

} // namespace PelmoraData::queries
