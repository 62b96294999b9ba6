// The schema on both engines: the template's tables and rows, the key counters, the relations
// and their cascades, and the checks that refuse bad rows.
#include "data/schema/schema.h"
#include "data/schema/tests/testdatabase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace PelmoraTest;

namespace {

// The test below counts rows in each of these, so a table the script failed to create shows up as
// a thrown error.
const std::vector<QString> kTables{
    "T_Events", "T_Groups", "T_MapNames", "T_MapTypes", "T_Messages", "T_NameInfo", "T_Names",
    "T_Properties", "T_Recurring", "T_SyncEvents", "T_SyncNames", "T_SyncTypes", "T_Types", "T_Users"};

// Runs each test once per engine on a database obtained in SetUp. Tests may therefore change rows
// freely and rely on the starting keys, such as the next group being 4.
class SchemaTest : public ::testing::TestWithParam<Engine> {
protected:
    // Skipping in SetUp also skips the test body, so the tests use db without checking it for
    // null.
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
        std::string skip;
        db = TestDatabase::create(GetParam(), skip);
        if (!db)
            GTEST_SKIP() << skip;
    }

    // The condition is given without the word WHERE and goes into the SQL as it stands. Table and
    // column names are quoted because Postgres folds unquoted names to lower case. Both strings
    // are passed to one arg() call, so a percent sign in the condition is not taken for a
    // placeholder.
    int64_t count(const QString& table, const QString& where = QString())
    {
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM \"%1\"%2").arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        return static_cast<int64_t>(com::CDbl(db->scalar(sql)));
    }

    // A name with an activity (and its rule), a membership, a message to and from it, a tag and
    // a mailbox link; returns the name's key.
    int32_t nameWithEverything(const QString& text)
    {
        // The text is pasted between single quotes and then used to find the new key, so it must
        // hold no apostrophe and must differ from call to call.
        db->exec(QStringLiteral("INSERT INTO \"T_Names\" (\"NameText\") VALUES ('%1')").arg(text));
        const auto id = static_cast<int32_t>(com::CDbl(db->scalar(
            QStringLiteral("SELECT \"NameID\" FROM \"T_Names\" WHERE \"NameText\" = '%1'").arg(text))));
        db->exec(QStringLiteral("INSERT INTO \"T_Types\" (\"TypeText\") VALUES ('type of %1')").arg(text));
        const auto type = static_cast<int32_t>(com::CDbl(db->scalar(
            QStringLiteral("SELECT \"TypeID\" FROM \"T_Types\" WHERE \"TypeText\" = 'type of %1'").arg(text))));
        db->exec(QStringLiteral("INSERT INTO \"T_Events\" (\"EvtName\", \"EvtType\", \"EvtText\") VALUES (%1, %2, 'x')")
                     .arg(id)
                     .arg(type));
        // Keys are handed out in rising order, so the highest one belongs to the activity just
        // inserted.
        const auto evt = static_cast<int32_t>(
            com::CDbl(db->scalar(QStringLiteral("SELECT MAX(\"EvtID\") FROM \"T_Events\""))));
        db->exec(QStringLiteral("INSERT INTO \"T_Recurring\" (\"RecurEvent\", \"RecurType\", \"RecurInst\") VALUES (%1, 1, 5)").arg(evt));
        // Group 3 and name 1 are among the starting rows, so this membership and the two messages
        // below satisfy their relations without further setup.
        db->exec(QStringLiteral("INSERT INTO \"T_MapNames\" (\"NameID\", \"GroupID\", \"Pos\") VALUES (%1, 3, 7)").arg(id));
        db->exec(QStringLiteral("INSERT INTO \"T_Messages\" (\"MsgTo\", \"MsgFrom\") VALUES (%1, 1)").arg(id));
        db->exec(QStringLiteral("INSERT INTO \"T_Messages\" (\"MsgTo\", \"MsgFrom\") VALUES (1, %1)").arg(id));
        db->exec(QStringLiteral("INSERT INTO \"T_NameInfo\" (\"InfoName\", \"InfoTag\", \"InfoValue\") VALUES (%1, 'Phone', '1')").arg(id));
        // The name's key is part of the foreign text, giving for example 'ext-2' and 'ext-3', so
        // that a second call does not collide with the unique foreign keys.
        db->exec(QStringLiteral("INSERT INTO \"T_SyncEvents\" (\"SyncEvent\", \"SyncForeign\") VALUES (%1, 'ext-%2')").arg(evt).arg(id));
        db->exec(QStringLiteral("INSERT INTO \"T_SyncNames\" (\"SyncName\", \"SyncForeign\") VALUES (%1, 'box-%2')").arg(id).arg(id));
        return id;
    }

    std::unique_ptr<TestDatabase> db;
};

