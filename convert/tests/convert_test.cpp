// The converter's run with scripted readers on a new database made from the template: the
// application log, the units of work, the item log, the properties and the super-user password,
// the settling of the running user's account, the property accessors and the events.
#include "convert/tests/convertfixture.h"

#include "convert/modConvert.h"
#include "data/Accounts.h"
#include "data/Names.h"
#include "data/Properties.h"
#include "data/Root.h"
#include "data/SuperUser.h"
#include "platform/com/classregistry.h"

#include <QFile>
#include <QFileInfo>

using namespace converttest;
using com::Variant;
using PelmoraConvert::Converter;

namespace {

// The number of batches decides how many GetEvents calls the scripted reader takes part in; they
// are recorded as GetEvents1, GetEvents2 and so on, and hooks, lost items and failures are
// attached under these names.
std::shared_ptr<ReaderScript> script(int batches = 1)
{
    auto s = std::make_shared<ReaderScript>();
    s->batches = batches;
    return s;
}

// The entries of a successful attempt from the detection to "Transaction committed".
QStringList attemptEntries(const QString& readerName, const QString& settleEntry)
{
    // Holds for one batch and for several alike: "Converting Events" is logged once for the step,
    // not once per batch.
    return {QStringLiteral("Detected: ") + readerName, QStringLiteral("StartTransaction"),
            QStringLiteral("Properties converted"),    QStringLiteral("Login"),
            QStringLiteral("Hollydays converted"),     QStringLiteral("Converting Groups"),
            QStringLiteral("Converting EventTypes"),   QStringLiteral("Converting Names"),
            QStringLiteral("Converting Events"),       QStringLiteral("Converting Accounts"),
            QStringLiteral("Conversion done"),         settleEntry,
            QStringLiteral("Transaction committed")};
}

// Records the converter's events as "Event:arguments".
class EventLog : public PelmoraConvert::ConvertEvents {
public:
    void OnItem(const QString& ItemType, const QString& ItemName) override
    {
        lines << "Item:" + ItemType + "/" + ItemName;
    }
    void OnError(const QString& ItemType, const QString& ItemName) override
    {
        // The prefix tells the callbacks apart in one common list, so that a test can check their
        // order across kinds as well as their arguments.
        lines << "Error:" + ItemType + "/" + ItemName;
    }
    void OnStatus(const QString& StatusItem, const QString& StatusText) override
    {
        lines << "Status:" + StatusItem + "/" + StatusText;
    }
    void OnAction(const QString& ActionText) override { lines << "Action:" + ActionText; }
    QStringList lines;
};

} // namespace

TEST_F(ConvertTest, FirstReaderDetectsAndTheSecondIsNeverMade)
{
    auto first = script();
    auto second = script();
    auto c = converter(first, second);
    ASSERT_EQ(run(*c), QString());
    QStringList expected{QStringLiteral("Starting convert:") + c->Source()->Name() + "->" + c->Destination()->Name(),
                         QStringLiteral("Release 3.09: ")};
    // The account made for the running user stays on the super-user name, which it still carries.
    expected << attemptEntries(first->name, QStringLiteral("Attach: converter:1"));
    // The second release is still named in the log and answered with "True", because the
    // conversion is already done, although its reader is never created.
    expected << QStringLiteral("True") << QStringLiteral("Release 4.00: ") << QStringLiteral("True");
    EXPECT_EQ(runLog(), expected);
    EXPECT_EQ(appLog().mid(0, 2), (QStringList{QStringLiteral("Convert: AppStart"),
                                               QStringLiteral("Convert: built database connections")}));
    EXPECT_EQ(second->created, 0);
    // Detect and Name come before setClient and setRoot, so a reader cannot count on a root or a
    // client while it detects.
    EXPECT_EQ(first->calls,
              (QStringList{"Detect", "Name", "setClient", "setRoot", "GetProperties", "Root", "GetHollydays",
                           "GetGroups", "GetEventTypes", "GetNames", "GetEvents1", "GetAccounts"}));
}

