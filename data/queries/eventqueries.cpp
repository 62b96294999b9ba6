// Activities, shared activities (sets keyed by EvtCluster) and their recurrence rows.
#include "data/queries/querybuilder.h"
#include "platform/ado/fileupgrade.h"

namespace PelmoraData::queries {

namespace {

// The listed columns of the period and search queries.
std::vector<QueryColumn> listColumns(bool withTexts)
{
    std::vector<QueryColumn> c{LongCol("EvtID")};
    if (withTexts) {
        c.push_back(TextCol("NameText", 255));
        c.push_back(TextCol("TypeText", 50));
    } else {
        c.push_back(LongCol("EvtName"));
        c.push_back(LongCol("EvtType"));
    }
    c.push_back(DateCol("EvtStart"));
    c.push_back(DateCol("EvtStop"));
    c.push_back(TextCol("EvtText", 255));
    return c;
}

std::vector<QueryColumn> recurListColumns(bool withTexts)
{
    auto c = listColumns(withTexts);
    for (const char* n : {"RecurType", "RecurInst", "RecurIval", "RecurParm"})
        c.push_back(LongCol(n));
    return c;
}

constexpr const char* kEventsByGroup = R"({p}SELECT [e].[EvtID] AS [EvtID], [e].[EvtName] AS [EvtName], [e].[EvtType] AS [EvtType],
  [e].[EvtStart] AS [EvtStart], [e].[EvtStop] AS [EvtStop], [e].[EvtText] AS [EvtText]
FROM [p], [T_MapNames] AS [mn]{lateral}
JOIN [T_Events] AS [e] ON [e].[EvtName] = [mn].[NameID]
JOIN [T_MapTypes] AS [mt] ON [mt].[TypeID] = [e].[EvtType] AND [mt].[GroupID] = [mn].[GroupID]
WHERE [mn].[GroupID] = [p].[QryGroupID]
  AND [e].[EvtStart] > [p].[DtgStart] - {longest} AND [e].[EvtStart] < [p].[DtgStop]
  AND [e].[EvtStop] > [p].[DtgStart]
  AND NOT EXISTS (SELECT 1 FROM [T_Recurring] AS [r] WHERE [r].[RecurEvent] = [e].[EvtID])
UNION ALL
SELECT [e].[EvtID], [e].[EvtName], [e].[EvtType], [e].[EvtStart], [e].[EvtStop], [e].[EvtText]
FROM [p], [T_MapNames] AS [mn]{lateral}
JOIN [T_Events] AS [e] ON [e].[EvtName] = [mn].[NameID]
JOIN [T_MapTypes] AS [mt] ON [mt].[TypeID] = [e].[EvtType] AND [mt].[GroupID] = [mn].[GroupID]
WHERE [p].[QryGroupID] IS NULL
  AND [e].[EvtStart] > [p].[DtgStart] - {longest} AND [e].[EvtStart] < [p].[DtgStop]
  AND [e].[EvtStop] > [p].[DtgStart]
  AND NOT EXISTS (SELECT 1 FROM [T_Recurring] AS [r] WHERE [r].[RecurEvent] = [e].[EvtID]))";

// The search reads in one of three ways, whose branches exclude each other (each is made distinct
// on its own):
// - over every group and name, without both dates or over more than two years, every activity
//   its other criteria allow, in table order (an open end lists all that lies beyond anyway, and
//   a long span most of the table, which a whole read gets faster than look-ups through an index);
// - for a group or a name over such a span, every activity of the group's (or the) names, through
//   the name index: a group's whole span is its own activities, not the table's;
// - with both dates over a shorter span, the period's rows through the name index as the period
//   listing does.
// The parameters lead each branch (CROSS JOIN fixes that order on SQLite), so that a search never
// enters a branch that is not its own; in the second the names and types are looked up for each
// activity found, never looped over around the name index (without planner statistics the file
// engine read each name's activities once per type of the group).
constexpr const char* kEventSearch = R"({p}SELECT [EvtID], [NameText], [TypeText], [EvtStart], [EvtStop], [EvtText] FROM (
SELECT DISTINCT [e].[EvtID] AS [EvtID], [n].[NameText] AS [NameText], [t].[TypeText] AS [TypeText],
  [e].[EvtStart] AS [EvtStart], [e].[EvtStop] AS [EvtStop], [e].[EvtText] AS [EvtText]
FROM [p] CROSS JOIN [T_Events] AS [e]
JOIN [T_Names] AS [n] ON [n].[NameID] = [e].[EvtName]
JOIN [T_Types] AS [t] ON [t].[TypeID] = [e].[EvtType]
JOIN [T_MapNames] AS [mn] ON [mn].[NameID] = [e].[EvtName]
JOIN [T_MapTypes] AS [mt] ON [mt].[TypeID] = [e].[EvtType] AND [mt].[GroupID] = [mn].[GroupID]
WHERE ([p].[DtgStart] IS NULL OR [p].[DtgStop] IS NULL OR [p].[DtgStop] - [p].[DtgStart] > {longspan})
  AND [p].[QryGroupID] IS NULL AND [p].[QryNameID] IS NULL
  AND NOT EXISTS (SELECT 1 FROM [T_Recurring] AS [r] WHERE [r].[RecurEvent] = [e].[EvtID])
  AND ([p].[DtgStop] IS NULL OR [e].[EvtStart] < [p].[DtgStop])
  AND ([p].[DtgStart] IS NULL OR [e].[EvtStop] > [p].[DtgStart])
  AND ([p].[QryText] IS NULL OR [e].[EvtText] LIKE [p].[QryText])
UNION ALL
SELECT DISTINCT [e].[EvtID], [n].[NameText], [t].[TypeText], [e].[EvtStart], [e].[EvtStop], [e].[EvtText]
FROM [p] CROSS JOIN [T_MapNames] AS [mn] CROSS JOIN [T_Events] AS [e] CROSS JOIN [T_Names] AS [n]
  CROSS JOIN [T_Types] AS [t] CROSS JOIN [T_MapTypes] AS [mt]
WHERE ([p].[DtgStart] IS NULL OR [p].[DtgStop] IS NULL OR [p].[DtgStop] - [p].[DtgStart] > {longspan})
  AND ([p].[QryGroupID] IS NOT NULL OR [p].[QryNameID] IS NOT NULL)
  AND [e].[EvtName] = [mn].[NameID] AND [n].[NameID] = [e].[EvtName] AND [t].[TypeID] = [e].[EvtType]
  AND [mt].[TypeID] = [e].[EvtType] AND [mt].[GroupID] = [mn].[GroupID]
  AND NOT EXISTS (SELECT 1 FROM [T_Recurring] AS [r] WHERE [r].[RecurEvent] = [e].[EvtID])
  AND ([p].[DtgStop] IS NULL OR [e].[EvtStart] < [p].[DtgStop])
  AND ([p].[DtgStart] IS NULL OR [e].[EvtStop] > [p].[DtgStart])
  AND ([p].[QryGroupID] IS NULL OR [mn].[GroupID] = [p].[QryGroupID])
  AND ([p].[QryNameID] IS NULL OR [mn].[NameID] = [p].[QryNameID])
  AND ([p].[QryText] IS NULL OR [e].[EvtText] LIKE [p].[QryText])
UNION ALL
SELECT DISTINCT [e].[EvtID], [n].[NameText], [t].[TypeText], [e].[EvtStart], [e].[EvtStop], [e].[EvtText]
FROM [p], [T_MapNames] AS [mn]{lateral}
JOIN [T_Events] AS [e] ON [e].[EvtName] = [mn].[NameID]
JOIN [T_Names] AS [n] ON [n].[NameID] = [e].[EvtName]
JOIN [T_Types] AS [t] ON [t].[TypeID] = [e].[EvtType]
JOIN [T_MapTypes] AS [mt] ON [mt].[TypeID] = [e].[EvtType] AND [mt].[GroupID] = [mn].[GroupID]
WHERE [p].[DtgStart] IS NOT NULL AND [p].[DtgStop] IS NOT NULL AND [p].[DtgStop] - [p].[DtgStart] <= {longspan}
  AND [e].[EvtStart] > [p].[DtgStart] - {longest} AND [e].[EvtStart] < [p].[DtgStop]
  AND [e].[EvtStop] > [p].[DtgStart]
  AND NOT EXISTS (SELECT 1 FROM [T_Recurring] AS [r] WHERE [r].[RecurEvent] = [e].[EvtID])
  AND ([p].[QryGroupID] IS NULL OR [mn].[GroupID] = [p].[QryGroupID])
  AND ([p].[QryNameID] IS NULL OR [e].[EvtName] = [p].[QryNameID])
  AND ([p].[QryText] IS NULL OR [e].[EvtText] LIKE [p].[QryText])
) AS [found]
ORDER BY ([EvtStart] IS NOT NULL), [EvtStart])";