// Pins the rows that every new database starts with, including their keys, since other tests and
// the key counters build on them.
TEST_P(SchemaTest, EmptyDatabaseHoldsEveryTableAndOnlyTheStartingRows)
{
    for (const auto& t : kTables)
        EXPECT_NO_THROW(count(t)) << t.toStdString();

    const auto groups = db->select(QStringLiteral(
        "SELECT \"GroupID\", \"GroupText\", \"GroupOwner\", \"GroupPos\" FROM \"T_Groups\" ORDER BY \"GroupID\""));
    // Stops the test on a wrong row count, because the loop indexes the rows without checking.
    ASSERT_EQ(groups.size(), 3u) << show(groups);
    const char* texts[] = {"Administrators", "Managers", "Users"};
    for (int i = 0; i < 3; ++i) {
        // Keys follow the order of the texts: i = 0 is Administrators with key 1, i = 2 is Users
        // with key 3.
        EXPECT_TRUE(sameValue(groups[size_t(i)][0], com::Variant(int32_t(i + 1))));
        EXPECT_EQ(groups[size_t(i)][1].stringValue(), QString::fromLatin1(texts[i]));
        EXPECT_TRUE(sameValue(groups[size_t(i)][2], com::Variant(int32_t(1))));
        EXPECT_TRUE(groups[size_t(i)][3].isNull());
    }
    const auto names = db->select(QStringLiteral("SELECT \"NameID\", \"NameText\", \"NameOwner\", \"NameColor\" FROM \"T_Names\""));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0][1].stringValue(), QStringLiteral("{Superuser}"));
    EXPECT_TRUE(sameValue(names[0][3], com::Variant(int32_t(-1))));
    const auto maps = db->select(QStringLiteral(
        "SELECT \"NameID\", \"GroupID\", \"Pos\" FROM \"T_MapNames\" ORDER BY \"GroupID\""));
    ASSERT_EQ(maps.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(sameValue(maps[i][0], com::Variant(int32_t(1))));
        // The only name belongs to all three groups, at position 1 in the first and position 2 in
        // the other two.
        EXPECT_TRUE(sameValue(maps[i][2], com::Variant(int32_t(i == 0 ? 1 : 2))));
    }
    // Descending order puts "Version" at index 0 and "Password" at index 1.
    const auto props = db->select(QStringLiteral("SELECT \"Name\", \"Value\" FROM \"T_Properties\" ORDER BY \"Name\" DESC"));
    ASSERT_EQ(props.size(), 2u) << show(props);
    EXPECT_EQ(props[0][0].stringValue(), QStringLiteral("Version"));
    EXPECT_EQ(props[0][1].stringValue(), QStringLiteral("Osprey"));
    EXPECT_EQ(props[1][0].stringValue(), QStringLiteral("Password"));
    // The password row exists but its value is Null, which is not the same as an empty text.
    EXPECT_TRUE(props[1][1].isNull());
    // These are the tables of kTables without T_Groups, T_Names, T_MapNames and T_Properties,
    // which hold the starting rows checked above.
    for (const char* t : {"T_Events", "T_MapTypes", "T_Messages", "T_NameInfo", "T_Recurring", "T_SyncEvents",
                          "T_SyncNames", "T_SyncTypes", "T_Types", "T_Users"})
        EXPECT_EQ(count(QString::fromLatin1(t)), 0) << t;
}

