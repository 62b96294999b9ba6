// The stored queries on both engines: every entry with its parameters compiles, and the
// queries return and change what their callers rely on, against a small seeded database.
#include "data/queries/storedqueries.h"
#include "data/queries/tests/querytable.h"
#include "data/schema/tests/testdatabase.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <map>
#include <set>

using namespace PelmoraTest;

namespace {

// The catalogue is built once, on the first call, and shared by both suites through a const
// reference. The entry pointers the tests get from find() are used while this object stays alive.
const ado::QueryCatalogue& catalogue()
{
    static ado::QueryCatalogue c = [] {
        ado::QueryCatalogue cat;
        PelmoraData::registerStoredQueries(cat);
        return cat;
    }();
    return c;
}

// '?' placeholders outside literals and quoted identifiers.
int placeholders(const QString& sql)
{
    int n = 0;
    // A null quote means the scan is outside quotes; otherwise it holds the character that must
    // close them. A doubled quote closes and reopens at once, so the count stays right: 'it''s ?'
    // = ? gives 1, since only the last question mark is outside.
    QChar quote;
    for (QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            ++n;
        }
    }
    return n;
}

// Spells a type the way the signature table writes it. A type without a case here becomes "?",
// which then shows up in the compared parameter text, so a query with a new type needs a new case.
QString typeName(ado::DataType t)
{
    switch (t) {
    case ado::DataType::adInteger: return QStringLiteral("Long");
    case ado::DataType::adDate: return QStringLiteral("DateTime");
    case ado::DataType::adVarWChar: return QStringLiteral("Text");
    default: return QStringLiteral("?");
    }
}

// The test parameter is one row of the signature table, so each query passes or fails as a test of
// its own.
class SignatureTest : public ::testing::TestWithParam<QuerySignature> {};

// Compares the registered entry with its table row. The parameters are flattened to "name type"
// pairs joined by commas, so a changed name, type or order shows as one readable text difference.
TEST_P(SignatureTest, IsRegisteredWithItsParametersInOrder)
{
    const auto& sig = GetParam();
    const ado::StoredQuery* q = catalogue().find(QString::fromLatin1(sig.name));
    // This must be an ASSERT, because the lines below dereference the entry.
    ASSERT_NE(q, nullptr) << sig.name;
    // Checks the registered spelling itself, whatever spellings the lookup accepts.
    EXPECT_EQ(q->name, QString::fromLatin1(sig.name));
    QStringList params;
    for (const auto& p : q->params)
        params << p.name + u' ' + typeName(p.type);
    EXPECT_EQ(params.join(QStringLiteral(", ")).toStdString(), std::string(sig.params));
    // There is exactly one placeholder for each declared parameter. A statement that uses a value
    // several times therefore cannot repeat the question mark; it has to refer to a single one,
    // for instance through the "p" block.
    EXPECT_EQ(placeholders(q->sql), int(q->params.size())) << q->sql.toStdString();
    // An empty pgSql means that the common text serves Postgres too. A separate text has to take
    // the same number of parameters, because callers pass one list for both engines.
    if (!q->pgSql.isEmpty()) {
        EXPECT_EQ(placeholders(q->pgSql), int(q->params.size())) << q->pgSql.toStdString();
    }
    // Only the record sets for adding rows name a key, and every one that has an AutoNumber does.
    const bool createRS = q->name.endsWith(QLatin1String("CreateRS"));
    // spNameInfoCreateRS is the exception because its rows are identified by values the caller
    // supplies, the name and the tag, so the engine has no new key to hand back.
    EXPECT_EQ(!q->keyColumn.isEmpty(), createRS && q->name != u"spNameInfoCreateRS");
    // A row-returning statement starts with SELECT, after the parameter block if it has one.
    QString body = q->sql;
    // The block ends at the first closing parenthesis followed by a line break, and the 2 skips
    // those two characters. For WITH "p" ... AS (...) and then SELECT on the next line, the body
    // starts at SELECT. A line break after an inner parenthesis of the block would cut too early.
    if (body.startsWith(QLatin1String("WITH \"p\"")))
        body = body.mid(body.indexOf(QLatin1String(")\n")) + 2);
    const bool rows = body.startsWith(QLatin1String("SELECT"));
    // The check works both ways: a SELECT must declare its columns, and a statement that changes
    // data must declare none.
    EXPECT_EQ(rows, !q->columns.empty()) << "declared columns of " << sig.name;
}

// The query name becomes the last part of the test name. GoogleTest accepts only letters, digits
// and underscores there and wants each name once, so the table cannot hold a query twice.
INSTANTIATE_TEST_SUITE_P(Catalogue, SignatureTest, ::testing::ValuesIn(querySignatures()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CatalogueTest, HoldsTheQueriesOfTheDatabaseAndThePasswordReader)
{
    // The password reader is left out of the signature table, hence 128 there and 129 in the
    // catalogue. Adding a query changes both numbers here and the one in EveryEntryCompiles.
    EXPECT_EQ(querySignatures().size(), 128u);
    const auto names = catalogue().names();
    EXPECT_EQ(names.size(), 129u);
    std::set<QString> expected;
    for (const auto& s : querySignatures())
        expected.insert(QString::fromLatin1(s.name));
    expected.insert(QStringLiteral("spPropertyQueryPassword"));
    // Comparing whole sets reports a query that is registered but not listed as well as one that
    // is listed but not registered. A set would hide a name returned twice, which the size check
    // above catches.
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()), expected);
    // One text serves both engines except where they really differ: LIKE, an exact comparison,
    // the planning of the period listing and of a group's members, and the file engine's index
    // named for an activity's set.
    std::set<QString> variants;
    for (const auto& n : names)
        if (!catalogue().find(n)->pgSql.isEmpty())
            variants.insert(n);
    // A query that gains or loses its own Postgres text has to be entered or removed here, so a
    // split between the engines is always a deliberate step.
    EXPECT_EQ(variants, (std::set<QString>{"spEventQueryByCriteria", "spRecurQueryByCriteria", "spPropertySetPassword",
                                           "spEventQueryByGroup", "spMapNamesQuery", "spEventSetQuery"}));
}

// --- On the engines ---------------------------------------------------------------------------

constexpr double D = 46000.0; // 8 December 2025