constexpr const char* kRecurSearch = R"({p}SELECT [e].[EvtID] AS [EvtID], [n].[NameText] AS [NameText], [t].[TypeText] AS [TypeText],
  [e].[EvtStart] AS [EvtStart], [e].[EvtStop] AS [EvtStop], [e].[EvtText] AS [EvtText],
  [r].[RecurType] AS [RecurType], [r].[RecurInst] AS [RecurInst], [r].[RecurIval] AS [RecurIval], [r].[RecurParm] AS [RecurParm]
FROM [p], [T_Recurring] AS [r]
JOIN [T_Events] AS [e] ON [e].[EvtID] = [r].[RecurEvent]
JOIN [T_Names] AS [n] ON [n].[NameID] = [e].[EvtName]
JOIN [T_Types] AS [t] ON [t].[TypeID] = [e].[EvtType]
WHERE [r].[RecurType] > 0
  AND EXISTS (SELECT 1 FROM [T_MapNames] AS [mn]
              JOIN [T_MapTypes] AS [mt] ON [mt].[TypeID] = [e].[EvtType] AND [mt].[GroupID] = [mn].[GroupID]
              WHERE [mn].[NameID] = [e].[EvtName] AND ([p].[QryGroupID] IS NULL OR [mn].[GroupID] = [p].[QryGroupID]))
  AND ([p].[QryNameID] IS NULL OR [e].[EvtName] = [p].[QryNameID])
  AND ([p].[QryText] IS NULL OR [e].[EvtText] LIKE [p].[QryText]))";

