// On a database of 200,000 activities, the period and group queries reach a group's activities
// through its memberships and the activities' name index: they never read T_Events whole, for a
// small group nor for one that holds a large share of the activities. The period listing and the
// search with dates bound the name's activities by start on both sides, so they read the period
// and not the years after it; a database of the earlier build does so once upgraded.
#include "data/schema/tests/testdatabase.h"
#include "platform/com/oledate.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

using namespace PelmoraTest;

namespace {

class PlanTest : public ::testing::TestWithParam<Engine> {
protected:
    static void SetUpTestSuite() {}

    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
        std::string skip;
        db = TestDatabase::create(GetParam(), skip);
        if (!db)
            GTEST_SKIP() << skip;
        // 100 groups of 5 names each, 10 types offered everywhere, 400 activities per name
        // spread over ten years (to 2025-11-20); group 104 holds names 2-206, 41% of them.
        db->connection()->BeginTrans();
        if (db->postgres()) {
            db->exec(QStringLiteral(R"(
INSERT INTO "T_Groups" ("GroupText") SELECT 'G' || g FROM generate_series(1, 101) AS g;
INSERT INTO "T_Names" ("NameText", "NameOwner") SELECT 'N' || n, 3 FROM generate_series(1, 500) AS n;
INSERT INTO "T_Types" ("TypeText") SELECT 'T' || t FROM generate_series(1, 10) AS t;
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") SELECT n + 1, 4 + (n - 1) / 5, n FROM generate_series(1, 500) AS n;
INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") SELECT n + 1, 104, n FROM generate_series(1, 205) AS n;
INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") SELECT t, g, t FROM generate_series(1, 10) AS t, generate_series(4, 104) AS g;
INSERT INTO "T_Events" ("EvtName", "EvtType", "EvtStart", "EvtStop", "EvtText")
  SELECT 2 + i % 500, 1 + i % 10, TIMESTAMP '2016-01-01' + (i * INTERVAL '26 minutes'),
         TIMESTAMP '2016-01-01' + (i * INTERVAL '26 minutes') + INTERVAL '1 hour', 'E' || i
  FROM generate_series(1, 200000) AS i;
INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst") SELECT i, 1, 10 FROM generate_series(1, 200000, 100) AS i;
)"));
        } else {
            db->exec(QStringLiteral(R"(
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 101)
  INSERT INTO "T_Groups" ("GroupText") SELECT 'G' || x FROM c;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500)
  INSERT INTO "T_Names" ("NameText", "NameOwner") SELECT 'N' || x, 3 FROM c;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10)
  INSERT INTO "T_Types" ("TypeText") SELECT 'T' || x FROM c;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500)
  INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") SELECT x + 1, 4 + (x - 1) / 5, x FROM c;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 205)
  INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") SELECT x + 1, 104, x FROM c;
WITH RECURSIVE t(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM t WHERE x < 10),
               g(y) AS (SELECT 4 UNION ALL SELECT y + 1 FROM g WHERE y < 104)
  INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") SELECT x, y, x FROM t, g;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000)
  INSERT INTO "T_Events" ("EvtName", "EvtType", "EvtStart", "EvtStop", "EvtText")
  SELECT 2 + x % 500, 1 + x % 10, 42370.0 + x * 26.0 / 1440.0, 42370.0 + x * 26.0 / 1440.0 + 1.0 / 24.0, 'E' || x FROM c;
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 100 FROM c WHERE x < 199900)
  INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst") SELECT x, 1, 10 FROM c;
)"));
        }
        db->connection()->CommitTrans();
        // The server's autovacuum does both for a table that grew this much.
        db->exec(db->postgres() ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
    }

    // The engine's plan of a stored query's text with these parameter values; for a statement the
    // server plans once, the plan it keeps for any values.
    QString plan(const QString& name, const std::vector<com::Variant>& args)
    {
        const ado::StoredQuery* q = ado::QueryCatalogue::instance().find(name);
        if (db->postgres() && q->genericPlan)
            return genericPlan(*q, args);
        ado::Command cmd;
        cmd.setActiveConnection(db->connection());
        cmd.setCommandType(ado::adCmdText);
        cmd.setCommandText((db->postgres() ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) +
                           db->textOf(name));
        for (size_t i = 0; i < args.size(); ++i)
            cmd.parameters().Append(cmd.CreateParameter(q->params[i].name, q->params[i].type, ado::adParamInput,
                                                        q->params[i].size, args[i]));
        auto rs = cmd.Execute();
        QString text;
        while (!rs->isEOF()) {
            auto& f = rs->fields();
            for (int i = 0; i < f.Count(); ++i)
                text += f.Item(i).Value().debugText() + u' ';
            text += u'\n';
            rs->MoveNext();
        }
        rs->Close();
        return text;
    }

    QString genericPlan(const ado::StoredQuery& q, const std::vector<com::Variant>& args)
    {
        QStringList types, values;
        for (size_t i = 0; i < q.params.size(); ++i) {
            const bool date = q.params[i].type == ado::DataType::adDate;
            types << (date ? QStringLiteral("timestamp") : QStringLiteral("integer"));
            if (date) {
                const com::CivilDateTime c = com::civilFromOle(com::CDate(args[i]));
                values << QStringLiteral("'%1-%2-%3 %4:%5:%6'")
                              .arg(c.year).arg(c.month).arg(c.day).arg(c.hour).arg(c.minute).arg(c.second);
            } else {
                values << QString::number(com::CLng(args[i]));
            }
        }
        QString text = db->textOf(q.name);
        for (int i = 1; text.contains(u'?'); ++i)
            text.replace(text.indexOf(u'?'), 1, QStringLiteral("$%1").arg(i));
        db->exec(QStringLiteral("PREPARE generic_probe(%1) AS %2").arg(types.join(u','), text));
        db->exec(QStringLiteral("SET plan_cache_mode = force_generic_plan"));
        QString out;
        for (const auto& row : db->select(QStringLiteral("EXPLAIN EXECUTE generic_probe(%1)").arg(values.join(u',')), {}))
            out += row.at(0).debugText() + u'\n';
        db->exec(QStringLiteral("RESET plan_cache_mode"));
        db->exec(QStringLiteral("DEALLOCATE generic_probe"));
        return out;
    }

    // A whole read of the activities, in either engine's words.
    static bool scansEvents(const QString& plan)
    {
        return plan.contains(QLatin1String("Seq Scan on \"T_Events\"")) ||
               plan.contains(QRegularExpression(QStringLiteral(R"(SCAN (TABLE )?T_Events\b(?! USING))")));
    }

    std::unique_ptr<TestDatabase> db;
};