// The updatable record sets of the "...CreateRS" queries give the keys the counters hold.
TEST_P(SchemaTest, NextGroupIsFourAndNextNameIsTwo)
{
    // Adds a row through a stored query and returns the key the database gave it. The key is read
    // after Update, while the new row is still current, and before Close. With an empty column
    // name no field is set, so the row consists of defaults alone.
    auto addRow = [&](const QString& query, const QString& key, const QString& column, const com::Variant& value) {
        auto rs = std::make_shared<ado::Recordset>();
        rs->Open(query, db->connection(), ado::adOpenKeyset, ado::adLockOptimistic, ado::adCmdStoredProc);
        rs->AddNew();
        if (!column.isEmpty())
            rs->fields().Item(column).setValue(value);
        rs->Update();
        const auto id = rs->fields().Item(key).Value();
        rs->Close();
        return id;
    };
    EXPECT_TRUE(sameValue(addRow(QStringLiteral("spGroupCreateRS"), QStringLiteral("GroupID"), QString(), {}),
                          com::Variant(int32_t(4))));
    EXPECT_TRUE(sameValue(addRow(QStringLiteral("spNameCreateRS"), QStringLiteral("NameID"), QString(), {}),
                          com::Variant(int32_t(2))));
    // A deleted key is not given again.
    db->exec(QStringLiteral("DELETE FROM \"T_Groups\" WHERE \"GroupID\" = 4"));
    // Group 4 is gone and the highest key left is 3, so a counter based on the current maximum
    // would give 4 again. Getting 5 shows that the counter remembers used keys.
    EXPECT_TRUE(sameValue(addRow(QStringLiteral("spGroupCreateRS"), QStringLiteral("GroupID"), QString(), {}),
                          com::Variant(int32_t(5))));
    // The defaults fill what the record set leaves out.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT \"GroupText\" FROM \"T_Groups\" WHERE \"GroupID\" = 5")).stringValue(), QString());
    // The owner defaults to 1, the key of the starting name.
    EXPECT_TRUE(sameValue(db->scalar(QStringLiteral("SELECT \"GroupOwner\" FROM \"T_Groups\" WHERE \"GroupID\" = 5")),
                          com::Variant(int32_t(1))));
}

// Builds two complete sets of rows and deletes the owner of one. The rows of the other name must
// survive, which catches a cascade that removes too much as well as one that removes too little.
TEST_P(SchemaTest, DeletingANameTakesItsActivitiesMembershipsMessagesAndTagsButNotItsLinks)
{
    const int32_t keep = nameWithEverything(QStringLiteral("Keep"));
    const int32_t gone = nameWithEverything(QStringLiteral("Gone"));
    const auto before = count(QStringLiteral("T_Events"));
    // The result is 1 although rows in several tables disappear: only the row deleted directly is
    // counted, not those taken by cascades.
    EXPECT_EQ(db->exec(QStringLiteral("DELETE FROM \"T_Names\" WHERE \"NameID\" = %1").arg(gone)), 1);
    const QString g = QString::number(gone);
    EXPECT_EQ(count(QStringLiteral("T_Events"), "\"EvtName\" = " + g), 0);
    EXPECT_EQ(count(QStringLiteral("T_Events")), before - 1);
    // The rule refers to the activity, not to the name, so it goes in a second step: name, then
    // activity, then rule. The one left belongs to "Keep".
    EXPECT_EQ(count(QStringLiteral("T_Recurring")), 1);
    EXPECT_EQ(count(QStringLiteral("T_MapNames"), "\"NameID\" = " + g), 0);
    EXPECT_EQ(count(QStringLiteral("T_Messages"), "\"MsgTo\" = " + g + " OR \"MsgFrom\" = " + g), 0);
    // Each name has one message to it and one from it, four in all. Both relations cascade, so two
    // remain.
    EXPECT_EQ(count(QStringLiteral("T_Messages")), 2);
    EXPECT_EQ(count(QStringLiteral("T_NameInfo"), "\"InfoName\" = " + g), 0);
    // The synchroniser's links stay.
    EXPECT_EQ(count(QStringLiteral("T_SyncEvents")), 2);
    EXPECT_EQ(count(QStringLiteral("T_SyncNames")), 2);
    // The kept name still has its tag.
    EXPECT_EQ(count(QStringLiteral("T_NameInfo"), "\"InfoName\" = " + QString::number(keep)), 1);
}