// The longest activity of the name [mn].[NameID], read from "ixEvtLength" in one index step. An
// activity ending after DtgStart starts after DtgStart less this length. The file engine takes
// it as the range bound of the name's index, worked out once per name; its engine finds a
// maximum through an index only when written as the first row in descending order (nulls
// last). Its dates are floating-point days, so its bound is a second wider than rounding could
// need. The server reads it once per name through a lateral join, so that a database still
// without "ixEvtLength" reads each name's lengths once rather than once per activity; its
// timestamps subtract exactly.
QByteArray withLongest(const char* text, bool postgres)
{
    QByteArray sql(text);
    if (postgres) {
        sql.replace("{lateral}", R"(
CROSS JOIN LATERAL (SELECT MAX([x].[EvtStop] - [x].[EvtStart]) AS [Longest]
                    FROM [T_Events] AS [x] WHERE [x].[EvtName] = [mn].[NameID]) AS [len])");
        sql.replace("{longspan}", "INTERVAL '731 days'");
        return sql.replace("{longest}", "[len].[Longest]");
    }
    sql.replace("{lateral}", "").replace("{longspan}", "731");
    return sql.replace("{longest}", R"(((SELECT [x].[EvtStop] - [x].[EvtStart] FROM [T_Events] AS [x]
  WHERE [x].[EvtName] = [mn].[NameID] ORDER BY [x].[EvtStop] - [x].[EvtStart] DESC LIMIT 1) + 1.0 / 86400))");
}

} // namespace