// GoogleTest makes a new fixture object for each test and engine, so each test starts with its own
// database object and keys set to 0. Tests that need data call seed() first; the others work on
// the rows a new database brings.
class QueryTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // The server check comes before any attempt to create a database.
        PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
        std::string skip;
        // A null result means that no database could be had, with the reason in skip. Skipping in
        // SetUp keeps the test body from running, so the bodies can use db without checking it.
        db = TestDatabase::create(GetParam(), skip);
        if (!db)
            GTEST_SKIP() << skip;
    }

    // Arguments go in the declared parameter order. The order of cols sets the index in each
    // returned row, so r[0] is the first column asked for, wherever the query itself puts it.
    std::vector<Row> q(const char* name, const std::vector<com::Variant>& args, const std::vector<QString>& cols)
    {
        return db->query(QString::fromLatin1(name), args, cols);
    }
    // Returns the number of rows changed, which is what the tests mostly check: 0 means that the
    // conditions of the statement matched nothing, and that is not an error. Broken constraints
    // arrive as com::ComError instead.
    int32_t act(const char* name, const std::vector<com::Variant>& args)
    {
        return db->action(QString::fromLatin1(name), args);
    }
    // The first column of every row, as numbers.
    std::vector<double> ids(const char* name, const std::vector<com::Variant>& args, const QString& col)
    {
        std::vector<double> out;
        // A null keeps its place as -1, so the length of the list is still the number of rows.
        // Keys are compared as doubles, which hold every 32-bit integer exactly.
        for (const auto& r : q(name, args, {col}))
            out.push_back(r[0].isNull() ? -1 : com::CDbl(r[0]));
        return out;
    }
    // Used where the order of the rows is not part of the promise. Where a test compares ids()
    // directly with several keys, the order is being tested too.
    std::vector<double> sorted(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }

    // Adds a row through a "...CreateRS" record set and returns its new key.
    int32_t addNew(const char* query, const char* key, const std::map<QString, com::Variant>& values = {})
    {
        auto rs = std::make_shared<ado::Recordset>();
        // The record set is opened for writing, since the new row goes in through the set itself
        // and not through an INSERT statement.
        rs->Open(QString::fromLatin1(query), db->connection(), ado::adOpenKeyset, ado::adLockOptimistic,
                 ado::adCmdStoredProc);
        rs->AddNew();
        // Columns that the row needs at the moment of the insert go in here, such as EvtName and
        // EvtType for an activity. The rest can follow through an update query.
        for (const auto& [k, v] : values)
            rs->fields().Item(k).setValue(v);
        rs->Update();
        // An AutoNumber is known only after Update has stored the row, and the field can be read
        // only while the set is open, so this line has to stay between the two. For a set without
        // an AutoNumber, key names a column that the caller filled.
        const auto id = static_cast<int32_t>(com::CDbl(rs->fields().Item(QString::fromLatin1(key)).Value()));
        rs->Close();
        return id;
    }
    // Adds an empty row and then fills it, the same two steps as the other add helpers. The owner
    // is a group's key: 3 for the users, 1 for the administrators, or a group made by the test.
    // These helpers use EXPECT because ASSERT cannot stand in a function that returns a value.
    int32_t addName(const char* text, int32_t owner)
    {
        const int32_t id = addNew("spNameCreateRS", "NameID");
        EXPECT_EQ(act("spNameUpdate", {id, QString::fromUtf8(text), int32_t(0), owner}), 1);
        return id;
    }
    int32_t addType(const char* text, int32_t owner)
    {
        const int32_t id = addNew("spTypeCreateRS", "TypeID");
        EXPECT_EQ(act("spTypeUpdate", {id, QString::fromUtf8(text), int32_t(255), owner}), 1);
        return id;
    }
    // The position needs a second statement, because spGroupUpdate takes only the text and the
    // owner.
    int32_t addGroup(const char* text, int32_t owner, int32_t pos)
    {
        const int32_t id = addNew("spGroupCreateRS", "GroupID");
        EXPECT_EQ(act("spGroupUpdate", {id, QString::fromUtf8(text), owner}), 1);
        EXPECT_EQ(act("spGroupPosition", {id, pos}), 1);
        return id;
    }
    // Times are day numbers whose fraction is the time of day, so D + 0.375 is 09:00 and D + 0.5
    // is noon. Name and type are given with the insert and again with the update, which always
    // writes the full row.
    int32_t addEvent(int32_t name, int32_t type, double start, double stop, const char* text)
    {
        const int32_t id = addNew("spEventCreateRS", "EvtID", {{"EvtName", name}, {"EvtType", type}});
        EXPECT_EQ(act("spEventUpdate", {id, name, type, Date(start), Date(stop), QString::fromUtf8(text)}), 1);
        return id;
    }
    // The login is not tied to the slot number given here: spUserAddLogin picks a free slot by
    // itself. The numbers agree as long as slots are added in ascending order and no earlier one
    // is free. A null login leaves the slot free and ignores the name. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void account(int32_t slot, const char* login, int32_t name)
    {
        ASSERT_EQ(act("spUserAdd", {slot}), 1);
        if (login) {
            ASSERT_EQ(act("spUserAddLogin", {QString::fromLatin1(login)}), 1);
            ASSERT_EQ(act("spUserAttachName", {name, QString::fromLatin1(login)}), 1);
        }
    }

    // Groups 4 "Team" (owned by the users, position 2), 5 "Secret" (administrators, 1) and
    // 6 "Sub" (Team, 1); names Anna and Bo (accounts "anna", "bo"; owned by the users), Æble
    // (owned by Team) and Room (administrators); a free third account slot; types Meeting (users)
    // and Holiday (administrators); five activities, the third repeated weekly.
    void seed()
    {
        // Team has to exist before Sub and Æble, which use its key as their owner.
        team = addGroup("Team", 3, 2);
        secret = addGroup("Secret", 1, 1);
        sub = addGroup("Sub", team, 1);
        anna = addName("Anna", 3);
        bo = addName("Bo", 3);
        aeble = addName("Æble", team);
        room = addName("Room", 1);
        account(1, "anna", anna);
        account(2, "bo", bo);
        account(3, nullptr, 0);
        // Each entry is name, group and position. Anna is in both the users and Team, Bo only in
        // the users, Æble only in Team and Room only in Secret. The first element spells out
        // std::tuple so that the type of the whole list can be deduced.
        for (auto [n, g, p] : {std::tuple{anna, 3, 1}, {bo, 3, 2}, {anna, team, 1}, {aeble, team, 2}, {room, secret, 1}})
            ASSERT_EQ(act("spMapNamesAdd", {n, int32_t(g), int32_t(p)}), 1);
        meeting = addType("Meeting", 3);
        holiday = addType("Holiday", 1);
        // Meeting is offered in the users' group and in Team, Holiday only in Secret. With Anna in
        // the same two groups, her meeting e1 can be reached by two ways, which is what the tests
        // for double and distinct rows need.
        for (auto [t, g] : {std::pair{meeting, 3}, {meeting, team}, {holiday, secret}})
            ASSERT_EQ(act("spMapTypesAdd", {t, int32_t(g), int32_t(1)}), 1);
        // e1 runs from 09:00 to 12:00 on day D and e2 at the same hours a day later; e4 fills day
        // D exactly, so its end touches D + 1. The texts of e1 and e5 differ in the case of their
        // Æ for the search tests.
        e1 = addEvent(anna, meeting, D + 0.375, D + 0.5, "Æble pie");
        e2 = addEvent(bo, meeting, D + 1.375, D + 1.5, "Lunch");
        e3 = addEvent(anna, meeting, D - 10, D - 9.9, "Weekly");
        e4 = addEvent(room, holiday, D, D + 1, "Closed");
        e5 = addEvent(aeble, meeting, D + 2, D + 2.1, "æble tasting");
        // Gives e3 a rule row of type 2 with 10 in RecurInst. From here on the queries treat e3 as
        // a series and leave it out of the listings of single activities.
        ASSERT_EQ(act("spRecurCreate", {e3, int32_t(2), int32_t(10)}), 1);
    }

    // Owned by the fixture, so the database object goes away with the test.
    std::unique_ptr<TestDatabase> db;
    int32_t team = 0, secret = 0, sub = 0, anna = 0, bo = 0, aeble = 0, room = 0, meeting = 0, holiday = 0;
    int32_t e1 = 0, e2 = 0, e3 = 0, e4 = 0, e5 = 0;
};

// Every entry compiles on this engine with its declared parameters: a misspelt column or a
// dialect slip fails here, whether or not anything calls the query yet.
TEST_P(QueryTest, EveryEntryCompiles)
{
    int checked = 0;
    for (const auto& name : catalogue().names()) {
        const ado::StoredQuery* entry = catalogue().find(name);
        // A new command for each entry keeps the parameters of one query from piling up on the
        // next.
        ado::Command cmd;
        cmd.setActiveConnection(db->connection());
        cmd.setCommandType(ado::adCmdText);
        // EXPLAIN makes the engine parse and plan the statement without running it, so even the
        // deleting queries change nothing. The choice of text is that of real use: the Postgres
        // text if there is one, else the common text.
        cmd.setCommandText(QStringLiteral("EXPLAIN ") + ((db->postgres() && !entry->pgSql.isEmpty()) ? entry->pgSql : entry->sql));
        // The values are null because only names, types and sizes matter for compiling.
        for (const auto& p : entry->params)
            cmd.parameters().Append(cmd.CreateParameter(p.name, p.type, ado::adParamInput, p.size, Null()));
        // The catch sits inside the loop, so one broken query is reported by name and the rest are
        // still checked.
        try {
            auto rs = cmd.Execute();
            if (rs->State() == ado::adStateOpen)
                rs->Close();
            ++checked;
        } catch (const com::ComError& e) {
            ADD_FAILURE() << name.toStdString() << ": " << e.description().toStdString();
        }
    }
    // Also fails if the loop met fewer entries than the catalogue should hold.
    EXPECT_EQ(checked, 129);
}