// Deletes the group first, while the type is still there, so the effect of each relation can be
// seen separately.
TEST_P(SchemaTest, DeletingATypeOrAGroupCascades)
{
    const int32_t id = nameWithEverything(QStringLiteral("Someone"));
    // The key arrives as a double, but arg() prints a whole double without decimals, so it can go
    // into the SQL below.
    const auto type = com::CDbl(db->scalar(QStringLiteral("SELECT MAX(\"TypeID\") FROM \"T_Types\"")));
    // The starting rows use keys 1 to 3, so this group gets 4, the number written out in the
    // statements that follow.
    db->exec(QStringLiteral("INSERT INTO \"T_Groups\" (\"GroupText\") VALUES ('Team')"));
    db->exec(QStringLiteral("INSERT INTO \"T_MapNames\" (\"NameID\", \"GroupID\") VALUES (%1, 4)").arg(id));
    db->exec(QStringLiteral("INSERT INTO \"T_MapTypes\" (\"TypeID\", \"GroupID\") VALUES (%1, 4)").arg(type));
    db->exec(QStringLiteral("INSERT INTO \"T_MapTypes\" (\"TypeID\", \"GroupID\") VALUES (%1, 3)").arg(type));

    EXPECT_EQ(db->exec(QStringLiteral("DELETE FROM \"T_Groups\" WHERE \"GroupID\" = 4")), 1);
    EXPECT_EQ(count(QStringLiteral("T_MapNames"), QStringLiteral("\"GroupID\" = 4")), 0);
    // The type was mapped to groups 4 and 3; only the mapping to group 3 is left.
    EXPECT_EQ(count(QStringLiteral("T_MapTypes")), 1);

    EXPECT_EQ(db->exec(QStringLiteral("DELETE FROM \"T_Types\" WHERE \"TypeID\" = %1").arg(type)), 1);
    // The single activity was of this type and goes with it, and its rule follows. The
    // synchroniser's link to that activity stays, as the last check shows.
    EXPECT_EQ(count(QStringLiteral("T_Events")), 0);
    EXPECT_EQ(count(QStringLiteral("T_Recurring")), 0);
    EXPECT_EQ(count(QStringLiteral("T_MapTypes")), 0);
    EXPECT_EQ(count(QStringLiteral("T_SyncEvents")), 1);
}

// Changes the key of a name that other tables refer to. Without cascading updates the statement
// would be refused or the references would keep the old key.
TEST_P(SchemaTest, ChangingAKeyCarriesIntoTheReferencingRows)
{
    const int32_t id = nameWithEverything(QStringLiteral("Moving"));
    db->exec(QStringLiteral("UPDATE \"T_Names\" SET \"NameID\" = 900 WHERE \"NameID\" = %1").arg(id));
    EXPECT_EQ(count(QStringLiteral("T_Events"), QStringLiteral("\"EvtName\" = 900")), 1);
    EXPECT_EQ(count(QStringLiteral("T_MapNames"), QStringLiteral("\"NameID\" = 900")), 1);
    EXPECT_EQ(count(QStringLiteral("T_NameInfo"), QStringLiteral("\"InfoName\" = 900")), 1);
    // Both messages must follow, one through MsgTo and the other through MsgFrom.
    EXPECT_EQ(count(QStringLiteral("T_Messages"), QStringLiteral("\"MsgTo\" = 900 OR \"MsgFrom\" = 900")), 2);
}