TEST_P(PlanTest, GroupAndPeriodQueriesFollowTheGroupsRows)
{
    const double start = 44000.0, stop = 44030.0;
    const struct {
        const char* name;
        std::vector<com::Variant> args;
    } cases[] = {
        {"spEventQueryByGroup", {int32_t(50), Date(start), Date(stop)}},
        {"spRecurQueryByGroup", {int32_t(50), Date(start), Date(stop)}},
        {"spRecurExceptByGroup", {int32_t(50)}},
        {"spEventFindGroup", {int32_t(1234), QStringLiteral("anna")}},
        {"spMapNamesQuery", {int32_t(50)}},
        {"spMapNamesQueryItem", {int32_t(50), int32_t(200)}},
    };
    for (const auto& c : cases) {
        const QString p = plan(QString::fromLatin1(c.name), c.args);
        EXPECT_FALSE(scansEvents(p)) << c.name << ":\n" << p.toStdString();
        if (qEnvironmentVariableIsSet("PELMORA_SHOW_PLANS"))
            std::printf("%s:\n%s\n", c.name, qPrintable(p));
    }
    // A group's members (asked at every refresh of the main window) come through the group's
    // index, not by reading every membership; the file engine's choice does not rest on its
    // statistics here, so it is checked there.
    if (!db->postgres()) {
        const QString members = plan(QStringLiteral("spMapNamesQuery"), {int32_t(50)});
        EXPECT_TRUE(members.contains(QRegularExpression(
            QStringLiteral(R"(SEARCH (TABLE )?T_MapNames AS m USING (COVERING )?INDEX T_GroupsT_MapNames \(GroupID=\?\))"))))
            << members.toStdString();
    }
    // And they answer: the activities of the 5 names of group 50 over a month.
    const auto rows = db->query(QStringLiteral("spEventQueryByGroup"), {int32_t(50), Date(start), Date(stop)});
    EXPECT_GT(rows.size(), 0u);
    EXPECT_LT(rows.size(), 100u);
}