// Covers the three choices of spEventQueryByGroup: which group, which period, and what a null
// group means.
TEST_P(QueryTest, PeriodListingByGroup)
{
    seed();
    // The repeated activity is left to the rule rows; a given group lists its own activities.
    EXPECT_EQ(sorted(ids("spEventQueryByGroup", {team, Date(D - 20), Date(D + 30)}, "EvtID")),
              sorted({double(e1), double(e5)}));
    // The users' group holds Anna and Bo, so e2 takes the place of Æble's e5; e1 is in both
    // listings through Anna's two memberships.
    EXPECT_EQ(sorted(ids("spEventQueryByGroup", {int32_t(3), Date(D - 20), Date(D + 30)}, "EvtID")),
              sorted({double(e1), double(e2)}));
    // Overlap with the period: ends after its start and starts before its end.
    EXPECT_EQ(ids("spEventQueryByGroup", {int32_t(3), Date(D + 0.5), Date(D + 1.375)}, "EvtID"), std::vector<double>{});
    // The period above only touched its neighbours: e1 ends at D + 0.5 and e2 starts at D + 1.375.
    // Moved outwards to D + 0.4 and D + 1.4, it overlaps both.
    EXPECT_EQ(ids("spEventQueryByGroup", {int32_t(3), Date(D + 0.4), Date(D + 1.4)}, "EvtID").size(), 2u);
    // A null group: once per group that holds both the name and the type.
    EXPECT_EQ(sorted(ids("spEventQueryByGroup", {Null(), Date(D - 20), Date(D + 30)}, "EvtID")),
              sorted({double(e1), double(e1), double(e2), double(e4), double(e5)}));
    // The second day holds only e2 for this group, so the single row can be checked column by
    // column.
    const auto row = q("spEventQueryByGroup", {int32_t(3), Date(D + 1), Date(D + 2)},
                       {"EvtID", "EvtName", "EvtType", "EvtStart", "EvtStop", "EvtText"});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_TRUE(sameValue(row[0][1], bo));
    EXPECT_TRUE(sameValue(row[0][3], Date(D + 1.375)));
    EXPECT_EQ(row[0][5].stringValue(), QStringLiteral("Lunch"));
}

// A backslash in the search text is an ordinary character on both engines: no escape.
TEST_P(QueryTest, SearchTakesABackslashAsItself)
{
    seed();
    // The C++ literal holds one backslash, so the stored text is C:\temp. The second text is the
    // same without it, and is what a search would find if the backslash were swallowed as an
    // escape.
    const int32_t path = addEvent(bo, meeting, D + 3, D + 3.1, "C:\\temp");
    const int32_t plain = addEvent(bo, meeting, D + 4, D + 4.1, "C:temp");
    const int32_t percent = addEvent(bo, meeting, D + 5, D + 5.1, "100%");
    // The arguments are group, name, lower date, upper date and text, and a null drops its
    // condition. Read as an escape, this pattern would mean C:t% and find the plain text instead.
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Null(), Null(), QStringLiteral("C:\\t%")}, "EvtID"),
              std::vector<double>{double(path)});
    // With an escape this would look for texts that end in a percent sign and find "100%".
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Null(), Null(), QStringLiteral("%\\%")}, "EvtID"),
              std::vector<double>{double(path)});
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Null(), Null(), QStringLiteral("C:t%")}, "EvtID"),
              std::vector<double>{double(plain)});
    // A lone backslash matches only a text that is just that character. Postgres would raise an
    // error here if the backslash were its escape, because a pattern may not end in one.
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Null(), Null(), QStringLiteral("\\")}, "EvtID"),
              std::vector<double>{});
    // The percent sign in the pattern is still a wildcard; it finds "100%" because that text
    // begins with 100.
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Null(), Null(), QStringLiteral("100%")}, "EvtID"),
              std::vector<double>{double(percent)});
    EXPECT_EQ(ids("spRecurQueryByCriteria", {Null(), Null(), QStringLiteral("\\%")}, "EvtID"), std::vector<double>{});
}

// Only a lower date: an activity that ends exactly there lies before it, one that ends a second
// later is found; only an upper date equal to a start likewise.
TEST_P(QueryTest, SearchWithOnlyOneDateTouchingAnActivity)
{
    seed();
    // The two activities end one second apart, at D + 6.5 and just after it. A second is about
    // 0.0000116 of a day, far above the precision of a double of this size, so the difference
    // survives. The word "edge" keeps the seeded activities out of the results.
    const int32_t touching = addEvent(bo, meeting, D + 6, D + 6.5, "edge");
    const int32_t later = addEvent(bo, meeting, D + 6.25, D + 6.5 + 1.0 / 86400.0, "edge");
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Date(D + 6.5), Null(), QStringLiteral("edge")}, "EvtID"),
              std::vector<double>{double(later)});
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Null(), Date(D + 6), QStringLiteral("edge")}, "EvtID"),
              std::vector<double>{});
    // The upper date equals the start of the later one, which is therefore left out; the other
    // started at D + 6, before it.
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Null(), Date(D + 6.25), QStringLiteral("edge")}, "EvtID"),
              std::vector<double>{double(touching)});
}

TEST_P(QueryTest, SearchIgnoresLetterCaseAndDropsNullConditions)
{
    seed();
    // Both Æ and æ have to match here. SQLite's own LIKE folds only the ASCII letters, so this
    // pins a wider rule that both engines must follow.
    const auto found = q("spEventQueryByCriteria", {Null(), Null(), Null(), Null(), QStringLiteral("%ÆBLE%")},
                         {"EvtID", "NameText", "TypeText", "EvtText"});
    ASSERT_EQ(found.size(), 2u) << show(found);
    // Distinct, in start order.
    EXPECT_TRUE(sameValue(found[0][0], e1));
    EXPECT_EQ(found[0][1].stringValue(), QStringLiteral("Anna"));
    EXPECT_EQ(found[0][2].stringValue(), QStringLiteral("Meeting"));
    EXPECT_TRUE(sameValue(found[1][0], e5));
    // No sorted() here: start order is expected, and e1 comes once although two groups hold it.
    // Anna's e3 is missing because it repeats.
    EXPECT_EQ(ids("spEventQueryByCriteria", {team, Null(), Null(), Null(), QStringLiteral("%")}, "EvtID"),
              (std::vector<double>{double(e1), double(e5)}));
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), bo, Null(), Null(), QStringLiteral("%")}, "EvtID"),
              std::vector<double>{double(e2)});
    // e4 ends exactly at D + 1 and so lies before the period, while e2 and e5 fall inside it.
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Date(D + 1), Date(D + 3), QStringLiteral("%")}, "EvtID"),
              (std::vector<double>{double(e2), double(e5)}));
    // The underscore stands for exactly one character, here the u of "Lunch".
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Null(), Null(), QStringLiteral("l_nch")}, "EvtID"),
              std::vector<double>{double(e2)});
    // The pattern has to cover the whole text, so one character too many finds nothing.
    EXPECT_EQ(ids("spEventQueryByCriteria", {Null(), Null(), Null(), Null(), QStringLiteral("lunch!")}, "EvtID"),
              std::vector<double>{});
    // The repeated activity is found through its rule row, once although two groups hold it.
    const auto rec = q("spRecurQueryByCriteria", {Null(), Null(), QStringLiteral("%WEEK%")},
                       {"EvtID", "NameText", "RecurType", "RecurInst"});
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_TRUE(sameValue(rec[0][0], e3));
    EXPECT_TRUE(sameValue(rec[0][2], int32_t(2)));
    EXPECT_TRUE(sameValue(rec[0][3], int32_t(10)));
    // The arguments are group, name and text. A null text also drops its condition, so Anna's
    // series is found by group and name alone.
    EXPECT_EQ(q("spRecurQueryByCriteria", {team, anna, Null()}, {"EvtID"}).size(), 1u);
    // Secret holds only Room and Holiday, and neither belongs to the series.
    EXPECT_EQ(q("spRecurQueryByCriteria", {secret, Null(), Null()}, {"EvtID"}).size(), 0u);
    EXPECT_EQ(q("spRecurQueryByGroup", {int32_t(3), Null(), Null()}, {"EvtID", "EvtName", "RecurIval"}).size(), 1u);
    EXPECT_EQ(q("spRecurQueryByGroup", {Null(), Date(D), Date(D)}, {"EvtID"}).size(), 0u);
}

