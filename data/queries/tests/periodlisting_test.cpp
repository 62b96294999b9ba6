// The period listing and the search with dates read a name's activities by start, bounded below
// by the name's longest activity. They must list exactly the rows of the plain overlap test
// (stop after the period's start, start before its end) on a file of mixed lengths (minutes to
// years, empty, reversed and open-ended activities, series and their replacements), and a
// database made before the two indexes, or before the name's index carried the listed columns,
// must list the same rows before and after it gains them.
#include "data/schema/tests/testdatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <random>

using namespace PelmoraTest;

namespace {

using Args = std::vector<std::pair<ado::DataType, com::Variant>>;

constexpr double kFirst = 44197.0; // 2021-01-01
constexpr double kSpan = 4 * 365.0;
constexpr double kMinute = 1.0 / 1440.0;

// The plain overlap tests the listings must agree with, one row per group holding both the
// name and the type, as the listings give them.
const char* const kReferenceListing = R"(WITH p AS (SELECT CAST(? AS INTEGER) AS g, CAST(? AS TIMESTAMP) AS d0, CAST(? AS TIMESTAMP) AS d1)
SELECT e."EvtID", e."EvtName", e."EvtType", e."EvtStart", e."EvtStop", e."EvtText"
FROM p, "T_MapNames" AS mn
JOIN "T_Events" AS e ON e."EvtName" = mn."NameID"
JOIN "T_MapTypes" AS mt ON mt."TypeID" = e."EvtType" AND mt."GroupID" = mn."GroupID"
WHERE (p.g IS NULL OR mn."GroupID" = p.g) AND e."EvtStop" > p.d0 AND e."EvtStart" < p.d1
  AND NOT EXISTS (SELECT 1 FROM "T_Recurring" AS r WHERE r."RecurEvent" = e."EvtID"))";

const char* const kReferenceSearch = R"(WITH p AS (SELECT CAST(? AS INTEGER) AS g, CAST(? AS INTEGER) AS n,
  CAST(? AS TIMESTAMP) AS d0, CAST(? AS TIMESTAMP) AS d1)
SELECT DISTINCT e."EvtID", nm."NameText", t."TypeText", e."EvtStart", e."EvtStop", e."EvtText"
FROM p, "T_Events" AS e
JOIN "T_Names" AS nm ON nm."NameID" = e."EvtName"
JOIN "T_Types" AS t ON t."TypeID" = e."EvtType"
JOIN "T_MapNames" AS mn ON mn."NameID" = e."EvtName"
JOIN "T_MapTypes" AS mt ON mt."TypeID" = e."EvtType" AND mt."GroupID" = mn."GroupID"
WHERE NOT EXISTS (SELECT 1 FROM "T_Recurring" AS r WHERE r."RecurEvent" = e."EvtID")
  AND (p.d1 IS NULL OR e."EvtStart" < p.d1) AND (p.d0 IS NULL OR e."EvtStop" > p.d0)
  AND (p.g IS NULL OR mn."GroupID" = p.g) AND (p.n IS NULL OR e."EvtName" = p.n))";

std::vector<std::string> sorted(const std::vector<Row>& rows)
{
    std::vector<std::string> out;
    for (const Row& r : rows) {
        std::string line;
        // Dates compare by value: the plain query's file-engine dates come back as numbers.
        for (const com::Variant& v : r)
            line += (v.isDate() || v.type() == com::VarType::Double ? QString::number(com::CDbl(v), 'f', 8) : v.debugText()).toStdString() + '|';
        out.push_back(std::move(line));
    }
    std::sort(out.begin(), out.end());
    return out;
}

com::Variant dateOrNull(double d)
{
    return d == 0 ? Null() : Date(d);
}

class PeriodListingTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
        std::string skip;
        db = TestDatabase::create(GetParam(), skip);
        if (!db)
            GTEST_SKIP() << skip;
        seed();
    }

    // Groups 4 (names 2-7, types 1-2) and 5 (names 6-13, types 2-3) share names 6 and 7 and
    // type 2. Times are whole minutes, which both engines keep exactly.
    void seed()
    {
        db->connection()->BeginTrans();
        db->exec(QStringLiteral(R"(INSERT INTO "T_Groups" ("GroupText") VALUES ('G4');
INSERT INTO "T_Groups" ("GroupText") VALUES ('G5');
INSERT INTO "T_Types" ("TypeText") VALUES ('T1');
INSERT INTO "T_Types" ("TypeText") VALUES ('T2');
INSERT INTO "T_Types" ("TypeText") VALUES ('T3');
INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (1, 4, 1);
INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (2, 4, 2);
INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (2, 5, 1);
INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (3, 5, 2);)"));
        for (int n = 2; n <= 13; ++n) {
            db->exec(QStringLiteral(R"(INSERT INTO "T_Names" ("NameText") VALUES ('N%1'))").arg(n));
            if (n <= 7)
                db->exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (%1, 4, %1))").arg(n));
            if (n >= 6)
                db->exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (%1, 5, %1))").arg(n));
        }
        std::mt19937 rng(56);
        auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        auto minutes = [](double days) { return std::round(days * 1440.0) / 1440.0; };
        ado::Command insert;
        insert.setActiveConnection(db->connection());
        insert.setCommandType(ado::adCmdText);
        insert.setCommandText(QStringLiteral(
            R"(INSERT INTO "T_Events" ("EvtName", "EvtType", "EvtStart", "EvtStop", "EvtText") VALUES (?, ?, ?, ?, ?))"));
        auto& ps = insert.parameters();
        ps.Append(insert.CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, com::Variant()));
        ps.Append(insert.CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, com::Variant()));
        ps.Append(insert.CreateParameter(QString(), ado::DataType::adDate, ado::adParamInput, 0, com::Variant()));
        ps.Append(insert.CreateParameter(QString(), ado::DataType::adDate, ado::adParamInput, 0, com::Variant()));
        ps.Append(insert.CreateParameter(QString(), ado::DataType::adVarWChar, ado::adParamInput, 255, com::Variant()));
        for (int i = 0; i < 3000; ++i) {
            const double start = minutes(kFirst + uniform(0, kSpan));
            const int kind = static_cast<int>(uniform(0, 1000));
            double length;
            if (kind < 650)
                length = uniform(15, 240) * kMinute;
            else if (kind < 850)
                length = uniform(1, 5);
            else if (kind < 940)
                length = uniform(7, 60);
            else if (kind < 955)
                length = uniform(180, 730); // a name's long activities widen its own slack only
            else if (kind < 970)
                length = 0;
            else
                length = -uniform(1, 90) * kMinute; // a stop before the start lists nowhere
            // Names 12 and 13 hold short activities only; 13 holds one that spans all four years.
            int name = 2 + static_cast<int>(uniform(0, 12));
            if (name >= 12 && length > 1)
                length = 1.0 / 24;
            if (i == 1500) {
                name = 13;
                length = kSpan;
            }
            com::Variant startValue = Date(start), stopValue = Date(minutes(start + length));
            if (kind >= 990)
                (kind % 2 ? startValue : stopValue) = Null();
            ps.Item(0)->setValue(com::Variant(int32_t(name)));
            ps.Item(1)->setValue(com::Variant(int32_t(1 + i % 3)));
            ps.Item(2)->setValue(startValue);
            ps.Item(3)->setValue(stopValue);
            ps.Item(4)->setValue(QStringLiteral("E%1").arg(i));
            insert.Execute();
        }
        // Series: every 97th activity carries a rule; every third series has a changed
        // occurrence whose replacement is an activity of its own (listed) and an exception row.
        for (int i = 1, s = 0; i <= 3000; i += 97, ++s) {
            db->exec(QStringLiteral(R"(INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst", "RecurIval") VALUES (%1, 1, 20, 1))")
                         .arg(i));
            if (s % 3 == 0)
                db->exec(QStringLiteral(R"(INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst", "RecurParm") VALUES (%1, 0, 3, %2))")
                             .arg(i)
                             .arg(i + 1));
        }
        db->connection()->CommitTrans();
        db->exec(QStringLiteral("ANALYZE"));
    }

    // Periods at the data's start, inside, at its end, before and after it, of a day to a year,
    // and periods whose bounds fall exactly on an activity's start or stop.
    std::vector<std::pair<double, double>> periods()
    {
        std::vector<std::pair<double, double>> out = {
            {kFirst - 30, kFirst},        {kFirst, kFirst + 1},         {kFirst, kFirst + 31},
            {kFirst + 700, kFirst + 707}, {kFirst + 1000, kFirst + 1365}, {kFirst + kSpan - 31, kFirst + kSpan},
            {kFirst + kSpan, kFirst + kSpan + 800}, {kFirst - 3000, kFirst + 3000},
        };
        for (const Row& r : db->select(QStringLiteral(
                 R"(SELECT "EvtStart", "EvtStop" FROM "T_Events" WHERE "EvtID" IN (7, 400, 1501, 2222) ORDER BY "EvtID")"))) {
            if (r[0].isNull() || r[1].isNull())
                continue;
            const double s = com::CDbl(r[0]), e = com::CDbl(r[1]);
            out.push_back({s, s + 7});
            out.push_back({s - 7, s});
            out.push_back({e, e + 1});
            out.push_back({e - 1, e});
        }
        return out;
    }

    std::vector<std::string> listing(const com::Variant& group, double d0, double d1)
    {
        return sorted(db->query(QStringLiteral("spEventQueryByGroup"), {group, Date(d0), Date(d1)}));
    }

    std::vector<std::string> reference(const com::Variant& group, double d0, double d1)
    {
        return sorted(db->select(QString::fromLatin1(kReferenceListing),
                                 Args{{ado::DataType::adInteger, group},
                                      {ado::DataType::adDate, Date(d0)},
                                      {ado::DataType::adDate, Date(d1)}}));
    }

    // Every period for group 4, group 5 and all groups; the number of rows compared.
    size_t expectListingsAgree(const char* when)
    {
        size_t compared = 0;
        for (const auto& [d0, d1] : periods()) {
            for (const com::Variant& g : {com::Variant(int32_t(4)), com::Variant(int32_t(5)), Null()}) {
                const auto want = reference(g, d0, d1);
                EXPECT_EQ(listing(g, d0, d1), want) << when << ": group " << g.debugText().toStdString() << ", "
                                                    << d0 << " to " << d1;
                compared += want.size();
            }
        }
        return compared;
    }

    std::unique_ptr<TestDatabase> db;
};