// The group of 41% of the names over a month a year before the end of the history, so that a
// tenth of the activities lie after it: its period listing follows the period through the
// name index, as it does for a small group.
TEST_P(PlanTest, PeriodListingFollowsThePeriodForALargeGroup)
{
    const double start = 45620.0, stop = 45650.0;
    const QString p = plan(QStringLiteral("spEventQueryByGroup"), {int32_t(104), Date(start), Date(stop)});
    EXPECT_FALSE(scansEvents(p)) << p.toStdString();
    if (qEnvironmentVariableIsSet("PELMORA_SHOW_PLANS"))
        std::printf("%s\n", qPrintable(p));
    // 205 names of 500 take turns over 200,000 activities 26 minutes apart: 615 to 780 in 30 days.
    const auto rows = db->query(QStringLiteral("spEventQueryByGroup"), {int32_t(104), Date(start), Date(stop)});
    EXPECT_GE(rows.size(), 615u);
    EXPECT_LE(rows.size(), 780u);
}

// The activities of a name are read as a range of starts, bounded above by the period's end and
// below by its start less the name's longest activity.
bool readsByStart(const QString& plan)
{
    static const QRegularExpression sqlite(
        QStringLiteral(R"(USING (COVERING )?INDEX T_NamesT_Events \(EvtName=\? AND EvtStart>\? AND EvtStart<\?\))"));
    static const QRegularExpression pg(QStringLiteral(
        R"(Scan using "T_NamesT_Events" on "T_Events" e[^\n]*\n[^\n]*Index Cond: \(\("EvtName" = [^\n]*\("EvtStart" > [^\n]*\("EvtStart" < )"));
    return plan.contains(sqlite) || plan.contains(pg);
}