TEST_P(QueryTest, VisibilityFollowsTheAccountsMemberships)
{
    seed();
    // The groups owned by a group that holds Anna's name (the users and Team), by position.
    EXPECT_EQ(ids("spGroupQueryAll", {QStringLiteral("ANNA")}, "GroupID"), (std::vector<double>{double(sub), double(team)}));
    // Team can be seen because its owner, the users' group, holds Anna; Secret is owned by the
    // administrators, where she is not a member.
    EXPECT_EQ(ids("spGroupQueryByID", {team, QStringLiteral("anna")}, "GroupID").size(), 1u);
    EXPECT_EQ(ids("spGroupQueryByID", {secret, QStringLiteral("anna")}, "GroupID").size(), 0u);
    // The users' group holds Anna and Meeting as well, but it is not among the groups she may see,
    // so only Team is answered.
    EXPECT_EQ(ids("spEventFindGroup", {e1, QStringLiteral("Anna")}, "GroupID"), std::vector<double>{double(team)});
    EXPECT_EQ(ids("spTypeQueryAll", {QStringLiteral("anna")}, "TypeID"), std::vector<double>{double(meeting)});
    // The groups that hold Anna own the names Anna, Bo and Æble; Room belongs to the
    // administrators.
    EXPECT_EQ(sorted(ids("spTypeGranted", {QStringLiteral("anna")}, "NameID")), sorted({double(anna), double(bo), double(aeble)}));
    // Bo is only a user: the names the users own, his own among them.
    EXPECT_EQ(sorted(ids("spNameGranted", {QStringLiteral("bo")}, "NameID")), sorted({double(anna), double(bo)}));
    const auto names = q("spNameQueryAll", {QStringLiteral("anna")}, {"NameID", "NameText", "UserID", "UserSession"});
    ASSERT_EQ(names.size(), 3u) << show(names);
    // By name (where "Æ" sorts is the engine's locale rule); the account columns are the
    // attached account's, null without one.
    size_t a = 3, b = 3, ae = 3;
    for (size_t i = 0; i < names.size(); ++i) {
        // The conditional chooses which of the three indexes receives i; a text that is neither
        // Anna nor Bo counts as Æble.
        const QString t = names[i][1].stringValue();
        (t == u"Anna" ? a : t == u"Bo" ? b : ae) = i;
    }
    // The start value 3 is one past the last row and means not found, so these checks must come
    // before the indexes are used below.
    ASSERT_LT(a, 3u);
    ASSERT_LT(b, 3u);
    ASSERT_LT(ae, 3u);
    EXPECT_LT(a, b);
    EXPECT_TRUE(sameValue(names[a][2], int32_t(1)));
    // No session has been started for this account, and the listing shows that as -1.
    EXPECT_TRUE(sameValue(names[a][3], int32_t(-1)));
    EXPECT_TRUE(names[ae][2].isNull());
    // An account without memberships sees nothing; the super user's account sees the standard
    // groups (no position, first) and then the others by position.
    EXPECT_EQ(ids("spGroupQueryAll", {QStringLiteral("nobody")}, "GroupID").size(), 0u);
    // The seed left slot 3 free, so the login need not end up in the slot added here. The test
    // looks the account up by login and does not depend on its number.
    account(4, "admin", 1);
    const auto all = ids("spGroupQueryAll", {QStringLiteral("admin")}, "GroupID");
    // The three standard groups, Secret and Team. Sub is missing because its owner is Team, which
    // does not hold name 1.
    ASSERT_EQ(all.size(), 5u);
    // The standard groups have no position, so their order among themselves is not tested.
    EXPECT_EQ(sorted({all[0], all[1], all[2]}), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(all[3], secret);
    EXPECT_EQ(all[4], team);
    const auto groups = ids("spUserQueryGroups", {QStringLiteral("ADMIN")}, "GroupID");
    EXPECT_EQ(sorted(groups), (std::vector<double>{1, 2, 3}));
}

TEST_P(QueryTest, MembershipQueries)
{
    seed();
    const auto members = q("spMapNamesQuery", {int32_t(3)}, {"NameID", "NameText", "UserID", "Pos"});
    // Anna at position 1, then name 1 and Bo. Only Anna's place is certain, because the other two
    // share a position.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_TRUE(sameValue(members[0][0], int32_t(anna)));
    EXPECT_TRUE(sameValue(members[0][2], int32_t(1)));
    // Name 1 and Bo share position 2.
    EXPECT_TRUE(sameValue(members[2][3], int32_t(2)));
    // A null group: every membership of the names without an account (the super user's three,
    // Æble's and the room's).
    EXPECT_EQ(q("spMapNamesQuery", {Null()}, {"NameID"}).size(), 5u);
    // The item query takes the group first and then the name, while add, move and remove take the
    // name first. For a name outside the group it still answers one row, with a null position and
    // the group's number of members, here 3.
    auto item = q("spMapNamesQueryItem", {int32_t(3), aeble}, {"ItemPos", "GroupCount"});
    ASSERT_EQ(item.size(), 1u);
    EXPECT_TRUE(item[0][0].isNull());
    EXPECT_TRUE(sameValue(item[0][1], int32_t(3)));
    item = q("spMapNamesQueryItem", {team, aeble}, {"ItemPos", "GroupCount"});
    EXPECT_TRUE(sameValue(item[0][0], int32_t(2)));
    EXPECT_TRUE(sameValue(item[0][1], int32_t(2)));
    // This move and the removal below prepare the copy further down: afterwards Team holds only
    // Æble, at position 5.
    EXPECT_EQ(act("spMapNamesMove", {aeble, team, int32_t(5)}), 1);
    EXPECT_EQ(act("spMapNamesRemove", {anna, team}), 1);
    // Removing a membership that is already gone changes nothing and is no error.
    EXPECT_EQ(act("spMapNamesRemove", {anna, team}), 0);
    const int32_t loose = addName("Loose", 3);
    EXPECT_EQ(ids("spMapNamesQueryUnmapped", {}, "NameID"), std::vector<double>{double(loose)});
    // One row is copied, and it keeps its position 5, as the next line checks.
    EXPECT_EQ(act("spMapNamesCopy", {team, sub}), 1);
    EXPECT_TRUE(sameValue(q("spMapNamesQueryItem", {sub, aeble}, {"ItemPos"})[0][0], int32_t(5)));

    const auto types = q("spMapTypesQuery", {team}, {"TypeID", "TypeText", "Pos"});
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0][1].stringValue(), QStringLiteral("Meeting"));
    const int32_t unused = addType("Unused", 3);
    EXPECT_EQ(ids("spMapTypesQueryUnmapped", {}, "TypeID"), std::vector<double>{double(unused)});
    // As with the names, the move takes the item before the group and the item query takes the
    // group first.
    EXPECT_EQ(act("spMapTypesMove", {meeting, team, int32_t(4)}), 1);
    EXPECT_TRUE(sameValue(q("spMapTypesQueryItem", {team, meeting}, {"ItemPos", "GroupCount"})[0][0], int32_t(4)));
    EXPECT_EQ(act("spMapTypesRemove", {meeting, team}), 1);
    // Resources leave the administrators' groups; named accounts keep theirs.
    EXPECT_EQ(act("spMapNamesDetached", {}), 1);
    // Room was Secret's only member. Æble has no account either but stays in Sub, which belongs to
    // Team, so the statement above counts one row.
    EXPECT_EQ(q("spMapNamesQuery", {secret}, {"NameID"}).size(), 0u);
}