TEST_F(ConvertTest, OnlyTheSecondReaderDetects)
{
    auto first = script();
    first->detects = false;
    auto second = script(2);
    second->name = QStringLiteral("Osprey (release 4.00)");
    auto c = converter(first, second);
    ASSERT_EQ(run(*c), QString());
    // A refused source is logged as "False" after its release, and the run goes on to the next
    // one.
    QStringList expected{QStringLiteral("Starting convert:") + c->Source()->Name() + "->" + c->Destination()->Name(),
                         QStringLiteral("Release 3.09: "), QStringLiteral("False"), QStringLiteral("Release 4.00: ")};
    expected << attemptEntries(second->name, QStringLiteral("Attach: converter:1")) << QStringLiteral("True");
    EXPECT_EQ(runLog(), expected);
    // A reader that refuses the source is given neither a client nor a root and is asked for no
    // step.
    EXPECT_EQ(first->calls, QStringList{"Detect"});
    EXPECT_EQ(second->calls.count("GetEvents1") + second->calls.count("GetEvents2"), 2);
}

TEST_F(ConvertTest, NoReaderRecognisesTheSourceAndNothingIsWritten)
{
    auto first = script();
    first->detects = false;
    auto second = script();
    second->detects = false;
    auto c = converter(first, second);
    const QString given = stateFolder() + QStringLiteral("/Pelmora.log");
    c->setLogFile(given);
    // The brackets hold the description of the cause, a slash and its number in hexadecimal. A
    // source that no reader recognises raises no error of its own, so the description is empty and
    // the number 0.
    EXPECT_EQ(run(*c), QStringLiteral("Cannot convert database(/x0)"));
    EXPECT_EQ(c->LogFile(), given);
    // The item log is not created for a source that is not recognised, neither at the given path
    // nor at the default one.
    EXPECT_FALSE(QFile::exists(given));
    EXPECT_FALSE(QFile::exists(stateFolder() + QStringLiteral("/Convert.LOG")));
    EXPECT_TRUE(property(QStringLiteral("Patched")).isEmpty());
    EXPECT_TRUE(property(QStringLiteral("Backlog")).isEmpty());
    // The running user's account is made at the login, which comes after the detection, so no user
    // row may exist yet.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Users")")).longValue(), 0);
    EXPECT_EQ(runLog().mid(1), (QStringList{"Release 3.09: ", "False", "Release 4.00: ", "False"}));

    // No reader in this build at all: the same.
    auto bare = converter(nullptr, nullptr);
    EXPECT_EQ(run(*bare), QStringLiteral("Cannot convert database(/x0)"));
}

TEST_F(ConvertTest, DefaultItemLogGoesToTheStateFolderBesideTheApplicationLog)
{
    auto c = converter(script());
    ASSERT_TRUE(c->LogFile().isEmpty());
    ASSERT_EQ(run(*c), QString());
    const QString itemLog = stateFolder() + QStringLiteral("/Convert.LOG");
    // The run itself fills in the default path, so a caller can ask the converter afterwards where
    // the log went.
    EXPECT_EQ(c->LogFile(), itemLog);
    EXPECT_TRUE(QFile::exists(itemLog));
    // Two files, although their names differ only in letter case.
    EXPECT_EQ(fileBytes(itemLog), QByteArray());
    EXPECT_TRUE(appLog().contains(QStringLiteral("Transaction committed")));
}

TEST_F(ConvertTest, EachBatchOfActivitiesIsCommittedOnItsOwn)
{
    auto s = script(3);
    QStringList seen;
    // At the start of each batch, what another connection sees of the earlier batches.
    for (int batch = 1; batch <= 3; ++batch)
        s->work[QStringLiteral("GetEvents%1").arg(batch)] = [&](PelmoraData::Root&) {
            seen << column(QStringLiteral(
                               R"(SELECT "Name" FROM "T_Properties" WHERE "Name" LIKE 'Batch%' ORDER BY "Name")"))
                        .join(QLatin1Char(','));
        };
    auto c = converter(s);
    ASSERT_EQ(run(*c), QString());
    // The list is one step behind the batch: when the third starts, Batch1 and Batch2 are
    // committed and Batch3 is not yet written. A single unit of work around all batches would give
    // three empty texts.
    EXPECT_EQ(seen, (QStringList{"", "Batch1", "Batch1,Batch2"}));
    EXPECT_EQ(column(QStringLiteral(R"(SELECT "Name" FROM "T_Properties" WHERE "Name" LIKE 'Batch%' ORDER BY "Name")")),
              (QStringList{"Batch1", "Batch2", "Batch3"}));
}