// The relation from accounts to names restricts deletion instead of cascading, so that deleting a
// name cannot take a login with it.
TEST_P(SchemaTest, ANameWithAnAccountCannotBeDeleted)
{
    const int32_t id = nameWithEverything(QStringLiteral("Account holder"));
    db->exec(QStringLiteral("INSERT INTO \"T_Users\" (\"UserID\", \"UserName\", \"NameID\") VALUES (1, 'anna', %1)").arg(id));
    EXPECT_THROW(db->exec(QStringLiteral("DELETE FROM \"T_Names\" WHERE \"NameID\" = %1").arg(id)), com::ComError);
    EXPECT_EQ(count(QStringLiteral("T_Names"), "\"NameID\" = " + QString::number(id)), 1);
    // Clearing the reference lifts the block. The column accepts Null, and this is the only
    // account, so no condition is needed.
    db->exec(QStringLiteral("UPDATE \"T_Users\" SET \"NameID\" = NULL"));
    EXPECT_EQ(db->exec(QStringLiteral("DELETE FROM \"T_Names\" WHERE \"NameID\" = %1").arg(id)), 1);
}

TEST_P(SchemaTest, MessagesGetTheTimeTheyAreMadeAndAccountsTheirDefaults)
{
    db->exec(QStringLiteral("INSERT INTO \"T_Messages\" (\"MsgTo\", \"MsgFrom\") VALUES (1, 1)"));
    const auto dtg = db->scalar(QStringLiteral("SELECT \"MsgDtg\" FROM \"T_Messages\""));
    ASSERT_FALSE(dtg.isNull());
    // A date after 2020 and to the whole second.
    EXPECT_GT(com::CDbl(dtg), 43831.0);
    // A date is a count of days, so multiplying by 86400 gives seconds. The tolerance of a
    // millisecond absorbs the rounding of the day fraction in a double, yet half a second would
    // still fail.
    const double seconds = com::CDbl(dtg) * 86400.0;
    EXPECT_NEAR(seconds, std::round(seconds), 1e-3);
    // Only the key is given, so the other columns show their defaults: an empty user name, session
    // -1 and no linked name. Null in NameID lets an account exist without a name.
    db->exec(QStringLiteral("INSERT INTO \"T_Users\" (\"UserID\") VALUES (7)"));
    const auto user = db->select(QStringLiteral("SELECT \"UserName\", \"UserSession\", \"NameID\" FROM \"T_Users\""));
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0][0].stringValue(), QString());
    EXPECT_TRUE(sameValue(user[0][1], com::Variant(int32_t(-1))));
    EXPECT_TRUE(user[0][2].isNull());
}

TEST_P(SchemaTest, KeyedCopyOpensOnlyWithItsKey)
{
    if (db->postgres())
        GTEST_SKIP() << "the file engine only";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keyed.mdb"));
    PelmoraData::Schema::createFromTemplate(QStringLiteral(PELMORA_EMPTY_TEMPLATE), path, QStringLiteral("s3cret"));
    // Opens the copy and counts its groups. A null key leaves the password property unset. The
    // query matters as much as Open: SQLCipher notices a wrong key only when it first reads a
    // page, so the error may come from either call.
    auto open = [&](const QString& key) {
        auto c = std::make_shared<ado::Connection>();
        c->setProvider(ado::kJetProvider);
        c->setProperty(QStringLiteral("Data Source"), com::Variant(path));
        if (!key.isNull())
            c->setProperty(QStringLiteral("Jet OLEDB:Database Password"), com::Variant(key));
        c->Open();
        auto rs = c->Execute(QStringLiteral("SELECT COUNT(*) FROM \"T_Groups\""));
        const auto n = com::CDbl(rs->fields().Item(0).Value());
        rs->Close();
        c->Close();
        return n;
    };
    // The three starting groups came across with the export.
    EXPECT_EQ(open(QStringLiteral("s3cret")), 3);
    EXPECT_THROW(open(QString()), com::ComError);
    // The same letters in another case make a different key.
    EXPECT_THROW(open(QStringLiteral("S3CRET")), com::ComError);
    // The template itself has no key; an existing file is never overwritten.
    EXPECT_EQ([&] {
        auto c = std::make_shared<ado::Connection>();
        c->setProvider(ado::kJetProvider);
        c->setProperty(QStringLiteral("Data Source"), com::Variant(QStringLiteral(PELMORA_EMPTY_TEMPLATE)));
        // Read mode keeps the test from changing the template, which the other file-engine code
        // also starts from.
        c->setMode(ado::adModeRead);
        c->Open();
        auto rs = c->Execute(QStringLiteral("SELECT COUNT(*) FROM \"T_Names\""));
        const auto n = com::CDbl(rs->fields().Item(0).Value());
        rs->Close();
        return n;
    }(), 1);
    EXPECT_THROW(PelmoraData::Schema::createFromTemplate(QStringLiteral(PELMORA_EMPTY_TEMPLATE), path, QStringLiteral("x")),
                 com::ComError);
    // The refused call must leave the earlier file and its key intact. It does so because
    // createFromTemplate creates the file before entering the block that deletes on failure.
    EXPECT_EQ(open(QStringLiteral("s3cret")), 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return engineName(info.param); });