TEST_P(QueryTest, EmptyOfferTableAnswersNoRow)
{
    // No seed() here, because the test needs a database in which no type is offered anywhere. On
    // the empty table the item query answers no row at all, so a caller cannot count on finding
    // one to read GroupCount from.
    EXPECT_EQ(q("spMapTypesQueryItem", {int32_t(3), int32_t(1)}, {"ItemPos", "GroupCount"}).size(), 0u);
    // The first attached account becomes an administrator; the next one only a user.
    const int32_t first = addName("First", 3);
    account(1, "first", first);
    // Three rows, one for each standard group.
    EXPECT_EQ(act("spMapNamesAttached", {}), 3);
    const int32_t second = addName("Second", 3);
    account(2, "second", second);
    EXPECT_EQ(act("spMapNamesAttached", {}), 1);
    EXPECT_EQ(ids("spNameQueryGroups", {second}, "GroupID"), std::vector<double>{3});
    EXPECT_EQ(ids("spNameQueryGroups", {first}, "GroupID"), (std::vector<double>{1, 2, 3}));
    // Running it again adds nothing, so it can be repeated at will.
    EXPECT_EQ(act("spMapNamesAttached", {}), 0);
    // While an account works as the super user, no membership is taken away.
    ASSERT_EQ(act("spSuperUserStart", {Null(), QStringLiteral("first")}), 1);
    // The account now holds name 1, which leaves First without an account. Without this rule First
    // would lose the administrators' groups in the middle of the session.
    EXPECT_EQ(act("spMapNamesDetached", {}), 0);
}

TEST_P(QueryTest, StandardRowsCannotBeRemoved)
{
    seed();
    // The result is 0 and not an exception: the statement itself leaves groups 1 to 3 out.
    for (int32_t g : {1, 2, 3})
        EXPECT_EQ(act("spGroupRemove", {g, QStringLiteral("anna")}), 0);
    // A null login drops the condition on the account.
    EXPECT_EQ(act("spGroupRemove", {sub, Null()}), 1);
    EXPECT_EQ(act("spNameRemove", {int32_t(1)}), 0);
    // A name with an account is protected by the relation.
    EXPECT_THROW(act("spNameRemove", {anna}), com::ComError);
    // Æble has no account, so the name can go, and its activity e5 goes with it. The type below
    // takes e4 along in the same way.
    EXPECT_EQ(act("spNameRemove", {aeble}), 1);
    EXPECT_EQ(ids("spEventQueryByID", {e5}, "EvtID").size(), 0u);
    EXPECT_EQ(act("spTypeRemove", {holiday}), 1);
    EXPECT_EQ(ids("spEventQueryByID", {e4}, "EvtID").size(), 0u);
    // Both tables have a NameID, so the two are asked for by their qualified names.
    const auto byId = q("spNameQueryByID", {anna}, {"T_Names.NameID", "NameText", "UserName", "UserSession", "T_Users.NameID"});
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId[0][2].stringValue(), QStringLiteral("anna"));
    EXPECT_TRUE(sameValue(byId[0][4], anna));
    // A name without an account still gives its row, with the account columns null.
    const auto free = q("spNameQueryByID", {room}, {"NameText", "UserName", "UserID"});
    ASSERT_EQ(free.size(), 1u);
    EXPECT_TRUE(free[0][1].isNull());
}

TEST_P(QueryTest, SharedActivitiesAndTheirRecurrence)
{
    seed();
    // The set is known by the key of the activity it starts from, so e1 serves as both an activity
    // and a set number below.
    EXPECT_EQ(act("spEventSetCreate", {e1}), 1);
    EXPECT_EQ(act("spEventSetAppend", {e1, bo}), 1);
    const auto members = q("spEventSetQuery", {e1}, {"EvtID", "EvtName", "EvtCluster"});
    ASSERT_EQ(members.size(), 2u);
    // The order of the members is not assumed; this picks the key of the copy made for Bo.
    const int32_t bos = static_cast<int32_t>(com::CDbl(sameValue(members[0][1], bo) ? members[0][0] : members[1][0]));
    const auto copy = q("spEventQueryByID", {bos}, {"EvtText", "EvtStart", "EvtCluster", "EvtType"});
    EXPECT_EQ(copy[0][0].stringValue(), QStringLiteral("Æble pie"));
    EXPECT_TRUE(sameValue(copy[0][1], Date(D + 0.375)));
    EXPECT_TRUE(sameValue(copy[0][2], e1));
    // Members change only through the set queries.
    EXPECT_EQ(act("spEventRemove", {e1}), 0);
    EXPECT_EQ(act("spEventUpdate", {e1, anna, meeting, Date(D), Date(D + 1), QStringLiteral("x")}), 0);
    // One statement changes the copies of both members, which keeps a set alike for everyone in
    // it.
    EXPECT_EQ(act("spEventSetUpdate", {e1, meeting, Date(D + 5), Date(D + 5.5), QStringLiteral("Moved")}), 2);
    EXPECT_EQ(ids("spEventSetFirst", {e1}, "EvtID").size(), 2u);
    // The set repeats; occurrence 3 of it is replaced by a set of its own.
    EXPECT_EQ(act("spEventSetCreateRecurring", {e1, int32_t(1), int32_t(5)}), 2);
    // A second rule is refused with 0 rows, because the members already have recurrence rows.
    EXPECT_EQ(act("spEventSetCreateRecurring", {e1, int32_t(1), int32_t(5)}), 0);
    const int32_t x1 = addEvent(anna, meeting, D + 7, D + 7.5, "Instead");
    ASSERT_EQ(act("spEventSetCreate", {x1}), 1);
    // Copies the members of e1's set into the new one. Anna is already there through x1, so only
    // Bo's copy is added.
    EXPECT_EQ(act("spEventSetCreateCopy", {x1, e1}), 1);
    // One exception row for each of the two members. Repeating it gives 0 rows, unlike
    // spRecurCreate, which throws on a duplicate exception.
    EXPECT_EQ(act("spEventSetCreateExcept", {e1, x1, int32_t(3)}), 2);
    EXPECT_EQ(act("spEventSetCreateExcept", {e1, x1, int32_t(3)}), 0);
    // Changed again: the members' exception rows point at the new replacement set.
    const int32_t x2 = addEvent(anna, meeting, D + 7, D + 7.5, "Instead again");
    ASSERT_EQ(act("spEventSetCreate", {x2}), 1);
    EXPECT_EQ(act("spEventSetCreateCopy", {x2, e1}), 1);
    EXPECT_EQ(act("spEventSetUpdateExcept", {e1, x2, int32_t(3)}), 2);
    // Occurrence 4 has no exception row, and an update does not make one.
    EXPECT_EQ(act("spEventSetUpdateExcept", {e1, x2, int32_t(4)}), 0);
    {
        const auto except = q("spRecurQueryExcept", {e1, int32_t(3)}, {"RecurParm"});
        ASSERT_EQ(except.size(), 1u);
        EXPECT_TRUE(sameValue(except[0][0], x2));
    }
    // Points the exceptions back at x1, which the checks and the removal below rely on.
    EXPECT_EQ(act("spEventSetUpdateExcept", {e1, x1, int32_t(3)}), 2);
    // Leads from a replacement set back to the series it belongs to.
    EXPECT_EQ(ids("spEventSetQueryRecurBase", {x1}, "EvtCluster"), std::vector<double>{double(e1)});
    // The arguments are the set, then type, RecurInst, RecurIval and RecurParm. Only the two rule
    // rows change; the exception rows of type 0 keep their values.
    EXPECT_EQ(act("spEventSetUpdateRecurring", {e1, int32_t(2), int32_t(8), int32_t(1), int32_t(0)}), 2);
    const auto rows = q("spRecurQueryByEvent", {e1}, {"RecurType", "RecurInst", "RecurParm"});
    // The row of type 0, the exception, comes first and the rule after it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(sameValue(rows[0][0], int32_t(0)));
    EXPECT_TRUE(sameValue(rows[0][2], x1));
    EXPECT_TRUE(sameValue(rows[1][1], int32_t(8)));
    // Removes the replacements, that is the two activities in x1's set; the exception rows stay.
    EXPECT_EQ(act("spEventSetRemoveExcept", {e1, Null()}), 2);
    // Two members with a rule row and an exception row each make 4.
    EXPECT_EQ(act("spEventSetRemoveRecurring", {e1}), 4);
    EXPECT_EQ(act("spEventSetDetach", {e1, bo}), 1);
    EXPECT_EQ(act("spEventSetRename", {e1}), 1);
    // Only Anna's activity is left in the set, because Bo's was detached above. His goes on as an
    // activity of its own, as the last line checks.
    EXPECT_EQ(act("spEventSetRemove", {e1, int32_t(0)}), 1);
    EXPECT_EQ(ids("spEventQueryByID", {bos}, "EvtID").size(), 1u);
}