TEST_P(PlanTest, PeriodReadsAreBoundedByStartBeforeAndAfterTheUpgrade)
{
    const std::vector<com::Variant> byGroup{int32_t(50), Date(44000.0), Date(44030.0)};
    const std::vector<com::Variant> search{int32_t(50), Null(), Date(44000.0), Date(44030.0), Null()};
    const auto rowsBefore = db->query(QStringLiteral("spEventQueryByGroup"), byGroup);
    const QString listing = plan(QStringLiteral("spEventQueryByGroup"), byGroup);
    EXPECT_TRUE(readsByStart(listing)) << listing.toStdString();
    const QString found = plan(QStringLiteral("spEventQueryByCriteria"), search);
    EXPECT_TRUE(readsByStart(found)) << found.toStdString();
    if (qEnvironmentVariableIsSet("PELMORA_SHOW_PLANS"))
        std::printf("%s\n%s\n", qPrintable(listing), qPrintable(found));

    // The earlier build's schema: still no whole read, and the same rows.
    db->exec(QStringLiteral(R"(DROP INDEX "ixEvtLength")"));
    db->exec(QStringLiteral(R"(DROP INDEX "T_NamesT_Events")"));
    db->exec(db->postgres()
                 ? QStringLiteral(R"(CREATE INDEX "T_NamesT_Events" ON "T_Events" ("EvtName", "EvtStop") INCLUDE ("EvtStart", "EvtID", "EvtType", "EvtText"))")
                 : QStringLiteral(R"(CREATE INDEX "T_NamesT_Events" ON "T_Events" ("EvtName", "EvtStop"))"));
    if (!db->postgres())
        db->exec(QStringLiteral("ANALYZE"));
    const QString earlier = plan(QStringLiteral("spEventQueryByGroup"), byGroup);
    EXPECT_FALSE(scansEvents(earlier)) << earlier.toStdString();
    EXPECT_EQ(db->query(QStringLiteral("spEventQueryByGroup"), byGroup).size(), rowsBefore.size());

    // Upgraded: the file at its next writable open, the server by its upgrade folder.
    if (db->postgres()) {
        QFile f(QStringLiteral(PELMORA_SERVER_SCRIPTS "/1/eventperiod.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        db->connection()->Execute(QString::fromUtf8(f.readAll()));
    } else {
        db->reopen(false);
    }
    const QString upgraded = plan(QStringLiteral("spEventQueryByGroup"), byGroup);
    EXPECT_TRUE(readsByStart(upgraded)) << upgraded.toStdString();
    EXPECT_EQ(db->query(QStringLiteral("spEventQueryByGroup"), byGroup).size(), rowsBefore.size());
}

// The file engine reads a period's rows from the name's index alone (it carries every listed
// column; read through the table, each row costs a page of its own) and the name's longest
// activity from its length index, with statistics, without them (the program never gathers
// any), and in a file of the build before once upgraded, whose new index has none while the
// others keep theirs.
TEST_P(PlanTest, FilePeriodListingReadsTheNameIndexAlone)
{
    if (db->postgres())
        GTEST_SKIP() << "the server's name index has carried the listed columns since its upgrade folder 1";
    const std::vector<com::Variant> byGroup{int32_t(104), Date(45620.0), Date(45650.0)};
    const auto rows = db->query(QStringLiteral("spEventQueryByGroup"), byGroup);
    static const QRegularExpression covering(QStringLiteral(
        R"(SEARCH (TABLE )?T_Events AS e USING COVERING INDEX T_NamesT_Events \(EvtName=\? AND EvtStart>\? AND EvtStart<\?\))"));
    static const QRegularExpression longest(QStringLiteral(R"(SEARCH (TABLE )?T_Events AS x USING (COVERING )?INDEX ixEvtLength)"));
    auto expectPlan = [&](const char* when) {
        const QString p = plan(QStringLiteral("spEventQueryByGroup"), byGroup);
        EXPECT_EQ(p.count(covering), 2) << when << ":\n" << p.toStdString();
        EXPECT_EQ(p.count(longest), 2) << when << ":\n" << p.toStdString();
        EXPECT_FALSE(p.contains(QLatin1String("TEMP B-TREE"))) << when << ":\n" << p.toStdString();
        EXPECT_EQ(db->query(QStringLiteral("spEventQueryByGroup"), byGroup), rows) << when;
    };
    expectPlan("analysed");

    db->exec(QStringLiteral("DROP TABLE sqlite_stat1"));
    db->reopen(false);
    expectPlan("without statistics");

    // The build before: the name's index on (name, start, stop), all of it analysed.
    db->exec(QStringLiteral(R"(DROP INDEX "T_NamesT_Events")"));
    db->exec(QStringLiteral(R"(CREATE INDEX "T_NamesT_Events" ON "T_Events" ("EvtName", "EvtStart", "EvtStop"))"));
    db->exec(QStringLiteral("ANALYZE"));
    db->reopen(true);
    const QString before = plan(QStringLiteral("spEventQueryByGroup"), byGroup);
    EXPECT_TRUE(readsByStart(before)) << before.toStdString();
    EXPECT_EQ(db->query(QStringLiteral("spEventQueryByGroup"), byGroup), rows);
    db->reopen(false);
    expectPlan("upgraded");
    EXPECT_EQ(com::CLng(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_stat1 WHERE idx = 'T_NamesT_Events'"))),
              1)
        << "the index the upgrade made is measured as the others are";
}

// A search for a group or a name over more than two years, or without both dates, reads that
// group's (or name's) activities through the name index, not the whole table, and finds what a
// plain reading of the table finds; so does the search over every group, which reads it whole.
TEST_P(PlanTest, ALongSearchForAGroupOrNameReadsItsNames)
{
    const com::Variant none = Null();
    const struct {
        const char* label;
        std::vector<com::Variant> args;
        const char* plain; // the same activities, read from the table
    } cases[] = {
        {"a group's whole span", {int32_t(50), none, Date(42000.0), Date(46000.0), none},
         R"("EvtName" IN (SELECT "NameID" FROM "T_MapNames" WHERE "GroupID" = 50))"},
        {"a group without dates", {int32_t(104), none, none, none, none},
         R"("EvtName" IN (SELECT "NameID" FROM "T_MapNames" WHERE "GroupID" = 104))"},
        {"a name over three years", {none, int32_t(7), Date(43000.0), Date(44100.0), none},
         R"("EvtName" = 7 AND "EvtStart" < 44100.0 AND "EvtStop" > 43000.0)"},
        {"a group's text from a day on", {int32_t(50), none, Date(44000.0), none, QStringLiteral("E1%")},
         R"("EvtName" IN (SELECT "NameID" FROM "T_MapNames" WHERE "GroupID" = 50) AND "EvtStop" > 44000.0 AND substr("EvtText", 1, 2) = 'E1')"},
    };
    // Each name's activities through its index, whatever their dates; the whole read's branch is
    // entered only for a search over every group and name (its parameters lead it).
    static const QRegularExpression byName(QStringLiteral(
        R"re(SEARCH (TABLE )?T_Events AS e USING COVERING INDEX T_NamesT_Events \(EvtName=\?\)|)re"
        R"re(Scan using "T_NamesT_Events" on "T_Events" e[^\n]*\n[^\n]*Index Cond: \("EvtName" = mn[_0-9]*\."NameID"\))re"));
    for (const auto& c : cases) {
        const QString p = plan(QStringLiteral("spEventQueryByCriteria"), c.args);
        EXPECT_TRUE(p.contains(byName)) << c.label << ":\n" << p.toStdString();
        QString plain = QString::fromLatin1(c.plain);
        if (db->postgres())
            plain.replace(QStringLiteral("44100.0"), QStringLiteral("TIMESTAMP '2020-09-26'"))
                .replace(QStringLiteral("43000.0"), QStringLiteral("TIMESTAMP '2017-09-22'"))
                .replace(QStringLiteral("44000.0"), QStringLiteral("TIMESTAMP '2020-06-18'"));
        const int32_t expected = com::CLng(db->scalar(QStringLiteral(
            R"(SELECT count(*) FROM "T_Events" WHERE %1 AND NOT EXISTS (SELECT 1 FROM "T_Recurring" WHERE "RecurEvent" = "EvtID"))")
                                                         .arg(plain)));
        EXPECT_GT(expected, 0) << c.label;
        EXPECT_EQ(db->query(QStringLiteral("spEventQueryByCriteria"), c.args).size(), static_cast<size_t>(expected))
            << c.label;
    }
    const auto all = db->query(QStringLiteral("spEventQueryByCriteria"), {none, none, Date(42000.0), Date(46000.0), none});
    EXPECT_EQ(all.size(), static_cast<size_t>(com::CLng(db->scalar(QStringLiteral(
                              R"(SELECT count(*) FROM "T_Events" WHERE NOT EXISTS (SELECT 1 FROM "T_Recurring" WHERE "RecurEvent" = "EvtID"))")))));
}

// The activity editor reads the set of the activity it opens through the activity's own key and
// the set's index, with the planner's statistics too: there nearly every activity stands alone
// (no set), which makes the set's index look as if it found every row.
TEST_P(PlanTest, AnActivitysSetIsReadThroughItsKey)
{
    db->exec(QStringLiteral(R"(UPDATE "T_Events" SET "EvtCluster" = 1234 WHERE "EvtID" IN (1234, 1235, 1236))"));
    const QString p = plan(QStringLiteral("spEventSetQuery"), {int32_t(1235)});
    EXPECT_FALSE(scansEvents(p)) << p.toStdString();
    if (!db->postgres()) {
        EXPECT_TRUE(p.contains(QRegularExpression(QStringLiteral(R"(SEARCH (TABLE )?T_Events AS m USING (COVERING )?INDEX ixEvtCluster)"))))
            << p.toStdString();
    }
    EXPECT_EQ(db->query(QStringLiteral("spEventSetQuery"), {int32_t(1235)}).size(), 3u);
    EXPECT_EQ(db->query(QStringLiteral("spEventSetQuery"), {int32_t(99)}).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, PlanTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return engineName(info.param); });

} // namespace