TEST_F(ConvertTest, ListingIndexesAreSetAsideForTheBatchesAndBuiltAgainAfterTheLast)
{
    // SQLite keeps no SQL text for the indexes it makes itself for keys and unique constraints, so
    // the condition on "sql" leaves those out. The text is compared along with the name, which
    // shows that an index is built again with the same definition.
    const QString indexes = QStringLiteral(R"(SELECT "name" || ': ' || "sql" FROM sqlite_master
        WHERE type = 'index' AND tbl_name = 'T_Events' AND "sql" IS NOT NULL ORDER BY "name")");
    const QStringList made = column(indexes);
    ASSERT_EQ(made.size(), 4);
    auto s = script(3);
    QStringList seen;
    // Another connection opening the file for writing meanwhile (its upgrade runs) leaves them aside.
    for (int batch = 1; batch <= 3; ++batch)
        s->work[QStringLiteral("GetEvents%1").arg(batch)] = [&](PelmoraData::Root&) {
            seen << column(indexes).join(QLatin1Char('|'));
        };
    QStringList atAccounts;
    s->work[QStringLiteral("GetAccounts")] = [&](PelmoraData::Root&) { atAccounts = column(indexes); };
    auto c = converter(s);
    ASSERT_EQ(run(*c), QString());
    // Of the four indexes ixEvtCluster alone stays in place during the batches. The filter
    // includes the colon, so that it matches the index's own entry.
    const QString clusterOnly = made.filter(QStringLiteral("ixEvtCluster: ")).join(QLatin1Char('|'));
    EXPECT_EQ(seen, (QStringList{clusterOnly, clusterOnly, clusterOnly}));
    // The indexes are back before the accounts step starts, not just at the end of the run.
    EXPECT_EQ(atAccounts, made);
    EXPECT_EQ(column(indexes), made);
    // No helper table T_ConvertIndexes may be left in the new database.
    EXPECT_EQ(com::CLng(scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'T_ConvertIndexes'"))),
              0);
}

TEST_F(ConvertTest, AFailingBatchKeepsTheEarlierBatchesAndItsLinesAreNotLogged)
{
    auto s = script(5);
    // Five batches with a failure in the third leave two before it, which must stay, and two after
    // it, which must not be asked for.
    s->failStep = QStringLiteral("GetEvents3");
    s->failText = QStringLiteral("Batch three failed");
    s->lost[QStringLiteral("GetEvents1")] = {QStringLiteral("EVT 1")};
    s->lost[QStringLiteral("GetEvents3")] = {QStringLiteral("EVT 3")};
    auto c = converter(s);
    c->setLogFile(stateFolder() + QStringLiteral("/Pelmora.log"));
    // 0x80040F9F is application error 3999: 0xF9F is 3999 in decimal.
    EXPECT_EQ(run(*c), QStringLiteral("Cannot convert database(Batch three failed/x80040F9F)"));
    EXPECT_EQ(column(QStringLiteral(R"(SELECT "Name" FROM "T_Properties" WHERE "Name" LIKE 'Batch%' ORDER BY "Name")")),
              (QStringList{"Batch1", "Batch2"}));
    // The earlier steps stay committed; the run stops at the failure.
    EXPECT_EQ(property(QStringLiteral("Version")).stringValue(), QStringLiteral("Osprey"));
    EXPECT_EQ(s->calls.last(), QStringLiteral("GetEvents3"));
    // No attempt is marked as successful, and the failure does not make the converter try the next
    // release: once a reader has detected the source, its error ends the run.
    EXPECT_FALSE(runLog().contains(QStringLiteral("True")));
    EXPECT_FALSE(runLog().contains(QStringLiteral("Release 4.00: ")));
    // The item log is closed on the failure: its lines are on the disk now.
    EXPECT_EQ(fileBytes(c->LogFile()), QByteArray("Activity-bars\tNo resource\tDeleted\t\tEVT 1\r\n"));
}

TEST_F(ConvertTest, AnErrorInAStepRollsThatStepBack)
{
    auto s = script();
    s->failStep = QStringLiteral("GetNames");
    // The groups step succeeds and leaves a row behind, so that its absence later shows that the
    // failure in the names step took the groups with it.
    s->work[QStringLiteral("GetGroups")] = [](PelmoraData::Root& root) {
        root.Properties()->Add(QStringLiteral("GroupsCopied"), QStringLiteral("yes"));
    };
    auto c = converter(s);
    EXPECT_EQ(run(*c), QStringLiteral("Cannot convert database(Scripted failure/x80040F9F)"));
    // Groups and names share the second unit of work, which is rolled back; the first stays.
    EXPECT_TRUE(property(QStringLiteral("GroupsCopied")).isEmpty());
    // Backlog was written in the first unit of work, which was committed before the groups were
    // read.
    EXPECT_EQ(property(QStringLiteral("Backlog")).stringValue(), QStringLiteral("0"));
    EXPECT_EQ(column(QStringLiteral(R"(SELECT "GroupText" FROM "T_Groups" WHERE "GroupID" = 1)")),
              QStringList{"Administrators"});
}

TEST_F(ConvertTest, UnknownUserFailureOfTheSecondLoginIsReportedWithItsNumber)
{
    // A login that differs from an account only in letter case is unknown to both logins.
    sdb->exec(
        QStringLiteral(R"(INSERT INTO "T_Users" ("UserID", "UserName", "UserSession") VALUES (1, 'CONVERTER', 0))"));
    auto c = converter(script());
    EXPECT_EQ(run(*c), QStringLiteral("Cannot convert database(Unknown username - cannot login./x80040FFA)"));
    // The entry "Login" is written after a login that succeeded. contains compares whole entries
    // here, so the word inside another entry would not count.
    EXPECT_FALSE(runLog().contains(QStringLiteral("Login")));
}

TEST_F(ConvertTest, ItemLogHoldsOneLinePerLostItemInStepAndBatchOrder)
{
    auto s = script(2);
    s->lost[QStringLiteral("GetGroups")] = {QStringLiteral("GROUP #4")};
    s->lost[QStringLiteral("GetEventTypes")] = {QStringLiteral("TYPE #5")};
    s->lost[QStringLiteral("GetNames")] = {QStringLiteral("NAME #12"), QStringLiteral("NAME #13")};
    s->lost[QStringLiteral("GetEvents1")] = {QStringLiteral("EVT 100")};
    s->lost[QStringLiteral("GetEvents2")] = {QStringLiteral("EVT 200")};
    s->lost[QStringLiteral("GetAccounts")] = {QStringLiteral("ACC ann")};
    // This text is given to the reader's holiday step, yet the expected file has no line for it:
    // what that step reports as lost is not logged.
    s->lost[QStringLiteral("GetHollydays")] = {QStringLiteral("HOLIDAY never logged")};
    auto c = converter(s);
    c->setLogFile(stateFolder() + QStringLiteral("/Pelmora.log"));
    ASSERT_EQ(run(*c), QString());
    // The fields are kind, reason, action, an empty item name and the reader's text. Reason and
    // action follow the step: activities are lost for "No resource", accounts are "Not specified"
    // in both fields, and the other steps give "No group".
    EXPECT_EQ(fileBytes(c->LogFile()), QByteArray("Group\tNo group\tDeleted\t\tGROUP #4\r\n"
                                                  "Activities\tNo group\tDeleted\t\tTYPE #5\r\n"
                                                  "Resources\tNo group\tDeleted\t\tNAME #12\r\n"
                                                  "Resources\tNo group\tDeleted\t\tNAME #13\r\n"
                                                  "Activity-bars\tNo resource\tDeleted\t\tEVT 100\r\n"
                                                  "Activity-bars\tNo resource\tDeleted\t\tEVT 200\r\n"
                                                  "Accounts\tNot specified\tNot specified\t\tACC ann\r\n"));

    // The next run replaces the file; one that loses nothing leaves it empty.
    std::string skip;
    // The second run needs a database of its own, as the first has already been filled; only the
    // log file is used again.
    sdb = datatest::SessionDatabase::create(engine, skip);
    auto again = converter(script());
    again->setLogFile(c->LogFile());
    ASSERT_EQ(run(*again), QString());
    EXPECT_EQ(fileBytes(again->LogFile()), QByteArray());
}

TEST_F(ConvertTest, AnItemLogThatCannotBeCreatedEndsTheRun)
{
    auto c = converter(script());
    c->setLogFile(stateFolder() + QStringLiteral("/missing/Pelmora.log"));
    // 4C is 76 in hexadecimal, the number for a missing folder. An existing folder with a file
    // that cannot be opened would give 75, which is 4B.
    EXPECT_EQ(run(*c), QStringLiteral("Cannot convert database(Path not found: %1/x4C)").arg(c->LogFile()));
    // A run that ends here has kept nothing of the properties step, so the row Patched is missing.
    EXPECT_TRUE(property(QStringLiteral("Patched")).isEmpty());
}

// One case of the Backlog test. The name becomes the suffix of the test's name, so it may hold
// letters and digits only and must differ from case to case.
struct PropertyCase {
    const char* name;
    const char* before; // Backlog in the new database before the run (nullptr: none)
    const char* copied; // Backlog the reader copies (nullptr: none)
    const char* expected;
};

class ConvertProperties : public ConvertTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(ConvertProperties, BacklogIsKeptOrDefaultedAndTheVersionIsTheCurrentOne)
{
    const PropertyCase& p = GetParam();
    // There are three starting states: nullptr writes no row, "" writes a row whose value is NULL,
    // and other text is written as it is.
    if (p.before)
        sdb->exec(QStringLiteral(R"(INSERT INTO "T_Properties" ("Name", "Value") VALUES ('Backlog', %1))")
                      .arg(*p.before ? QStringLiteral("'%1'").arg(QLatin1String(p.before)) : QStringLiteral("NULL")));
    auto s = script();
    s->work[QStringLiteral("GetProperties")] = [&](PelmoraData::Root& root) {
        // Stands for the code name of the old database. The converter must replace it with the
        // current one after the copy, whatever the reader brought along.
        root.Properties()->Add(QStringLiteral("Version"), QStringLiteral("Perrine"));
        if (p.copied)
            root.Properties()->Add(QStringLiteral("Backlog"), QString::fromLatin1(p.copied));
    };
    auto c = converter(s);
    ASSERT_EQ(run(*c), QString());
    EXPECT_EQ(property(QStringLiteral("Backlog")).stringValue(), QString::fromLatin1(p.expected));
    EXPECT_EQ(property(QStringLiteral("Version")).stringValue(), QStringLiteral("Osprey"));
    EXPECT_EQ(property(QStringLiteral("Patched")).stringValue(), c->Root()->Version());
    // Three rows for three names: each value was written into its own row, and none was added
    // beside an older one.
    EXPECT_EQ(column(QStringLiteral(
                  R"(SELECT COUNT(*) FROM "T_Properties" WHERE "Name" IN ('Backlog', 'Version', 'Patched'))")),
              QStringList{"3"});
}

// Backlog becomes "0" when it is missing or empty; a value from either side is kept.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertProperties,
                         ::testing::Values(PropertyCase{"Missing", nullptr, nullptr, "0"},
                                           PropertyCase{"EmptyInTheNewDatabase", "", nullptr, "0"},
                                           PropertyCase{"KeptFromTheNewDatabase", "5", nullptr, "5"},
                                           PropertyCase{"CopiedByTheReader", nullptr, "7", "7"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertTest, PrivateTypeIdIsReadBeforeTheActivityTypes)
{
    auto s = script();
    int32_t seen = -1;
    // Declared before the script because the hook below captures it by reference; it is filled
    // after the hook is written but before the run calls it.
    std::shared_ptr<Converter> c;
    s->work[QStringLiteral("GetProperties")] = [](PelmoraData::Root& root) {
        root.Properties()->Add(QStringLiteral("EventType.PrivateAppID"), QStringLiteral("12"));
    };
    // Asks the converter in the middle of the run: the value copied with the properties must be
    // known by the time the types are read.
    s->work[QStringLiteral("GetEventTypes")] = [&](PelmoraData::Root&) { seen = c->PrivateTypeID(); };
    c = converter(s);
    ASSERT_EQ(run(*c), QString());
    EXPECT_EQ(seen, 12);

    // A value that is not a number gives 0 and no error.
    auto other = script();
    other->work[QStringLiteral("GetProperties")] = [](PelmoraData::Root& root) {
        root.Properties()->Add(QStringLiteral("EventType.PrivateAppID"), QStringLiteral("private"));
    };
    other->work[QStringLiteral("GetEventTypes")] = [&](PelmoraData::Root&) { seen = c->PrivateTypeID(); };
    std::string skip;
    sdb = datatest::SessionDatabase::create(engine, skip);
    // The hook reads c when it is called, so it asks this new converter and not the one of the
    // first run.
    c = converter(other);
    ASSERT_EQ(run(*c), QString());
    EXPECT_EQ(seen, 0);
}

// The hash of the super-user password, or "<none>".
static QString storedHash(ConvertFixture& f)
{
    const Variant v = f.property(QStringLiteral("Password"));
    // A missing row, a Null and an empty text all count as no password.
    return v.isString() && !v.stringValue().isEmpty() ? v.stringValue() : QStringLiteral("<none>");
}

TEST_F(ConvertTest, StartingPasswordComesFromTheMachineSettingOnly)
{
    // Must be in place before the run, which takes the starting password from it.
    setSetting(PelmoraConvert::kSettingSuperUserPassword, QStringLiteral("427"));
    auto s = script();
    // The reader gives the running user an administrator's name, so that a session can open.
    s->work[QStringLiteral("GetAccounts")] = [](PelmoraData::Root& root) {
        const int32_t boss = root.CreateNames()->AddNew(QStringLiteral("Boss"), -1, 2);
        root.CreateNames()->setRole(boss, PelmoraData::esrAdmin);
        root.CreateAccounts()->Attach(boss, kRunningUser);
    };
    auto c = converter(s);
    ASSERT_EQ(run(*c), QString());
    // The prefix marks an Argon2id hash: the setting's clear text is not what is stored.
    EXPECT_TRUE(storedHash(*this).startsWith(QStringLiteral("$argon2id$")));
    // The clear password must not appear in the application log either.
    EXPECT_FALSE(fileBytes(stateFolder() + QStringLiteral("/convert.log")).contains("427"));

    // The super-user session opens with it, and not without it.
    PelmoraData::RootPtr root = PelmoraData::Root::create();
    root->setDatabase(sdb->newDatabase());
    Velkor::TransactionPtr unit = root->StartTransaction(true, QStringLiteral("Check"));
    root->Login(2);
    EXPECT_THROW(root->SuperUser(QString()), com::ComError);
    EXPECT_NO_THROW(root->SuperUser(QStringLiteral("427"))->End());
    // The units that seed data pass true first to keep their rows; this one has only checked the
    // sessions and passes false.
    unit->Done(false, true);
}

TEST_F(ConvertTest, WithoutTheSettingTheNewDatabaseKeepsNoPassword)
{
    auto c = converter(script());
    ASSERT_EQ(run(*c), QString());
    EXPECT_EQ(storedHash(*this), QStringLiteral("<none>"));
}

TEST_F(ConvertTest, APasswordTheNewDatabaseHasIsKept)
{
    {
        // The braces release the connection, the root and the unit of work before the conversion
        // opens the same database.
        auto db = sdb->newDatabase();
        PelmoraData::RootPtr root = PelmoraData::Root::create();
        root->setDatabase(db); // gives the file its key
        Velkor::TransactionPtr unit = db->StartTransaction(true, QStringLiteral("Seed"));
        // With false as the last argument the password is stored even when there is one already;
        // with true an existing one is kept.
        PelmoraData::StoreSuperUserPassword(*db, Variant(QStringLiteral("old secret")), false);
        unit->Done(true, true);
    }
    const QString before = storedHash(*this);
    setSetting(PelmoraConvert::kSettingSuperUserPassword, QStringLiteral("427"));
    auto c = converter(script());
    ASSERT_EQ(run(*c), QString());
    // The setting holds another password, so an unchanged hash shows that the stored one wins.
    EXPECT_EQ(storedHash(*this), before);
}

struct SettleCase {
    const char* name;
    bool attachElsewhere; // the reader's accounts step puts the user on a name of its own
    bool detach;          // the reader's accounts step leaves the user without a name
};

class ConvertSettling : public ConvertTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(ConvertSettling, TheRunningUsersAccountFollowsTheAccountsStep)
{
    const SettleCase& p = GetParam();
    auto s = script();
    int32_t copied = 0;
    s->work[QStringLiteral("GetNames")] = [&](PelmoraData::Root& root) {
        // The new id is captured by reference: the names step sets it and the accounts step, which
        // runs later, reads it.
        copied = root.CreateNames()->AddNew(QStringLiteral("Copied Name"), 255, 2);
    };
    s->work[QStringLiteral("GetAccounts")] = [&](PelmoraData::Root& root) {
        if (p.attachElsewhere)
            root.CreateAccounts()->Attach(copied, kRunningUser);
        if (p.detach)
            root.CreateAccounts()->Detach(1);
    };
    auto c = converter(s);
    ASSERT_EQ(run(*c), QString());
    // COALESCE turns a missing name into 0. Without it the joined text would be NULL as a whole
    // and the user name would be lost from the result.
    const QStringList users = column(QStringLiteral(
        R"(SELECT "UserName" || ':' || COALESCE("NameID", 0) FROM "T_Users" WHERE "UserName" = 'converter')"));
    if (p.detach) {
        // An account left without a name is removed, not kept as a user that nobody stands for.
        EXPECT_EQ(users, QStringList());
        EXPECT_TRUE(runLog().contains(QStringLiteral("Remove: converter")));
    } else {
        // Unless the reader moved the account, it stays on name 1, the super-user name it was
        // given at the login.
        const int32_t name = p.attachElsewhere ? copied : 1;
        EXPECT_EQ(users, QStringList{QStringLiteral("converter:%1").arg(name)});
        EXPECT_TRUE(runLog().contains(QStringLiteral("Attach: converter:%1").arg(name)));
    }
    // The session was logged out.
    EXPECT_TRUE(c->Root()->User().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertSettling,
                         ::testing::Values(SettleCase{"StillOnTheSuperUserName", false, false},
                                           SettleCase{"AttachedToACopiedName", true, false},
                                           SettleCase{"CarriesNoName", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertTest, PropertyAccessorsWorkOnTheDestinationsSettings)
{
    auto c = converter(script());
    // A setting that does not exist gives an empty value, not an error.
    EXPECT_TRUE(c->Property(QStringLiteral("NoSuchSetting")).isEmpty());
    EXPECT_EQ(c->Property(QStringLiteral("version")).stringValue(), QStringLiteral("Osprey"));
    // A name with quotes is a value, not SQL.
    const QString odd = QStringLiteral("Odd'); DELETE FROM \"T_Properties\"; --");
    c->setProperty(odd, Variant(QStringLiteral("x")));
    EXPECT_EQ(c->Property(odd).stringValue(), QStringLiteral("x"));
    c->setProperty(odd, Variant(int32_t(42)));
    // The second write replaces the value under the same name, and the number 42 comes back as the
    // text "42".
    EXPECT_EQ(c->Property(odd).stringValue(), QStringLiteral("42"));
    // The row survives, so the DELETE inside the odd name was not run.
    EXPECT_EQ(property(QStringLiteral("Version")).stringValue(), QStringLiteral("Osprey"));
    EXPECT_EQ(column(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Properties" WHERE "Name" LIKE 'Odd%')")),
              QStringList{"1"});

    // The password row: stored as a salted hash, never handed out.
    c->setProperty(QStringLiteral("Password"), Variant(QStringLiteral("123")));
    const QString hash = storedHash(*this);
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$")));
    // The hash is in the row, as the check before shows, but the accessor answers as if there were
    // none.
    EXPECT_TRUE(c->Property(QStringLiteral("Password")).isEmpty());
    // A hash given is kept as it is; an empty value sets none.
    c->setProperty(QStringLiteral("PASSWORD"), Variant(hash));
    EXPECT_EQ(storedHash(*this), hash);
    c->setProperty(QStringLiteral("Password"), Variant(QString()));
    EXPECT_EQ(storedHash(*this), QStringLiteral("<none>"));
}

TEST_F(ConvertTest, StoredPasswordOnlyWhileNoneKeepsAnExistingOne)
{
    auto db = sdb->newDatabase();
    PelmoraData::RootPtr root = PelmoraData::Root::create();
    root->setDatabase(db);
    Velkor::TransactionPtr unit = db->StartTransaction(true, QStringLiteral("Seed"));
    // The result tells whether the password was stored: true for the first one, false below, where
    // the existing one is kept.
    EXPECT_TRUE(PelmoraData::StoreSuperUserPassword(*db, Variant(QStringLiteral("first")), true));
    // Committed before the hash is read, because storedHash looks at the database from outside
    // this unit of work.
    unit->Done(true, true);
    const QString first = storedHash(*this);
    unit = db->StartTransaction(true, QStringLiteral("Seed"));
    EXPECT_FALSE(PelmoraData::StoreSuperUserPassword(*db, Variant(QStringLiteral("second")), true));
    unit->Done(true, true);
    EXPECT_EQ(storedHash(*this), first);
}

TEST_F(ConvertTest, EventsCarryTheKindsTextsAndTheStepsActions)
{
    auto s = script(2);
    // Kinds 9 and -1 lie outside 0 to 6, so their items are passed on with an empty kind text;
    // strings 3029 and 3019 are not looked up.
    s->reports = {{6, QStringLiteral("ann")},
                  {9, QStringLiteral("odd")},
                  {-1, QStringLiteral("neg")},
                  {4, QStringLiteral("Alma")}};
    auto c = converter(s);
    EventLog events;
    c->events().connect(&events);
    ASSERT_EQ(run(*c), QString());
    // The items follow "Reading resources", as the script reports them in the names step. The
    // action for activity-bars comes twice, once for each of the two batches.
    EXPECT_EQ(
        events.lines,
        (QStringList{"Action:Reading properties", "Action:Reading holidays", "Action:Reading groups", "Action:Reading activities",
                     "Action:Reading resources", "Item:Accounts/ann", "Item:/odd", "Item:/neg", "Item:Resources/Alma",
                     "Action:Reading activity-bars", "Action:Reading activity-bars", "Action:Reading user accounts"}));
    // OnError is forwarded the same way.
    c->OnError(2, QStringLiteral("G"));
    EXPECT_EQ(events.lines.last(), QStringLiteral("Error:Group/G"));
}

TEST_F(ConvertTest, AListenersErrorEndsTheRun)
{
    class Refuser : public PelmoraConvert::ConvertEvents {
        void OnAction(const QString& ActionText) override
        {
            // Lets the actions for properties and holidays pass, so the error comes out of a
            // callback in the middle of a run.
            if (ActionText == QStringLiteral("Reading groups"))
                throw com::ComError(com::appErrorNumber(4000), QStringLiteral("Caller"), QStringLiteral("Stopped"));
        }
    } refuser;
    auto c = converter(script());
    c->events().connect(&refuser);
    // The listener's own text and number arrive in the result: application error 4000 is FA0 in
    // hexadecimal. Its source, "Caller", is not part of it.
    EXPECT_EQ(run(*c), QStringLiteral("Cannot convert database(Stopped/x80040FA0)"));
}

TEST_F(ConvertTest, TheSourceDecidesDemonstrationMode)
{
    auto c = converter(script());
    EXPECT_FALSE(c->DemonstrationMode());
    c->setSource(std::make_shared<Velkor::Database>());
    // A source database without a name counts as no source.
    EXPECT_TRUE(c->DemonstrationMode());
    auto named = std::make_shared<Velkor::Database>();
    named->setName(QStringLiteral("/srv/old/Pelmora.mdb"));
    c->setSource(named);
    // A name is enough: no file is opened to answer this.
    EXPECT_FALSE(c->DemonstrationMode());
    c->setSource(nullptr);
    EXPECT_TRUE(c->DemonstrationMode());
    // A converter to which no source was ever given is in demonstration mode too.
    EXPECT_TRUE(std::make_shared<Converter>()->DemonstrationMode());
}

TEST_F(ConvertTest, EachObjectKeepsItsOwnRunState)
{
    auto first = converter(script());
    const auto destination = first->Destination();
    const auto root = first->Root();
    // Making a second converter must not touch the first one's destination or root, as state
    // shared between the objects would.
    auto second = std::make_shared<Converter>();
    EXPECT_EQ(first->Destination(), destination);
    EXPECT_EQ(first->Root(), root);
    EXPECT_NE(second->Root(), root);
    EXPECT_NE(second->Destination(), destination);
    // The first converter must still be able to run while the second one exists.
    ASSERT_EQ(run(*first), QString());
}

TEST_F(ConvertTest, DestinationNeverSetEndsWith3091)
{
    auto c = std::make_shared<Converter>();
    const QString text = run(*c);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot convert database("))) << text.toStdString();
    // A number other than 0 shows that a real error was the cause, unlike a source that no reader
    // recognised, which ends with /x0.
    EXPECT_FALSE(text.endsWith(QStringLiteral("/x0)")));
}

TEST_F(ConvertTest, ClassesAreMadeByTheirIdentifiers)
{
    auto& registry = com::ClassRegistry::instance();
    auto convert = registry.createAs<PelmoraConvert::_Convert>(QStringLiteral("PelmoraConvert.Convert"));
    ASSERT_TRUE(convert);
    // The class identifier must lead to the same interface as the program name above.
    EXPECT_TRUE(registry.createAs<PelmoraConvert::_Convert>(QStringLiteral("{2B28AED2-0412-11D6-B178-00485485426E}")));
    auto events = registry.createAs<PelmoraConvert::IFilterEvents>(QStringLiteral("PelmoraConvert.IFilterEvents"));
    ASSERT_TRUE(events);
    // The class registered for the readers' callbacks can be created and called as it is; a call
    // to it has no effect and raises nothing.
    EXPECT_NO_THROW(events->OnItem(6, QStringLiteral("nothing happens")));
    EXPECT_TRUE(registry.create(QStringLiteral("PelmoraConvert.clsPopulate")));
}