TEST_P(QueryTest, RecurrenceRows)
{
    seed();
    // A rule only for an activity without recurrence rows; an exception always, once.
    EXPECT_EQ(act("spRecurCreate", {e3, int32_t(1), int32_t(4)}), 0);
    // Type 0 marks an exception, and RecurInst then holds the number of the occurrence it stands
    // for.
    EXPECT_EQ(act("spRecurCreate", {e2, int32_t(0), int32_t(3)}), 1);
    // The exception alone is enough to refuse a rule.
    EXPECT_EQ(act("spRecurCreate", {e2, int32_t(1), int32_t(4)}), 0);
    EXPECT_THROW(act("spRecurCreate", {e2, int32_t(0), int32_t(3)}), com::ComError);
    // There is no activity 999, so nothing is inserted and nothing is thrown.
    EXPECT_EQ(act("spRecurCreate", {int32_t(999), int32_t(0), int32_t(1)}), 0);
    const int32_t repl = addEvent(anna, meeting, D - 3, D - 2.9, "Replacement");
    ASSERT_EQ(act("spRecurCreate", {e3, int32_t(0), int32_t(2)}), 1);
    // For an exception, RecurParm holds the key of the activity that takes its place.
    EXPECT_EQ(act("spRecurUpdate", {e3, int32_t(0), int32_t(2), int32_t(0), repl}), 1);
    // For a rule, RecurInst is a value to change, here from 10 to 12, and not part of what finds
    // the row.
    EXPECT_EQ(act("spRecurUpdate", {e3, int32_t(2), int32_t(12), int32_t(1), int32_t(0)}), 1);
    const auto rows = q("spRecurQueryByEvent", {e3}, {"RecurType", "RecurInst", "RecurIval"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(sameValue(rows[0][0], int32_t(0)));
    EXPECT_TRUE(sameValue(rows[1][1], int32_t(12)));
    EXPECT_EQ(q("spRecurQueryExcept", {e3, int32_t(2)}, {"RecurParm"}).size(), 1u);
    // A group's exception rows in one query: those of its series only, never the rule rows.
    {
        const auto except = q("spRecurExceptByGroup", {int32_t(3)}, {"RecurEvent", "RecurType", "RecurInst", "RecurParm"});
        // e2 has an exception row too and its name is in this group, but it has no rule and so is
        // no series.
        ASSERT_EQ(except.size(), 1u);
        EXPECT_TRUE(sameValue(except[0][0], e3));
        EXPECT_TRUE(sameValue(except[0][1], int32_t(0)));
        EXPECT_TRUE(sameValue(except[0][2], int32_t(2)));
        EXPECT_TRUE(sameValue(except[0][3], repl));
        EXPECT_EQ(q("spRecurExceptByGroup", {secret}, {"RecurEvent"}).size(), 0u);
    }
    EXPECT_EQ(ids("spRecurQueryBase", {repl}, "RecurEvent"), std::vector<double>{double(e3)});
    // The exception of e2, and the exception and the rule of e3.
    EXPECT_EQ(q("spRecurQueryAll", {}, {"RecurEvent"}).size(), 3u);
    // Removing the exceptions' replacements keeps the exception rows.
    EXPECT_EQ(act("spRecurRemoveExcept", {e3}), 1);
    // Both rows of e3 are still there, although the replacement activity is gone.
    EXPECT_EQ(q("spRecurQueryByEvent", {e3}, {"RecurType"}).size(), 2u);
    // Old single activities go; repeated ones stay.
    EXPECT_EQ(act("spEventRemoveBefore", {Date(D + 1)}), 1);
    EXPECT_EQ(ids("spEventQueryByID", {e3}, "EvtID").size(), 1u);
    // Only e1 went, which ended at D + 0.5. e4 ends exactly at the limit and stays, and e3 is kept
    // by its rule.
    EXPECT_EQ(q("spEventQueryAll", {}, {"EvtID"}).size(), 4u);
    // Without its two recurrence rows e3 is an old single activity, so the same clean-up now
    // removes it.
    EXPECT_EQ(act("spRecurRemove", {e3}), 2);
    EXPECT_EQ(act("spEventRemoveBefore", {Date(D + 1)}), 1);
}

TEST_P(QueryTest, MessagesAreMarkedReadOnce)
{
    seed();
    // Sender and receiver are given with the insert, before the update fills in the rest.
    const int32_t m = addNew("spMsgCreateRS", "MsgID", {{"MsgTo", anna}, {"MsgFrom", bo}});
    EXPECT_EQ(act("spMsgUpdate", {m, anna, bo, Date(D + 0.25), int32_t(2), QStringLiteral("Call back"),
                                  QStringLiteral("555"), QStringLiteral("Carl")}), 1);
    const int32_t sys = addNew("spMsgCreateRS", "MsgID", {{"MsgTo", anna}, {"MsgFrom", room}});
    EXPECT_EQ(act("spMsgUpdate", {sys, anna, room, Date(D), int32_t(-32768), Null(), Null(), Null()}), 1);
    // Touching twice shows that the mark is set and not added up; each call still reports its row
    // as changed.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(act("spMsgTouched", {m}), 1);
        EXPECT_EQ(act("spMsgTouched", {sys}), 1);
    }
    const auto one = q("spMsgQueryByID", {m}, {"MsgFlags", "NameTo", "NameFrom", "MsgText", "MsgDtg", "MsgContact"});
    ASSERT_EQ(one.size(), 1u);
    // The flags 2 and the read mark 32768 together give 32770. Adding the mark again on the second
    // call would have given 65538.
    EXPECT_TRUE(sameValue(one[0][0], int32_t(32770)));
    EXPECT_EQ(one[0][1].stringValue(), QStringLiteral("Anna"));
    EXPECT_EQ(one[0][2].stringValue(), QStringLiteral("Bo"));
    EXPECT_EQ(one[0][3].stringValue(), QStringLiteral("Call back"));
    EXPECT_TRUE(sameValue(one[0][4], Date(D + 0.25)));
    // The system's received mark already counts as read and stays.
    EXPECT_TRUE(sameValue(q("spMsgQueryByID", {sys}, {"MsgFlags"})[0][0], int32_t(-32768)));
    EXPECT_EQ(q("spMsgQueryAll", {anna}, {"MsgID"}).size(), 2u);
    EXPECT_EQ(act("spMsgRemove", {m}), 1);
    EXPECT_EQ(q("spMsgQueryAll", {anna}, {"MsgID"}).size(), 1u);
}

TEST_P(QueryTest, SettingsAndThePassword)
{
    auto settings = [&] {
        // A null value is shown as a text of its own, so that it cannot be mistaken for an empty
        // one.
        std::map<QString, QString> out;
        for (const auto& r : q("spPropertyQueryAll", {}, {"Name", "Value"}))
            out[r[0].stringValue()] = r[1].isNull() ? QStringLiteral("<null>") : r[1].stringValue();
        return out;
    };
    // A new database lists only its version. The password row is already there, as the failing
    // insert below shows, but this listing leaves it out.
    EXPECT_EQ(settings(), (std::map<QString, QString>{{"Version", "Osprey"}}));
    EXPECT_EQ(act("spPropertyAdd", {QStringLiteral("Colour"), QStringLiteral("red")}), 1);
    // Names are unique without regard to letter case.
    EXPECT_THROW(act("spPropertyAdd", {QStringLiteral("COLOUR"), QStringLiteral("x")}), com::ComError);
    EXPECT_EQ(act("spPropertySet", {QStringLiteral("colour"), QStringLiteral("blue")}), 1);
    // The row was changed under another spelling but keeps the one it was added with.
    EXPECT_EQ(settings()[QStringLiteral("Colour")], QStringLiteral("blue"));
    // The general queries never reach the password row.
    EXPECT_EQ(act("spPropertySet", {QStringLiteral("Password"), QStringLiteral("x")}), 0);
    EXPECT_EQ(act("spPropertyUnset", {QStringLiteral("PASSWORD")}), 0);
    // The insert fails because the row exists from the start, with a null value.
    EXPECT_THROW(act("spPropertyAdd", {QStringLiteral("Password"), QStringLiteral("x")}), com::ComError);
    EXPECT_EQ(act("spPropertyUnset", {QStringLiteral("colour")}), 1);
    // Compare-and-set of the stored hash: none stored accepts any old value; then only the
    // exact stored text.
    EXPECT_TRUE(q("spPropertyQueryPassword", {}, {"Value"})[0][0].isNull());
    EXPECT_EQ(act("spPropertySetPassword", {QStringLiteral("whatever"), QStringLiteral("$h$One")}), 1);
    // Unlike the names of settings, the stored text is compared with its letter case.
    EXPECT_EQ(act("spPropertySetPassword", {QStringLiteral("$H$ONE"), QStringLiteral("$h$Two")}), 0);
    // A null old value is accepted only while nothing is stored; afterwards it matches no row.
    EXPECT_EQ(act("spPropertySetPassword", {Null(), QStringLiteral("$h$Two")}), 0);
    EXPECT_EQ(act("spPropertySetPassword", {QStringLiteral("$h$One"), QStringLiteral("$h$Two")}), 1);
    EXPECT_EQ(q("spPropertyQueryPassword", {}, {"Value"})[0][0].stringValue(), QStringLiteral("$h$Two"));
    EXPECT_EQ(settings().count(QStringLiteral("Password")), 0u);
}

TEST_P(QueryTest, AccountsAndSessions)
{
    seed();
    // The total counts slots, the free one included.
    EXPECT_TRUE(sameValue(q("spUserCount", {}, {"UsersTotal"})[0][0], int32_t(3)));
    // A new login takes the lowest free slot; the same login again keeps its slot; with no free
    // slot nothing changes.
    EXPECT_EQ(act("spUserAddLogin", {QStringLiteral("Carl")}), 1);
    // Logins are compared without regard to case, so this is the account from the line above. The
    // count of 1 does not tell whether the slot was new; the query below does.
    EXPECT_EQ(act("spUserAddLogin", {QStringLiteral("CARL")}), 1);
    // Anna, Bo and Carl hold all three slots.
    EXPECT_EQ(act("spUserAddLogin", {QStringLiteral("dora")}), 0);
    auto carl = q("spUserQueryByName", {QStringLiteral("carl")}, {"UserID", "UserName", "UserNameCount", "UserSession"});
    ASSERT_EQ(carl.size(), 1u);
    EXPECT_TRUE(sameValue(carl[0][0], int32_t(3)));
    EXPECT_TRUE(sameValue(carl[0][2], int32_t(1)));
    EXPECT_EQ(act("spUserSessionStart", {QStringLiteral("ANNA"), int32_t(4711)}), 1);
    EXPECT_TRUE(sameValue(q("spUserCountActive", {}, {"UsersActive"})[0][0], int32_t(1)));
    EXPECT_TRUE(sameValue(q("spUserSessionVerify", {QStringLiteral("anna"), int32_t(1)}, {"UserSession"})[0][0], int32_t(4711)));
    // A stop names the session it ends: another one's stays.
    EXPECT_EQ(act("spUserSessionStop", {QStringLiteral("anna"), int32_t(4712)}), 0);
    EXPECT_TRUE(sameValue(q("spUserCountActive", {}, {"UsersActive"})[0][0], int32_t(1)));
    EXPECT_EQ(act("spUserSessionStop", {QStringLiteral("anna"), int32_t(4711)}), 1);
    EXPECT_TRUE(sameValue(q("spUserCountActive", {}, {"UsersActive"})[0][0], int32_t(0)));
    // The super-user session borrows name 1 and gives the name back only while it holds it.
    EXPECT_EQ(act("spSuperUserStart", {Null(), QStringLiteral("anna")}), 1);
    EXPECT_TRUE(sameValue(q("spUserQueryByName", {QStringLiteral("anna")}, {"NameID"})[0][0], int32_t(1)));
    EXPECT_EQ(act("spSuperUserStop", {anna, QStringLiteral("anna")}), 1);
    // Anna's account already has its own name back, so no row holds name 1 under this login.
    EXPECT_EQ(act("spSuperUserStop", {bo, QStringLiteral("anna")}), 0);
    EXPECT_EQ(act("spUserDetachName", {bo}), 1);
    EXPECT_EQ(act("spUserRemoveLogin", {QStringLiteral("bo")}), 1);
    // Removing a login frees the slot but keeps its row, so all three are still listed. The freed
    // one has an empty login, session 0 and no name.
    const auto all = q("spUserQueryAll", {}, {"UserID", "UserName", "UserSession", "NameID"});
    ASSERT_EQ(all.size(), 3u);
    for (const auto& r : all)
        if (sameValue(r[0], int32_t(2))) {
            EXPECT_EQ(r[1].stringValue(), QString());
            EXPECT_TRUE(sameValue(r[2], int32_t(0)));
            EXPECT_TRUE(r[3].isNull());
        }
    EXPECT_EQ(act("spUserUpdateLogin", {int32_t(2), QStringLiteral("eve")}), 1);
    EXPECT_EQ(act("spUserRemove", {int32_t(1)}), 2);
}

TEST_P(QueryTest, SynchronisationLinks)
{
    seed();
    EXPECT_EQ(act("spSyncNameAdd", {anna, int32_t(0), QStringLiteral("anna@example.org"), Null(), int32_t(0)}), 1);
    // A name has at most one link. A second one is refused with 0 rows and leaves the first as it
    // was; a name that does not exist gets none either.
    EXPECT_EQ(act("spSyncNameAdd", {anna, int32_t(0), QStringLiteral("other@example.org"), Null(), int32_t(0)}), 0);
    EXPECT_EQ(act("spSyncNameAdd", {int32_t(999), int32_t(0), QStringLiteral("x"), Null(), int32_t(0)}), 0);
    EXPECT_EQ(act("spSyncTypeAdd", {meeting, int32_t(0), QStringLiteral("cat"), Null(), int32_t(0)}), 1);
    EXPECT_EQ(q("spSyncTypeQueryByForeign", {QStringLiteral("CAT")}, {"SyncType"}).size(), 1u);
    // Only activities of a name with a mailbox get a link, once.
    EXPECT_EQ(act("spSyncEventAdd", {e1, int32_t(3), Null(), Null(), int32_t(0)}), 1);
    EXPECT_EQ(act("spSyncEventAdd", {e1, int32_t(3), Null(), Null(), int32_t(0)}), 0);
    // Bo has no link of his own, so his activity cannot have one.
    EXPECT_EQ(act("spSyncEventAdd", {e2, int32_t(3), Null(), Null(), int32_t(0)}), 0);
    // Null values keep the old ones.
    EXPECT_EQ(act("spSyncEventUpdateByID", {e1, Null(), QStringLiteral("ext-1"), Null(), Null()}), 1);
    // A null state lists the links whose state is not 0; here it is still 3 because the update
    // above passed null for it.
    const auto link = q("spSyncEventQueryByState", {Null()}, {"EvtID", "SyncState", "SyncForeign", "NameForeign", "EvtText"});
    ASSERT_EQ(link.size(), 1u);
    EXPECT_TRUE(sameValue(link[0][1], int32_t(3)));
    EXPECT_EQ(link[0][2].stringValue(), QStringLiteral("ext-1"));
    EXPECT_EQ(link[0][3].stringValue(), QStringLiteral("anna@example.org"));
    EXPECT_EQ(q("spSyncEventQueryByForeign", {QStringLiteral("EXT-1")}, {"EvtID"}).size(), 1u);
    EXPECT_EQ(q("spSyncEventQueryByID", {Null()}, {"EvtID"}).size(), 1u);
    // State 0 takes the link out of the null listing, and only asking for 0 finds it, as the next
    // two checks show.
    EXPECT_EQ(act("spSyncEventUpdateByForeign", {QStringLiteral("ext-1"), int32_t(0), Null(), QStringLiteral("s"), Null()}), 1);
    EXPECT_EQ(q("spSyncEventQueryByState", {Null()}, {"EvtID"}).size(), 0u);
    EXPECT_EQ(q("spSyncEventQueryByState", {int32_t(0)}, {"EvtID"}).size(), 1u);
    // A link outlives its activity and is listed without it.
    EXPECT_EQ(act("spSyncEventAddAny", {int32_t(4242), int32_t(1), QStringLiteral("gone"), Null(), Null()}), 1);
    const auto gone = q("spSyncEventQueryByForeign", {QStringLiteral("gone")}, {"EvtID", "SyncEvent"});
    ASSERT_EQ(gone.size(), 1u);
    // The activity's own columns are null while SyncEvent still holds the key the link was made
    // for.
    EXPECT_TRUE(gone[0][0].isNull());
    // A null foreign key drops the condition and lists both links, the one of e1 and the orphan.
    EXPECT_EQ(q("spSyncEventQueryByForeign", {Null()}, {"EvtID"}).size(), 2u);
    // Sets: the appended member gets a link to be made.
    ASSERT_EQ(act("spEventSetCreate", {e5}), 1);
    ASSERT_EQ(act("spEventSetAppend", {e5, anna}), 1);
    // Anna has a mailbox, so her copy in the set gets a link; Æble has none, and the next line
    // adds nothing.
    EXPECT_EQ(act("spSyncEventSetAppend", {e5, anna}), 1);
    EXPECT_EQ(act("spSyncEventSetAppend", {e5, aeble}), 0);
    EXPECT_EQ(act("spSyncEventSetUpdate", {e5, Null(), int32_t(1)}), 1);
    EXPECT_EQ(act("spSyncNameUpdate", {anna, Null(), Null(), QStringLiteral("x"), int32_t(5)}), 1);
    const auto box = q("spSyncNameQueryByID", {anna}, {"SyncForeign", "SyncExtraS", "SyncExtraN"});
    EXPECT_EQ(box[0][0].stringValue(), QStringLiteral("anna@example.org"));
    // This link still has state 0 and is listed all the same: for names, null means any state,
    // unlike for activities.
    EXPECT_EQ(q("spSyncNameQueryByState", {Null()}, {"SyncName"}).size(), 1u);
    // The links of e1 and of Anna's copy in the set of e5. That is why removing the link of e1 by
    // its key finds nothing two lines below.
    EXPECT_EQ(act("spSyncEventRemoveByName", {anna}), 2);
    EXPECT_EQ(act("spSyncEventRemoveByForeign", {QStringLiteral("GONE")}), 1);
    EXPECT_EQ(act("spSyncEventRemoveByID", {e1}), 0);
    EXPECT_EQ(act("spSyncNameRemove", {anna}), 1);
    EXPECT_EQ(act("spSyncTypeUpdate", {meeting, int32_t(2), Null(), Null(), Null()}), 1);
    EXPECT_EQ(q("spSyncTypeQueryByState", {int32_t(2)}, {"SyncType"}).size(), 1u);
    EXPECT_EQ(q("spSyncTypeQueryByID", {meeting}, {"SyncForeign"}).size(), 1u);
    EXPECT_EQ(act("spSyncTypeRemove", {meeting}), 1);
}

TEST_P(QueryTest, TagsOfAName)
{
    seed();
    // This set has no AutoNumber, so the value read back is the InfoName that was put in.
    EXPECT_EQ(addNew("spNameInfoCreateRS", "InfoName", {{"InfoName", anna}, {"InfoTag", QStringLiteral("Phone")}}), anna);
    addNew("spNameInfoCreateRS", "InfoName", {{"InfoName", anna}, {"InfoTag", QStringLiteral("Øre")}});
    // The last argument is a login that limits what may be changed; the null in the next call
    // drops that condition.
    EXPECT_EQ(act("spNameInfoUpdate", {anna, QStringLiteral("phone"), QStringLiteral("555"), int32_t(2), QStringLiteral("anna")}), 1);
    EXPECT_EQ(act("spNameInfoUpdate", {anna, QStringLiteral("ØRE"), QStringLiteral("x"), int32_t(1), Null()}), 1);
    const auto tags = q("spNameInfoQueryAll", {anna}, {"InfoTag", "InfoValue", "InfoPos"});
    ASSERT_EQ(tags.size(), 2u);
    // Tags come in the order of their positions: Øre has 1 and Phone 2, although Phone was added
    // first.
    EXPECT_EQ(tags[0][0].stringValue(), QStringLiteral("Øre"));
    EXPECT_EQ(q("spNameInfoQueryByTag", {anna, QStringLiteral("PHONE")}, {"InfoValue"})[0][0].stringValue(), QStringLiteral("555"));
    EXPECT_EQ(act("spNameInfoRemove", {anna, QStringLiteral("øre"), Null()}), 1);
}

// Each test runs once for each engine, so an expectation has to hold on both. The engine's name
// ends the test name and must keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, QueryTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return engineName(info.param); });

} // namespace