TEST_P(PeriodListingTest, ListsTheRowsOfThePlainOverlapTest)
{
    EXPECT_GT(expectListingsAgree("new database"), 2000u);
    // An activity that ends exactly at the period's start, or starts at its end, is not listed.
    const Row edge = db->select(QStringLiteral(R"(SELECT "EvtStart", "EvtStop" FROM "T_Events" WHERE "EvtID" = 400)")).front();
    const double s = com::CDbl(edge[0]), e = com::CDbl(edge[1]);
    auto ids = [&](double d0, double d1) {
        std::vector<int32_t> out;
        for (const Row& r : db->query(QStringLiteral("spEventQueryByGroup"), {Null(), Date(d0), Date(d1)}))
            out.push_back(com::CLng(r[0]));
        return out;
    };
    auto lists400 = [&](double d0, double d1) {
        const auto found = ids(d0, d1);
        return std::find(found.begin(), found.end(), 400) != found.end();
    };
    EXPECT_FALSE(lists400(e, e + 1));
    EXPECT_FALSE(lists400(s - 1, s));
    EXPECT_TRUE(lists400(s, e));
}

TEST_P(PeriodListingTest, SearchWithDatesListsTheRowsOfThePlainOverlapTest)
{
    size_t compared = 0;
    for (const auto& [d0, d1] : periods()) {
        const struct {
            com::Variant group, name;
            double d0, d1;
        } cases[] = {
            {com::Variant(int32_t(4)), Null(), d0, d1},
            {Null(), Null(), d0, d1},
            {Null(), com::Variant(int32_t(13)), d0, d1},
            {com::Variant(int32_t(5)), Null(), d0, 0},
            {Null(), com::Variant(int32_t(6)), 0, d1},
        };
        for (const auto& c : cases) {
            const auto got = sorted(db->query(QStringLiteral("spEventQueryByCriteria"),
                                              {c.group, c.name, dateOrNull(c.d0), dateOrNull(c.d1), Null()}));
            const auto want = sorted(db->select(QString::fromLatin1(kReferenceSearch),
                                                Args{{ado::DataType::adInteger, c.group},
                                                     {ado::DataType::adInteger, c.name},
                                                     {ado::DataType::adDate, dateOrNull(c.d0)},
                                                     {ado::DataType::adDate, dateOrNull(c.d1)}}));
            EXPECT_EQ(got, want) << "group " << c.group.debugText().toStdString() << ", name "
                                 << c.name.debugText().toStdString() << ", " << c.d0 << " to " << c.d1;
            compared += want.size();
        }
    }
    EXPECT_GT(compared, 2000u);
}