// One bad row per kind of rule, refused on both engines; and the near misses accepted.
struct RowCase {
    const char* name;
    // May hold several statements separated by semicolons. The earlier ones prepare rows, and the
    // last is the one under test.
    const char* sql;
    // Whether the database must take the whole text without an error.
    bool accepted;
};

// Refusals are paired with near misses that must pass. A group text of 51 characters is refused
// and one of 50 accepted. An empty group text is fine, an empty type text is not. Two exceptions
// for occurrence 3 of one activity clash, but RecurType 0 and 2 with the same occurrence may stand
// together. Uniqueness of property names, tags and foreign keys ignores case, also beyond ASCII,
// as with Æble and æble, while missing foreign keys do not count as duplicates.
const RowCase kRowCases[] = {
    {"RequiredName", R"(INSERT INTO "T_Events" ("EvtName", "EvtType") VALUES (NULL, 0))", false},
    {"RequiredGroupText", R"(INSERT INTO "T_Groups" ("GroupText") VALUES (NULL))", false},
    {"RequiredPropertyName", R"(INSERT INTO "T_Properties" ("Name", "Value") VALUES (NULL, 'x'))", false},
    {"RequiredSession", R"(INSERT INTO "T_Users" ("UserID", "UserSession") VALUES (3, NULL))", false},
    {"TextTooLong", R"(INSERT INTO "T_Groups" ("GroupText") VALUES ('123456789012345678901234567890123456789012345678901'))", false},
    {"TextAtItsSize", R"(INSERT INTO "T_Groups" ("GroupText") VALUES ('12345678901234567890123456789012345678901234567890'))", true},
    {"TagTooLong", R"(INSERT INTO "T_NameInfo" ("InfoName", "InfoTag") VALUES (1, '123456789012345678901234567890123'))", false},
    {"EmptyTypeText", R"(INSERT INTO "T_Types" ("TypeText") VALUES (''))", false},
    {"EmptyPropertyName", R"(INSERT INTO "T_Properties" ("Name") VALUES (''))", false},
    {"EmptyForeignKey", R"(INSERT INTO "T_SyncEvents" ("SyncEvent", "SyncForeign") VALUES (1, ''))", false},
    {"EmptyGroupTextAllowed", R"(INSERT INTO "T_Groups" ("GroupText") VALUES (''))", true},
    {"PropertyInOtherCase", R"(INSERT INTO "T_Properties" ("Name", "Value") VALUES ('VERSION', 'x'))", false},
    {"PropertyInOtherCaseUnicode", R"(INSERT INTO "T_Properties" ("Name") VALUES ('Æble'); INSERT INTO "T_Properties" ("Name") VALUES ('æble'))", false},
    {"TagInOtherCase", R"(INSERT INTO "T_NameInfo" ("InfoName", "InfoTag") VALUES (1, 'Øre'); INSERT INTO "T_NameInfo" ("InfoName", "InfoTag") VALUES (1, 'øRE'))", false},
    {"ForeignKeyInOtherCase", R"(INSERT INTO "T_SyncEvents" ("SyncForeign") VALUES ('abc'); INSERT INTO "T_SyncEvents" ("SyncForeign") VALUES ('ABC'))", false},
    {"ForeignKeysMayBeMissingTwice", R"(INSERT INTO "T_SyncEvents" ("SyncEvent") VALUES (1); INSERT INTO "T_SyncEvents" ("SyncEvent") VALUES (2))", true},
    {"ActivityOfNoName", R"(INSERT INTO "T_Types" ("TypeID", "TypeText") VALUES (1, 't'); INSERT INTO "T_Events" ("EvtName", "EvtType") VALUES (99, 1))", false},
    {"ActivityOfNoType", R"(INSERT INTO "T_Events" ("EvtName", "EvtType") VALUES (1, 99))", false},
    {"AccountOnNoName", R"(INSERT INTO "T_Users" ("UserID", "NameID") VALUES (1, 99))", false},
    {"MembershipInNoGroup", R"(INSERT INTO "T_MapNames" ("NameID", "GroupID") VALUES (1, 99))", false},
    {"SecondMembership", R"(INSERT INTO "T_MapNames" ("NameID", "GroupID") VALUES (1, 1))", false},
    {"SecondExceptionOfAnOccurrence",
     R"(INSERT INTO "T_Types" ("TypeID", "TypeText") VALUES (1, 't'); INSERT INTO "T_Events" ("EvtID", "EvtName", "EvtType") VALUES (1, 1, 1);
INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst") VALUES (1, 0, 3); INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst") VALUES (1, 0, 3))", false},
    {"RuleAndExceptionTogether",
     R"(INSERT INTO "T_Types" ("TypeID", "TypeText") VALUES (1, 't'); INSERT INTO "T_Events" ("EvtID", "EvtName", "EvtType") VALUES (1, 1, 1);
INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst") VALUES (1, 0, 3); INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst") VALUES (1, 2, 3))", true},
    {"RecurrenceKeyWithoutType",
     R"(INSERT INTO "T_Types" ("TypeID", "TypeText") VALUES (1, 't'); INSERT INTO "T_Events" ("EvtID", "EvtName", "EvtType") VALUES (1, 1, 1);
INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst") VALUES (1, NULL, 3))", false},
    {"TagKeyWithoutTag", R"(INSERT INTO "T_NameInfo" ("InfoName", "InfoTag") VALUES (1, NULL))", false},
    {"RecurrenceOfNoActivity", R"(INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst") VALUES (42, 1, 1))", false},
};