void addEventQueries(ado::QueryCatalogue& catalogue)
{
    // Files made before the period listing read by start get its two indexes, and those whose
    // name index does not yet carry the listed columns get it again (the schema script says
    // why); the listing gives the same rows without them.
    const QString nameIndex = QStringLiteral(R"(DROP INDEX IF EXISTS "T_NamesT_Events";
CREATE INDEX "T_NamesT_Events" ON "T_Events" ("EvtName", "EvtStart", "EvtStop", "EvtType", "EvtText");
)");
    // A file the converter is filling has the indexes set aside ("T_ConvertIndexes") until its
    // last batch of activities, which builds them; none is added back meanwhile.
    const QString withoutEvents =
        QStringLiteral("UNION ALL SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'T_Events') "
                       "UNION ALL SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'T_ConvertIndexes'");
    ado::addFileUpgrade({QStringLiteral("period index"),
                         QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'ixEvtLength' ") +
                             withoutEvents,
                         nameIndex + QStringLiteral(R"(CREATE INDEX "ixEvtLength" ON "T_Events" ("EvtName", ("EvtStop" - "EvtStart"));)")});
    ado::addFileUpgrade({QStringLiteral("period index columns"),
                         QStringLiteral(R"(SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'T_NamesT_Events'
  AND instr("sql", '"EvtText"') > 0 )") + withoutEvents,
                         nameIndex});

    const QByteArray byGroup = withLongest(kEventsByGroup, false);
    const QByteArray byGroupPg = withLongest(kEventsByGroup, true).replace("{p}", "{p-inline}");
    // PostgreSQL refuses LIKE on a nondeterministic collation: both sides are folded instead. Its
    // LIKE takes a backslash as an escape; the file engine's has none, so neither may.
    const QByteArray like = "[e].[EvtText] LIKE [p].[QryText]";
    const QByteArray pgLike =
        "lower([e].[EvtText] COLLATE [und-x-icu]) LIKE lower([p].[QryText] COLLATE [und-x-icu]) ESCAPE ''";
    const QByteArray eventSearch = withLongest(kEventSearch, false);
    const QByteArray eventSearchPg = withLongest(kEventSearch, true).replace(like, pgLike);
    const QByteArray recurSearch = QByteArray(kRecurSearch);
    const QByteArray recurSearchPg = QByteArray(kRecurSearch).replace(like, pgLike);
    addAll(catalogue, {
        {"spEventCreateRS", {},
         "SELECT [EvtID], [EvtName], [EvtType] FROM [T_Events]",
         {LongCol("EvtID"), LongCol("EvtName"), LongCol("EvtType")}, nullptr, "EvtID"},

        // The groups holding both the activity's name and its type whose owner group holds the
        // account's name; one row per group.
        {"spEventFindGroup", {Long("QryEvtID"), Text("QryUser", 255)},
         R"(SELECT [g].[GroupID] AS [GroupID]
FROM [T_Events] AS [e]
JOIN [T_MapNames] AS [mn] ON [mn].[NameID] = [e].[EvtName]
JOIN [T_MapTypes] AS [mt] ON [mt].[TypeID] = [e].[EvtType] AND [mt].[GroupID] = [mn].[GroupID]
JOIN [T_Groups] AS [g] ON [g].[GroupID] = [mn].[GroupID]
WHERE [e].[EvtID] = ?
  AND EXISTS (SELECT 1 FROM [T_Users] AS [u] JOIN [T_MapNames] AS [um] ON [um].[NameID] = [u].[NameID]
              WHERE [u].[UserName] = ? AND [um].[GroupID] = [g].[GroupOwner]))",
         {LongCol("GroupID")}},

        {"spEventQueryAll", {},
         R"(SELECT DISTINCT [e].[EvtID] AS [EvtID], [e].[EvtName] AS [EvtName], [e].[EvtType] AS [EvtType],
  [e].[EvtStart] AS [EvtStart], [e].[EvtStop] AS [EvtStop], [e].[EvtText] AS [EvtText], [e].[EvtCluster] AS [EvtCluster]
FROM [T_Events] AS [e]
JOIN [T_MapNames] AS [mn] ON [mn].[NameID] = [e].[EvtName]
JOIN [T_MapTypes] AS [mt] ON [mt].[TypeID] = [e].[EvtType] AND [mt].[GroupID] = [mn].[GroupID])",
         {LongCol("EvtID"), LongCol("EvtName"), LongCol("EvtType"), DateCol("EvtStart"), DateCol("EvtStop"),
          TextCol("EvtText", 255), LongCol("EvtCluster")}},

        // Single activities (no recurrence row at all) for the search; a null parameter drops
        // its condition. Activities without a start sort first, as Jet sorts nulls.
        {"spEventQueryByCriteria",
         {Long("QryGroupID"), Long("QryNameID"), Date("DtgStart"), Date("DtgStop"), Text("QryText", 255)},
         eventSearch.constData(),
         listColumns(true),
         eventSearchPg.constData()},

        // The period listing: one row per group that holds both the name and the type (only
        // QryGroupID when given). Written as two branches so that a given group is reached
        // through its memberships and the activities through their name's index; PostgreSQL
        // gets the parameter block inlined, so the other case's branch ends at its first test.
        // It plans the listing once: one plan (each name's index, from the period's start less
        // the name's longest activity) fits every group and period, and planning it anew took
        // several times longer than running it.
        {"spEventQueryByGroup", {Long("QryGroupID"), Date("DtgStart"), Date("DtgStop")}, byGroup.constData(),
         listColumns(false), byGroupPg.constData(), nullptr, /*genericPlan=*/true},

        {"spEventQueryByID", {Long("QryEventID")},
         R"(SELECT [EvtID], [EvtText], [EvtType], [EvtName], [EvtStart], [EvtStop], [EvtCluster]
FROM [T_Events] WHERE [EvtID] = ?)",
         eventColumns()},

        // A member of a set is removed only through the set queries.
        {"spEventRemove", {Long("OldID")},
         "DELETE FROM [T_Events] WHERE [EvtID] = ? AND [EvtCluster] IS NULL"},

        {"spEventRemoveBefore", {Date("Before")},
         R"(DELETE FROM [T_Events] WHERE [EvtStop] < ?
  AND NOT EXISTS (SELECT 1 FROM [T_Recurring] AS [r] WHERE [r].[RecurEvent] = [T_Events].[EvtID]))"},

        {"spEventUpdate",
         {Long("UpdID"), Long("NewNameID"), Long("NewTypeID"), Date("NewStart"), Date("NewStop"), Text("NewText", 255)},
         R"({p}UPDATE [T_Events] SET
  [EvtName] = (SELECT [NewNameID] FROM [p]), [EvtType] = (SELECT [NewTypeID] FROM [p]),
  [EvtStart] = (SELECT [NewStart] FROM [p]), [EvtStop] = (SELECT [NewStop] FROM [p]),
  [EvtText] = (SELECT [NewText] FROM [p])
WHERE [EvtID] = (SELECT [UpdID] FROM [p]) AND [EvtCluster] IS NULL)"},
    });

    addAll(catalogue, {
        {"spEventSetAppend", {Long("ClusterID"), Long("NewName")},
         R"({p}INSERT INTO [T_Events] ([EvtName], [EvtType], [EvtStart], [EvtStop], [EvtText], [EvtCluster])
SELECT [p].[NewName], [e].[EvtType], [e].[EvtStart], [e].[EvtStop], [e].[EvtText], [e].[EvtCluster]
FROM [p], [T_Events] AS [e] WHERE [e].[EvtCluster] = [p].[ClusterID]
ORDER BY [e].[EvtID] LIMIT 1)"},

        {"spEventSetCreate", {Long("EventID")},
         "UPDATE [T_Events] SET [EvtCluster] = [EvtID] WHERE [EvtID] = ?"},

        {"spEventSetCreateCopy", {Long("EventID"), Long("MemberSet")},
         R"({p}INSERT INTO [T_Events] ([EvtName], [EvtType], [EvtStart], [EvtStop], [EvtText], [EvtCluster])
SELECT [m].[EvtName], [e].[EvtType], [e].[EvtStart], [e].[EvtStop], [e].[EvtText], [e].[EvtCluster]
FROM [p], [T_Events] AS [e], [T_Events] AS [m]
WHERE [e].[EvtID] = [p].[EventID] AND [m].[EvtCluster] = [p].[MemberSet] AND [m].[EvtName] <> [e].[EvtName])"},

        {"spEventSetCreateExcept", {Long("ClusterID"), Long("ExceptID"), Long("NewInst")},
         R"({p}INSERT INTO [T_Recurring] ([RecurEvent], [RecurType], [RecurInst], [RecurParm])
SELECT [m].[EvtID], 0, [p].[NewInst], [x].[EvtID]
FROM [p], [T_Events] AS [m], [T_Events] AS [x]
WHERE [m].[EvtCluster] = [p].[ClusterID] AND [x].[EvtCluster] = [p].[ExceptID] AND [x].[EvtName] = [m].[EvtName]
  AND NOT EXISTS (SELECT 1 FROM [T_Recurring] AS [r]
                  WHERE [r].[RecurEvent] = [m].[EvtID] AND [r].[RecurType] = 0 AND [r].[RecurInst] = [p].[NewInst]))"},

        {"spEventSetCreateRecurring", {Long("ClusterID"), Long("NewMode"), Long("NewInst")},
         R"({p}INSERT INTO [T_Recurring] ([RecurEvent], [RecurType], [RecurInst])
SELECT [m].[EvtID], [p].[NewMode], [p].[NewInst]
FROM [p], [T_Events] AS [m]
WHERE [m].[EvtCluster] = [p].[ClusterID]
  AND NOT ([p].[NewMode] <> 0 AND EXISTS (SELECT 1 FROM [T_Recurring] AS [r]
                                          WHERE [r].[RecurEvent] = [m].[EvtID] AND [r].[RecurType] <> 0))
  AND NOT EXISTS (SELECT 1 FROM [T_Recurring] AS [r]
                  WHERE [r].[RecurEvent] = [m].[EvtID] AND [r].[RecurType] = 0 AND [r].[RecurInst] = [p].[NewInst]))"},

        {"spEventSetDetach", {Long("ClusterID"), Long("NameID")},
         "UPDATE [T_Events] SET [EvtCluster] = NULL WHERE [EvtCluster] = ? AND [EvtName] = ?"},

        {"spEventSetFirst", {Long("QryCluster")},
         "SELECT [EvtID] FROM [T_Events] WHERE [EvtCluster] = ?",
         {LongCol("EvtID")}},

        // The activity by its key, then its set's members through the set's index. Nearly every
        // activity stands alone, so a file's planner statistics make that index look as if one
        // value found most rows, and the file engine would read the whole table instead: it is
        // named. The server's statistics know the values that are rare.
        {"spEventSetQuery", {Long("QryEvtID")},
         R"(SELECT [m].[EvtID] AS [EvtID], [m].[EvtName] AS [EvtName], [m].[EvtCluster] AS [EvtCluster]
FROM [T_Events] AS [e] CROSS JOIN [T_Events] AS [m] INDEXED BY [ixEvtCluster]
WHERE [e].[EvtID] = ? AND [m].[EvtCluster] = [e].[EvtCluster])",
         {LongCol("EvtID"), LongCol("EvtName"), LongCol("EvtCluster")},
         R"(SELECT [m].[EvtID] AS [EvtID], [m].[EvtName] AS [EvtName], [m].[EvtCluster] AS [EvtCluster]
FROM [T_Events] AS [e] JOIN [T_Events] AS [m] ON [m].[EvtCluster] = [e].[EvtCluster]
WHERE [e].[EvtID] = ?)"},

        // The repeated set whose occurrence the set ClusterID stands in for.
        {"spEventSetQueryRecurBase", {Long("ClusterID")},
         R"(SELECT [e].[EvtCluster] AS [EvtCluster]
FROM [T_Recurring] AS [r]
JOIN [T_Events] AS [e] ON [e].[EvtID] = [r].[RecurEvent]
JOIN [T_Events] AS [m] ON [m].[EvtID] = [r].[RecurParm]
WHERE [r].[RecurType] = 0 AND [m].[EvtCluster] = ?
ORDER BY [r].[RecurEvent], [r].[RecurInst] LIMIT 1)",
         {LongCol("EvtCluster")}},

        // NameID 0 removes the whole set.
        {"spEventSetRemove", {Long("ClusterID"), Long("NameID")},
         R"({p}DELETE FROM [T_Events]
WHERE [EvtCluster] = (SELECT [ClusterID] FROM [p])
  AND ((SELECT [NameID] FROM [p]) = 0 OR [EvtName] = (SELECT [NameID] FROM [p])))"},

        {"spEventSetRemoveExcept", {Long("DelClusterID"), Long("DelInstance")},
         R"({p}DELETE FROM [T_Events] WHERE [EvtID] IN (
  SELECT [r].[RecurParm] FROM [p], [T_Recurring] AS [r] JOIN [T_Events] AS [m] ON [m].[EvtID] = [r].[RecurEvent]
  WHERE [m].[EvtCluster] = [p].[DelClusterID] AND [r].[RecurType] = 0
    AND ([p].[DelInstance] IS NULL OR [r].[RecurInst] = [p].[DelInstance])))"},

        {"spEventSetRemoveRecurring", {Long("DelClusterID")},
         R"(DELETE FROM [T_Recurring]
WHERE [RecurEvent] IN (SELECT [EvtID] FROM [T_Events] WHERE [EvtCluster] = ?))"},

        {"spEventSetRename", {Long("EventID")},
         R"({p}UPDATE [T_Events] SET [EvtCluster] = (SELECT [EventID] FROM [p])
WHERE [EvtCluster] = (SELECT [e].[EvtCluster] FROM [p], [T_Events] AS [e] WHERE [e].[EvtID] = [p].[EventID]))"},

        {"spEventSetUpdate",
         {Long("ClusterID"), Long("NewTypeID"), Date("NewStart"), Date("NewStop"), Text("NewText", 255)},
         R"({p}UPDATE [T_Events] SET
  [EvtType] = (SELECT [NewTypeID] FROM [p]), [EvtStart] = (SELECT [NewStart] FROM [p]),
  [EvtStop] = (SELECT [NewStop] FROM [p]), [EvtText] = (SELECT [NewText] FROM [p])
WHERE [EvtCluster] = (SELECT [ClusterID] FROM [p]))"},

        // Points each member's exception row of occurrence UpdInst at the activity of the same
        // name in the replacement set ExceptID (an occurrence changed again).
        {"spEventSetUpdateExcept", {Long("ClusterID"), Long("ExceptID"), Long("UpdInst")},
         R"({p}UPDATE [T_Recurring] SET
  [RecurParm] = (SELECT MIN([x].[EvtID]) FROM [p], [T_Events] AS [m], [T_Events] AS [x]
                 WHERE [m].[EvtID] = [T_Recurring].[RecurEvent] AND [x].[EvtCluster] = [p].[ExceptID]
                   AND [x].[EvtName] = [m].[EvtName]),
  [RecurIval] = 0
WHERE [RecurType] = 0 AND [RecurInst] = (SELECT [UpdInst] FROM [p])
  AND [RecurEvent] IN (SELECT [m].[EvtID] FROM [p], [T_Events] AS [m], [T_Events] AS [x]
                       WHERE [m].[EvtCluster] = [p].[ClusterID] AND [x].[EvtCluster] = [p].[ExceptID]
                         AND [x].[EvtName] = [m].[EvtName]))"},

        // The rule rows of the members (UpdMode not 0), or their exception rows of occurrence
        // UpdCount (UpdMode 0).
        {"spEventSetUpdateRecurring",
         {Long("ClusterID"), Long("UpdMode"), Long("UpdCount"), Long("UpdIval"), Long("UpdParm")},
         R"({p}UPDATE [T_Recurring] SET
  [RecurType] = (SELECT [UpdMode] FROM [p]), [RecurInst] = (SELECT [UpdCount] FROM [p]),
  [RecurIval] = (SELECT [UpdIval] FROM [p]), [RecurParm] = (SELECT [UpdParm] FROM [p])
WHERE [RecurEvent] IN (SELECT [m].[EvtID] FROM [p], [T_Events] AS [m] WHERE [m].[EvtCluster] = [p].[ClusterID])
  AND (((SELECT [UpdMode] FROM [p]) <> 0 AND [RecurType] <> 0)
    OR ((SELECT [UpdMode] FROM [p]) = 0 AND [RecurType] = 0 AND [RecurInst] = (SELECT [UpdCount] FROM [p]))))"},
    });

    addAll(catalogue, {
        // A rule row only for an activity without any recurrence row; an exception row always
        // (the key refuses a second one for the same occurrence).
        {"spRecurCreate", {Long("NewEvtID"), Long("NewType"), Long("NewInst")},
         R"({p}INSERT INTO [T_Recurring] ([RecurEvent], [RecurType], [RecurInst])
SELECT [e].[EvtID], [p].[NewType], [p].[NewInst]
FROM [p], [T_Events] AS [e]
WHERE [e].[EvtID] = [p].[NewEvtID]
  AND ([p].[NewType] = 0 OR NOT EXISTS (SELECT 1 FROM [T_Recurring] AS [r] WHERE [r].[RecurEvent] = [e].[EvtID])))"},

        {"spRecurQueryAll", {},
         "SELECT [RecurEvent], [RecurType], [RecurInst], [RecurIval], [RecurParm] FROM [T_Recurring]",
         recurColumns()},

        {"spRecurQueryBase", {Long("QryEvtID")},
         R"(SELECT [RecurEvent], [RecurType], [RecurInst], [RecurIval], [RecurParm] FROM [T_Recurring]
WHERE [RecurParm] = ? AND [RecurType] = 0)",
         recurColumns()},

        // One row per rule row, however many groups hold the activity's name and type.
        {"spRecurQueryByCriteria", {Long("QryGroupID"), Long("QryNameID"), Text("QryText", 255)},
         recurSearch.constData(),
         recurListColumns(true),
         recurSearchPg.constData()},

        // Exceptions by occurrence first, the rule last.
        {"spRecurQueryByEvent", {Long("QryEvtID")},
         R"(SELECT [RecurEvent], [RecurType], [RecurInst], [RecurIval], [RecurParm] FROM [T_Recurring]
WHERE [RecurEvent] = ? ORDER BY [RecurType], [RecurInst])",
         recurColumns()},

        // DtgStart and DtgStop are bound but not used: the caller filters the occurrences. The rule
        // rows lead (CROSS JOIN fixes that order on SQLite): a database without planner statistics
        // would otherwise read every activity of the group's names to find the few with rules.
        {"spRecurQueryByGroup", {Long("QryGroupID"), Date("DtgStart"), Date("DtgStop")},
         R"({p}SELECT [e].[EvtID] AS [EvtID], [e].[EvtName] AS [EvtName], [e].[EvtType] AS [EvtType],
  [e].[EvtStart] AS [EvtStart], [e].[EvtStop] AS [EvtStop], [e].[EvtText] AS [EvtText],
  [r].[RecurType] AS [RecurType], [r].[RecurInst] AS [RecurInst], [r].[RecurIval] AS [RecurIval], [r].[RecurParm] AS [RecurParm]
FROM [p] CROSS JOIN [T_Recurring] AS [r]
CROSS JOIN [T_Events] AS [e]
JOIN [T_MapNames] AS [mn] ON [mn].[NameID] = [e].[EvtName] AND [mn].[GroupID] = [p].[QryGroupID]
JOIN [T_MapTypes] AS [mt] ON [mt].[TypeID] = [e].[EvtType] AND [mt].[GroupID] = [mn].[GroupID]
WHERE [e].[EvtID] = [r].[RecurEvent] AND [r].[RecurType] > 0)",
         recurListColumns(false)},

        // The exception rows of every series of the group, in one query rather than one per
        // series; the series lead as in spRecurQueryByGroup.
        {"spRecurExceptByGroup", {Long("QryGroupID")},
         R"({p}SELECT [x].[RecurEvent] AS [RecurEvent], [x].[RecurType] AS [RecurType], [x].[RecurInst] AS [RecurInst],
  [x].[RecurIval] AS [RecurIval], [x].[RecurParm] AS [RecurParm]
FROM [p] CROSS JOIN [T_Recurring] AS [r]
CROSS JOIN [T_Events] AS [e]
JOIN [T_MapNames] AS [mn] ON [mn].[NameID] = [e].[EvtName] AND [mn].[GroupID] = [p].[QryGroupID]
JOIN [T_MapTypes] AS [mt] ON [mt].[TypeID] = [e].[EvtType] AND [mt].[GroupID] = [mn].[GroupID]
JOIN [T_Recurring] AS [x] ON [x].[RecurEvent] = [r].[RecurEvent] AND [x].[RecurType] = 0
WHERE [e].[EvtID] = [r].[RecurEvent] AND [r].[RecurType] > 0)",
         recurColumns()},

        {"spRecurQueryExcept", {Long("QryEventID"), Long("QryInst")},
         R"(SELECT [RecurEvent], [RecurType], [RecurInst], [RecurIval], [RecurParm] FROM [T_Recurring]
WHERE [RecurEvent] = ? AND [RecurType] = 0 AND [RecurInst] = ?)",
         recurColumns()},

        {"spRecurRemove", {Long("DelEventID")},
         "DELETE FROM [T_Recurring] WHERE [RecurEvent] = ?"},

        // The exception rows themselves stay until spRecurRemove.
        {"spRecurRemoveExcept", {Long("DelEventID")},
         R"(DELETE FROM [T_Events] WHERE [EvtID] IN (
  SELECT [RecurParm] FROM [T_Recurring] WHERE [RecurEvent] = ? AND [RecurType] = 0))"},

        {"spRecurUpdate", {Long("UpdEvtID"), Long("UpdType"), Long("UpdCount"), Long("UpdIval"), Long("UpdParm")},
         R"({p}UPDATE [T_Recurring] SET
  [RecurType] = (SELECT [UpdType] FROM [p]), [RecurInst] = (SELECT [UpdCount] FROM [p]),
  [RecurIval] = (SELECT [UpdIval] FROM [p]), [RecurParm] = (SELECT [UpdParm] FROM [p])
WHERE [RecurEvent] = (SELECT [UpdEvtID] FROM [p])
  AND (((SELECT [UpdType] FROM [p]) <> 0 AND [RecurType] <> 0)
    OR ((SELECT [UpdType] FROM [p]) = 0 AND [RecurType] = 0 AND [RecurInst] = (SELECT [UpdCount] FROM [p]))))"},
    });
}

} // namespace PelmoraData::queries
