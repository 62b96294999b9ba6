// The links of activities, names (mailboxes) and activity types to the items of an outside
// system, kept for an outside synchroniser. In the update queries a null value keeps the
// column's old value.
#include "data/queries/querybuilder.h"

namespace PelmoraData::queries {

namespace {

// Follows kEventLinkColumns: seven activity columns, five link columns, then NameForeign. The
// mailbox key needs that separate name because SyncForeign is already the link's own key.
std::vector<QueryColumn> eventLinkColumns()
{
    auto c = eventColumns();
    for (const auto& s : syncColumns("SyncEvent"))
        c.push_back(s);
    c.push_back(TextCol("NameForeign", 255));
    return c;
}

// Every column of the activity and of its link, and the mailbox key of the activity's name.
constexpr const char* kEventLinkColumns =
    R"([e].[EvtID] AS [EvtID], [e].[EvtText] AS [EvtText], [e].[EvtType] AS [EvtType], [e].[EvtName] AS [EvtName],
  [e].[EvtStart] AS [EvtStart], [e].[EvtStop] AS [EvtStop], [e].[EvtCluster] AS [EvtCluster],
  [s].[SyncEvent] AS [SyncEvent], [s].[SyncState] AS [SyncState], [s].[SyncForeign] AS [SyncForeign],
  [s].[SyncExtraS] AS [SyncExtraS], [s].[SyncExtraN] AS [SyncExtraN], [sn].[SyncForeign] AS [NameForeign])";

// The two twin families of names and types.
void addLinkFamily(ado::QueryCatalogue& catalogue, const QString& entity, const QString& table,
                   const QString& column, const QString& itemTable, const QString& itemKey, const char* idParam,
                   const char* newParam)
{
    // Table and column names can't be bound as parameters, so they are spliced in as text. For the
    // name family, DELETE FROM [$T] WHERE [$C] = ? becomes DELETE FROM [T_SyncNames] WHERE
    // [SyncName] = ?. The brackets stay until addAll turns them into quotes.
    auto text = [&](const QByteArray& sql) {
        QString s = QString::fromUtf8(sql);
        s.replace(QLatin1String("$T"), table).replace(QLatin1String("$C"), column);
        s.replace(QLatin1String("$I"), itemTable).replace(QLatin1String("$K"), itemKey);
        return s.toUtf8();
    };
    // The parameter name is set between the two literals, giving [p].[NewName] or [p].[NewType].
    // Selecting from the item table makes the insert add no row, rather than fail, when the item
    // doesn't exist or is already linked.
    const QByteArray add = text(QByteArray(R"({p}INSERT INTO [$T] ([$C], [SyncState], [SyncForeign], [SyncExtraS], [SyncExtraN])
SELECT [i].[$K], [p].[NewState], [p].[NewForeign], [p].[NewExtraS], [p].[NewExtraN]
FROM [p], [$I] AS [i]
WHERE [i].[$K] = [p].[)") + QByteArray(newParam) + R"(]
  AND NOT EXISTS (SELECT 1 FROM [$T] AS [x] WHERE [x].[$C] = [i].[$K]))");
    const QByteArray byForeign = text("SELECT [$C], [SyncState], [SyncForeign], [SyncExtraS], [SyncExtraN] FROM [$T] WHERE [SyncForeign] = ?");
    const QByteArray byID = text("SELECT [$C], [SyncState], [SyncForeign], [SyncExtraS], [SyncExtraN] FROM [$T] WHERE [$C] = ?");
    // QryState is used twice but bound once, which is what the {p} block is for.
    const QByteArray byState = text(R"({p}SELECT [s].[$C] AS [$C], [s].[SyncState] AS [SyncState], [s].[SyncForeign] AS [SyncForeign],
  [s].[SyncExtraS] AS [SyncExtraS], [s].[SyncExtraN] AS [SyncExtraN]
FROM [p], [$T] AS [s] WHERE [p].[QryState] IS NULL OR [s].[SyncState] = [p].[QryState])");
    const QByteArray remove = text("DELETE FROM [$T] WHERE [$C] = ?");
    // COALESCE takes the new value unless it is null: with an old state of 2, a NewState of 0
    // stores 0 and a null keeps 2. So this query can't set a column back to null.
    const QByteArray update = text(QByteArray(R"({p}UPDATE [$T] SET
  [SyncForeign] = COALESCE((SELECT [Foreign] FROM [p]), [SyncForeign]),
  [SyncExtraS] = COALESCE((SELECT [ExtraS] FROM [p]), [SyncExtraS]),
  [SyncExtraN] = COALESCE((SELECT [ExtraN] FROM [p]), [SyncExtraN]),
  [SyncState] = COALESCE((SELECT [NewState] FROM [p]), [SyncState])
WHERE [$C] = (SELECT [)") + idParam + "] FROM [p])");

    auto nameOf = [&](const char* action) { return ("spSync" + entity + QLatin1String(action)).toLatin1(); };
    // The indexes 0 to 5 are used by the entries below, so both lists must keep the same order.
    // The array also keeps the built names alive while addAll reads their pointers.
    const QByteArray names[6] = {nameOf("Add"),       nameOf("QueryByForeign"), nameOf("QueryByID"),
                                 nameOf("QueryByState"), nameOf("Remove"),      nameOf("Update")};
    const QByteArray first = column.toLatin1();
    const auto cols = syncColumns(first.constData());
    // A null Foreign finds nothing here, because a comparison with null is never true; in the
    // activity family below, a null Foreign lists every link. In the update entry the state is
    // bound second though the text sets it last, which is harmless because {p} goes by name.
    addAll(catalogue, {
        // A link for an existing item that has none yet.
        {names[0].constData(),
         {Long(newParam), Long("NewState"), Text("NewForeign", 255), Text("NewExtraS", 255), Long("NewExtraN")},
         add.constData()},
        {names[1].constData(), {Text("Foreign", 255)}, byForeign.constData(), cols},
        {names[2].constData(), {Long(idParam)}, byID.constData(), cols},
        // A null state lists every link.
        {names[3].constData(), {Long("QryState")}, byState.constData(), cols},
        {names[4].constData(), {Long(idParam)}, remove.constData()},
        {names[5].constData(),
         {Long(idParam), Long("NewState"), Text("Foreign", 255), Text("ExtraS", 255), Long("ExtraN")},
         update.constData()},
    });
}

} // namespace

// Activity links are written out in full because their queries join the activity and its name's
// mailbox. Name and type links differ only in their table and column names, so addLinkFamily makes
// both from one template.
void addSyncQueries(ado::QueryCatalogue& catalogue)
{
    // The three selects share this list, so each must define the aliases e, s and sn. The join to
    // T_Types in byID returns no column; it only filters. A name with two mailbox links would list
    // its activity's link twice. In byState, with links in states 0, 1 and 3, a null QryState
    // gives those in 1 and 3, while a QryState of 0 gives just the first.
    const QByteArray cols = QByteArray(kEventLinkColumns);
    // Links whose activity is gone are listed with null activity columns.
    const QByteArray byForeign = "{p}SELECT " + cols + R"(
FROM [p], [T_SyncEvents] AS [s]
LEFT JOIN [T_Events] AS [e] ON [e].[EvtID] = [s].[SyncEvent]
LEFT JOIN [T_SyncNames] AS [sn] ON [sn].[SyncName] = [e].[EvtName]
WHERE [p].[Foreign] IS NULL OR [s].[SyncForeign] = [p].[Foreign])";
    // Only links whose activity, its type and its name's mailbox link exist.
    const QByteArray byID = "{p}SELECT " + cols + R"(
FROM [p], [T_SyncEvents] AS [s]
JOIN [T_Events] AS [e] ON [e].[EvtID] = [s].[SyncEvent]
JOIN [T_Types] AS [t] ON [t].[TypeID] = [e].[EvtType]
JOIN [T_SyncNames] AS [sn] ON [sn].[SyncName] = [e].[EvtName]
WHERE [p].[QryEvtID] IS NULL OR [s].[SyncEvent] = [p].[QryEvtID])";
    // A null state lists the links that have something to do (state above 0).
    const QByteArray byState = "{p}SELECT " + cols + R"(
FROM [p], [T_SyncEvents] AS [s]
LEFT JOIN [T_Events] AS [e] ON [e].[EvtID] = [s].[SyncEvent]
LEFT JOIN [T_SyncNames] AS [sn] ON [sn].[SyncName] = [e].[EvtName]
WHERE ([p].[QryState] IS NULL AND [s].[SyncState] > 0) OR [s].[SyncState] = [p].[QryState])";

    // spSyncEventAddAny fills its VALUES by position, so this order must stay that of its column
    // list: event, state, foreign key, then the two extras. spSyncEventAdd reads the same
    // parameters by name.
    const std::vector<QueryParam> newLink{Long("NewEvt"), Long("NewState"), Text("NewForeign", 255),
                                          Text("NewExtraS", 255), Long("NewExtraN")};
    // spSyncEventAdd inserts nothing when the name has no mailbox link or two of them, while
    // spSyncEventSetAppend accepts one or more and takes the member with the lowest EvtID.
    // spSyncEventRemoveByName and spSyncEventSetUpdate find links through T_Events, so they must
    // run while the activities still exist. spSyncEventSetUpdate has no COALESCE: a null NewState
    // is stored as null. spSyncEventUpdateByForeign can move a link to another activity through
    // UpdID; spSyncEventUpdateByID uses UpdID only to find the link. Their parameter orders differ
    // as well.
    addAll(catalogue, {
        // Only for an activity whose name has exactly one mailbox link, and only once.
        {"spSyncEventAdd", newLink,
         R"({p}INSERT INTO [T_SyncEvents] ([SyncEvent], [SyncState], [SyncForeign], [SyncExtraS], [SyncExtraN])
SELECT [e].[EvtID], [p].[NewState], [p].[NewForeign], [p].[NewExtraS], [p].[NewExtraN]
FROM [p], [T_Events] AS [e]
WHERE [e].[EvtID] = [p].[NewEvt]
  AND (SELECT COUNT(*) FROM [T_SyncNames] AS [sn] WHERE [sn].[SyncName] = [e].[EvtName]) = 1
  AND NOT EXISTS (SELECT 1 FROM [T_SyncEvents] AS [x] WHERE [x].[SyncEvent] = [e].[EvtID]))"},

        {"spSyncEventAddAny", newLink,
         R"(INSERT INTO [T_SyncEvents] ([SyncEvent], [SyncState], [SyncForeign], [SyncExtraS], [SyncExtraN])
VALUES (?, ?, ?, ?, ?))"},

        {"spSyncEventQueryByForeign", {Text("Foreign", 255)}, byForeign.constData(), eventLinkColumns()},
        {"spSyncEventQueryByID", {Long("QryEvtID")}, byID.constData(), eventLinkColumns()},
        {"spSyncEventQueryByState", {Long("QryState")}, byState.constData(), eventLinkColumns()},

        {"spSyncEventRemoveByForeign", {Text("DelForeign", 255)},
         "DELETE FROM [T_SyncEvents] WHERE [SyncForeign] = ?"},

        {"spSyncEventRemoveByID", {Long("DelID")},
         "DELETE FROM [T_SyncEvents] WHERE [SyncEvent] = ?"},

        {"spSyncEventRemoveByName", {Long("DelName")},
         "DELETE FROM [T_SyncEvents] WHERE [SyncEvent] IN (SELECT [EvtID] FROM [T_Events] WHERE [EvtName] = ?)"},

        // A link still to be made (state 3, create) for the set's member of that name, when the
        // name has a mailbox.
        {"spSyncEventSetAppend", {Long("Cluster"), Long("AppName")},
         R"(INSERT INTO [T_SyncEvents] ([SyncEvent], [SyncState], [SyncForeign], [SyncExtraS], [SyncExtraN])
SELECT [e].[EvtID], 3, NULL, NULL, NULL
FROM [T_Events] AS [e]
WHERE [e].[EvtCluster] = ? AND [e].[EvtName] = ?
  AND EXISTS (SELECT 1 FROM [T_SyncNames] AS [sn] WHERE [sn].[SyncName] = [e].[EvtName])
ORDER BY [e].[EvtID] LIMIT 1)"},

        // A null name sets the state of every member's link.
        {"spSyncEventSetUpdate", {Long("Cluster"), Long("UpdName"), Long("NewState")},
         R"({p}UPDATE [T_SyncEvents] SET [SyncState] = (SELECT [NewState] FROM [p])
WHERE [SyncEvent] IN (SELECT [e].[EvtID] FROM [p], [T_Events] AS [e]
                      WHERE [e].[EvtCluster] = [p].[Cluster] AND ([p].[UpdName] IS NULL OR [e].[EvtName] = [p].[UpdName])))"},

        {"spSyncEventUpdateByForeign",
         {Text("UpdForeign", 255), Long("UpdState"), Long("UpdID"), Text("UpdExtraS", 255), Long("UpdExtraN")},
         R"({p}UPDATE [T_SyncEvents] SET
  [SyncEvent] = COALESCE((SELECT [UpdID] FROM [p]), [SyncEvent]),
  [SyncState] = COALESCE((SELECT [UpdState] FROM [p]), [SyncState]),
  [SyncExtraS] = COALESCE((SELECT [UpdExtraS] FROM [p]), [SyncExtraS]),
  [SyncExtraN] = COALESCE((SELECT [UpdExtraN] FROM [p]), [SyncExtraN])
WHERE [SyncForeign] = (SELECT [UpdForeign] FROM [p]))"},

        {"spSyncEventUpdateByID",
         {Long("UpdID"), Long("UpdState"), Text("UpdForeign", 255), Text("UpdExtraS", 255), Long("UpdExtraN")},
         R"({p}UPDATE [T_SyncEvents] SET
  [SyncState] = COALESCE((SELECT [UpdState] FROM [p]), [SyncState]),
  [SyncForeign] = COALESCE((SELECT [UpdForeign] FROM [p]), [SyncForeign]),
  [SyncExtraS] = COALESCE((SELECT [UpdExtraS] FROM [p]), [SyncExtraS]),
  [SyncExtraN] = COALESCE((SELECT [UpdExtraN] FROM [p]), [SyncExtraN])
WHERE [SyncEvent] = (SELECT [UpdID] FROM [p]))"},
    });

    // Registers spSyncNameAdd, spSyncNameQueryByForeign and the other four. The link table and its
    // key come first, then the item table and its key; swapping the pairs would still compile but
    // address the wrong tables.
    addLinkFamily(catalogue, QStringLiteral("Name"), QStringLiteral("T_SyncNames"), QStringLiteral("SyncName"),
                  QStringLiteral("T_Names"), QStringLiteral("NameID"), "NameID", "NewName");
    // The same six queries for activity types, with SyncType pointing at T_Types.TypeID.
    addLinkFamily(catalogue, QStringLiteral("Type"), QStringLiteral("T_SyncTypes"), QStringLiteral("SyncType"),
                  QStringLiteral("T_Types"), QStringLiteral("TypeID"), "TypeID", "NewType");
}

} // namespace PelmoraData::queries