// Takes its parameter as a pair of engine and row, so that every rule is tried on both engines and
// the two scripts cannot drift apart unnoticed.
class RowRuleTest : public ::testing::TestWithParam<std::tuple<Engine, RowCase>> {};

TEST_P(RowRuleTest, RefusesOrAccepts)
{
    const auto& [engine, c] = GetParam();
    PELMORA_SKIP_WITHOUT_SERVER(engine == Engine::Postgres);
    std::string skip;
    auto db = TestDatabase::create(engine, skip);
    if (!db)
        GTEST_SKIP() << skip;
    // The statements of one case run as one unit, so a refusal leaves nothing behind.
    db->connection()->BeginTrans();
    bool refused = false;
    // Only a ComError counts as a refusal; another exception type would escape and fail the test.
    try {
        db->exec(QString::fromUtf8(c.sql));
    } catch (const com::ComError& e) {
        refused = true;
        // Stores the engine's message in the test report, where one can see which rule refused the
        // row.
        RecordProperty("error", e.description().toStdString());
    }
    // Runs after success and refusal alike. After a failed statement Postgres rejects further
    // commands until the transaction is ended.
    db->connection()->RollbackTrans();
    EXPECT_EQ(!refused, c.accepted) << c.sql;
}

INSTANTIATE_TEST_SUITE_P(Rules, RowRuleTest, ::testing::Combine(::testing::Values(Engine::Sqlite, Engine::Postgres),
                                                                ::testing::ValuesIn(kRowCases)),
                         [](const auto& info) {
                             // Engine and case name together keep the generated names unique,
                             // since each case appears once per engine.
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