// The schema of the previous build: the name's index on (name, stop) and no length index.
void makeEarlierSchema(TestDatabase& db)
{
    db.exec(QStringLiteral(R"(DROP INDEX "ixEvtLength")"));
    db.exec(QStringLiteral(R"(DROP INDEX "T_NamesT_Events")"));
    db.exec(db.postgres()
                ? QStringLiteral(R"(CREATE INDEX "T_NamesT_Events" ON "T_Events" ("EvtName", "EvtStop") INCLUDE ("EvtStart", "EvtID", "EvtType", "EvtText"))")
                : QStringLiteral(R"(CREATE INDEX "T_NamesT_Events" ON "T_Events" ("EvtName", "EvtStop"))"));
}

// The identity of the length index, which changes if it is made again; empty without it.
QString lengthIndex(TestDatabase& db)
{
    const auto rows = db.select(db.postgres()
                                    ? QStringLiteral("SELECT CAST(oid AS integer) FROM pg_class WHERE relname = 'ixEvtLength'")
                                    : QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'ixEvtLength'"));
    return rows.empty() ? QString() : rows.front().front().debugText();
}

QString nameIndexColumns(TestDatabase& db)
{
    return db.scalar(db.postgres() ? QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'T_NamesT_Events'")
                                   : QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'T_NamesT_Events'"))
        .stringValue();
}

// What the server's upgrade folder runs, as the script runner sends it.
void runServerUpgrade(TestDatabase& db)
{
    QFile f(QStringLiteral(PELMORA_SERVER_SCRIPTS "/1/eventperiod.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    db.connection()->Execute(QString::fromUtf8(f.readAll()));
}

TEST_P(PeriodListingTest, DatabaseOfTheEarlierBuildGainsTheIndexesOnceAndListsTheSameRows)
{
    makeEarlierSchema(*db);
    db->reopen(true);
    EXPECT_TRUE(lengthIndex(*db).isEmpty()) << "a read-only open changes nothing";
    expectListingsAgree("earlier schema");

    if (db->postgres())
        runServerUpgrade(*db);
    else
        db->reopen(false);
    const QString made = lengthIndex(*db);
    ASSERT_FALSE(made.isEmpty());
    EXPECT_TRUE(nameIndexColumns(*db).contains(QLatin1String(R"(("EvtName", "EvtStart")")))
        << nameIndexColumns(*db).toStdString();
    expectListingsAgree("upgraded");

    // A second open or run leaves it as it is.
    if (db->postgres())
        runServerUpgrade(*db);
    else
        db->reopen(false);
    EXPECT_EQ(lengthIndex(*db), made);
}

// The file of the build before: the name's index on (name, start, stop) beside the length index.
// Its first writable open makes the name's index again with the listed columns and leaves the
// length index as it is; the rows stay the same throughout.
TEST_P(PeriodListingTest, FileOfTheBuildBeforeGainsTheListedColumnsInItsNameIndex)
{
    if (db->postgres())
        GTEST_SKIP() << "the server's name index has carried the listed columns since its upgrade folder 1";
    db->exec(QStringLiteral(R"(DROP INDEX "T_NamesT_Events")"));
    db->exec(QStringLiteral(R"(CREATE INDEX "T_NamesT_Events" ON "T_Events" ("EvtName", "EvtStart", "EvtStop"))"));
    const QString length = lengthIndex(*db);
    db->reopen(true);
    EXPECT_FALSE(nameIndexColumns(*db).contains(QLatin1String("EvtText"))) << "a read-only open changes nothing";
    expectListingsAgree("index of the build before");

    db->reopen(false);
    EXPECT_TRUE(nameIndexColumns(*db).contains(
        QLatin1String(R"(("EvtName", "EvtStart", "EvtStop", "EvtType", "EvtText"))")))
        << nameIndexColumns(*db).toStdString();
    EXPECT_EQ(lengthIndex(*db), length);
    EXPECT_GT(expectListingsAgree("upgraded"), 2000u);
}

INSTANTIATE_TEST_SUITE_P(Engines, PeriodListingTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return engineName(info.param); });

} // namespace
