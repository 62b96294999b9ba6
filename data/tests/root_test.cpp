// The session root: creation from the machine settings, resources by locale, the numbered
// errors, the gateway, units of work and release.
#include "data/Properties.h"
#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "data/modWin32.h"
#include "data/tests/sessiontest.h"
#include "platform/com/classregistry.h"
#include "platform/com/comerror.h"
#include "platform/win32/names.h"
#include "platform/com/tests/errorof.h"

#include <gtest/gtest.h>

using namespace PelmoraData;
using com::Variant;
using datatest::Engine;

namespace {

// Machine settings of its own, and the library-wide log state put back afterwards.
class RootFixture : public ::testing::Test {
protected:
    // The log state is copied before it is reset, and the locale is set before any Root is made,
    // because the resources a Root starts with depend on it when no LCID is configured.
    void SetUp() override
    {
        m_savedLog = logState();
        logState() = LogState{};
        m_savedLang = qgetenv("LC_ALL");
        qputenv("LC_ALL", "en_US.UTF-8"); // the user's default locale: English
    }
    void TearDown() override
    {
        logState() = m_savedLog;
        qputenv("LC_ALL", m_savedLang);
    }
    // Call this before Root::create, which reads settings such as the log level while the Root is
    // being made.
    void setting(const QString& name, const registry::Value& value)
    {
        settings.store().setValue(datatest::kMachineKey, name, value);
    }
    static int32_t errorOf(const std::function<void()>& fn) { return comtest::errorOf(fn); }

    datatest::MachineSettings settings;

private:
    LogState m_savedLog;
    QByteArray m_savedLang;
};

// A value of nullopt leaves the setting out of the store altogether, which differs from storing
// empty text.
struct LoggingCase {
    const char* name;
    std::optional<registry::Value> value;
    int32_t level;
};

class RootLogging : public RootFixture, public ::testing::WithParamInterface<LoggingCase> {};

} // namespace

TEST_P(RootLogging, CreationSetsTheLibrarysLevel)
{
    // 7 is none of the expected levels, so the test passes only if creation really assigns the
    // level, including the 0 for a missing setting.
    logState().level = 7;
    if (GetParam().value)
        setting(kSettingLogging, *GetParam().value);
    RootPtr root = Root::create();
    EXPECT_EQ(logState().level, GetParam().level);
}

// A number and numeric text both count, so "1" gives level 1. Text that is no number falls back to
// 0 and does not stop creation.
INSTANTIATE_TEST_SUITE_P(
    Settings, RootLogging,
    ::testing::Values(LoggingCase{"Missing", std::nullopt, 0}, LoggingCase{"Number", registry::Value::number(2), 2},
                      LoggingCase{"NumericText", registry::Value::string(QStringLiteral("1")), 1},
                      LoggingCase{"OtherText", registry::Value::string(QStringLiteral("verbose")), 0},
                      LoggingCase{"EmptyText", registry::Value::string(QString()), 0}),
    [](const ::testing::TestParamInfo<LoggingCase>& i) { return std::string(i.param.name); });

TEST_F(RootFixture, CreationFailsOnAnLcidThatIsNoNumber)
{
    // Unlike the log level, a locale that is no number has no fallback: the type mismatch reaches
    // the caller of create.
    setting(kSettingLCID, registry::Value::string(QStringLiteral("abc")));
    EXPECT_EQ(errorOf([] { Root::create(); }), com::vbeTypeMismatch);
}

TEST_F(RootFixture, CreationFailsWhenTheMachineSettingsCannotBeOpened)
{
    SetRegistryWriteCheck([](const QString&) { return false; }); // no file, and none may be made
    try {
        Root::create();
        // ADD_FAILURE does not return from the test as FAIL would, so the write check below is
        // removed even when no error came.
        ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
        // The error still carries the source Registry, so Root::create passes it on without
        // wrapping it.
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80047D00u));
        EXPECT_EQ(e.source(), QStringLiteral("Registry"));
    }
    // The check is library-wide and this fixture's TearDown does not remove it, so it has to be
    // cleared here or later tests could not write settings.
    SetRegistryWriteCheck({});
}

TEST_F(RootFixture, CreatedByIdentifier)
{
    auto root = com::query<Root>(com::ClassRegistry::instance().create(QStringLiteral("PelmoraData.Root")));
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->Properties());
    // Root and Properties lead to each other: the Properties object returns the very Root it was
    // taken from.
    EXPECT_EQ(root->Properties()->Root(), root);
    // Before a login there is no account name, and the name number and the role are both 0.
    EXPECT_EQ(root->User(), QString());
    EXPECT_EQ(root->UserName(), 0);
    EXPECT_EQ(root->Permissions().UserRole(), 0);
}

TEST_F(RootFixture, BuiltInResourcesWhenNoPackIsInstalled)
{
    setting(kSettingLCID, registry::Value::number(1053));
    RootPtr root = Root::create();
    TravinLib::IResourcesPtr current = root->Resources();
    ASSERT_TRUE(current);
    // No pack exists for the configured 1053, so the Root falls back to the built-in English
    // texts, whose locale is 1033.
    EXPECT_EQ(current->LocaleID(), 1033);
    EXPECT_EQ(current->GetString(4090), QStringLiteral("Unknown username - cannot login."));
    // Asking for a missing pack by number returns the current object itself, not a new copy of the
    // built-in texts.
    EXPECT_EQ(root->Resources(1053), current); // no Swedish pack
}

TEST_F(RootFixture, ThePackOfTheConfiguredLocale)
{
    // The LCID may be stored as text as long as it is a number; "9999" selects the test pack.
    setting(kSettingLCID, registry::Value::string(QStringLiteral("9999")));
    RootPtr root = Root::create();
    EXPECT_EQ(root->Resources()->LocaleID(), 9999);
}

TEST_F(RootFixture, ResourcesByLocaleLeaveTheCurrentOnes)
{
    RootPtr root = Root::create();
    // Locale 0 stands for the current resources, as the second call with 0 below confirms.
    TravinLib::IResourcesPtr current = root->Resources(0);
    TravinLib::IResourcesPtr pack = root->Resources(9999);
    ASSERT_TRUE(pack);
    EXPECT_NE(pack, current);
    EXPECT_EQ(pack->LocaleID(), 9999);
    // The first pack is still held here, so a new object cannot have the same address and the
    // comparison is reliable.
    EXPECT_NE(root->Resources(9999), pack); // made anew, not kept
    EXPECT_EQ(root->Resources(0), current);
    // The object passed in becomes current even though its own locale is 9999 and not the 1031
    // given with it.
    root->setResources(1031, pack);
    EXPECT_EQ(root->Resources(), pack);
}

TEST(ResourcesProgId, FourDigits)
{
    // The number is padded with zeros to four digits, so 30 becomes 0030, but a longer one such as
    // 12345 is not cut.
    EXPECT_EQ(ResourcesProgId(1031), QStringLiteral("Pelmora1031.Resources"));
    EXPECT_EQ(ResourcesProgId(30), QStringLiteral("Pelmora0030.Resources"));
    EXPECT_EQ(ResourcesProgId(12345), QStringLiteral("Pelmora12345.Resources"));
}

TEST(VersionText, Format)
{
    // The minor number has at least two digits and the patch at least three, while the major is
    // not padded: 10, 2, 7 gives "10.02.007".
    EXPECT_EQ(FormatVersion(4, 1, 550), QStringLiteral("4.01.550"));
    EXPECT_EQ(FormatVersion(10, 2, 7), QStringLiteral("10.02.007"));
    EXPECT_EQ(FormatVersion(0, 0, 0), QStringLiteral("0.00.000"));
}

TEST_F(RootFixture, VersionOfTheLibrary)
{
    RootPtr root = Root::create();
    EXPECT_EQ(root->Version(), FormatVersion(PELMORA_VERSION_MAJOR, PELMORA_VERSION_MINOR, PELMORA_VERSION_PATCH));
}

TEST_F(RootFixture, CreateRecurringByMode)
{
    RootPtr root = Root::create();
    // The valid modes are 1 to 5. A number outside them gives a null pointer, not an error, so
    // callers have to check the result.
    EXPECT_EQ(root->CreateRecurring(0), nullptr);
    EXPECT_EQ(root->CreateRecurring(6), nullptr);
    for (int32_t mode = 1; mode <= 5; ++mode) {
        auto rule = root->CreateRecurring(mode);
        ASSERT_TRUE(rule) << mode;
        EXPECT_EQ(rule->Mode(), mode);
        // Each call makes a new rule, so changing one cannot affect another that was created with
        // the same mode.
        EXPECT_NE(root->CreateRecurring(mode), rule);
    }
}

TEST_F(RootFixture, UserParameterBeforeLogin)
{
    RootPtr root = Root::create();
    auto p = std::make_shared<ado::Parameter>();
    // The caller's own parameter is filled in and returned; no new one is made.
    EXPECT_EQ(root->UserParameter(p), p);
    EXPECT_EQ(p->Direction(), ado::adParamInput);
    EXPECT_EQ(p->Type(), ado::DataType::adBSTR);
    // The size is the length of the account name but at least 1, so an empty name still gets size
    // 1 and "ann" gets 3.
    EXPECT_EQ(p->Size(), 1);
    EXPECT_EQ(p->Value(), Variant(QString()));
    root->setUser(QStringLiteral("ann"));
    root->UserParameter(p);
    EXPECT_EQ(p->Size(), 3);
    EXPECT_EQ(p->Value(), Variant(QStringLiteral("ann")));
}

TEST_F(RootFixture, WithoutADatabase)
{
    RootPtr root = Root::create();
    // Both calls need a Database and raise object-not-set without one. The failed start must not
    // leave its label behind, which is why LastLogInfo is still empty afterwards.
    EXPECT_EQ(errorOf([&] { root->StartTransaction(true, QStringLiteral("x")); }), com::vbeObjectNotSet);
    EXPECT_EQ(errorOf([&] { root->Command(QStringLiteral("spPropertyQueryAll")); }), com::vbeObjectNotSet);
    EXPECT_EQ(root->LastLogInfo(), QString());
    EXPECT_NO_THROW(root.reset()); // release without a Database swallows everything
}

TEST_F(RootFixture, AccountName)
{
    {
        // The inner block ends this login name before the next one is put in place.
        win32::ScopedLoginName login(QStringLiteral("ann"));
        EXPECT_EQ(Root::GetAccountName(), QStringLiteral("ann"));
    }
    // The braces matter: with round brackets the line would declare a function and no login name
    // would be set.
    win32::ScopedLoginName none{QString()};
    EXPECT_NE(errorOf([] { Root::GetAccountName(); }), 0); // never a shared stand-in name
}

// Numbered errors: texts come from the root's current resources.
namespace {

// The fields up to pack are the input, the rest the expected outcome. A raised number of 0 means
// that no error may come at all.
struct ErrorCase {
    const char* name;
    int32_t logLevel;
    int32_t number;
    const char* source;
    const char* description;
    bool pack; // the test pack is the current resources
    int32_t raised;
    const char* raisedSource;
    const char* raisedText;
    const char* logged; // nullptr: no line
};

class RaiseDataErrors : public RootFixture, public ::testing::WithParamInterface<ErrorCase> {};

} // namespace

TEST_P(RaiseDataErrors, NumberSourceTextAndLogLine)
{
    const ErrorCase& c = GetParam();
    RootPtr root = Root::create();
    if (c.pack)
        root->setResources(root->Resources(9999));
    // Set after Root::create, because creation assigns the level itself and would overwrite this
    // one.
    logState().level = c.logLevel;
    // These two fields make up the prefix "DAT-ROOT--Login: " of the expected log lines.
    SetLogFields(QStringLiteral("DAT-ROOT"), QStringLiteral("Login"));
    LogCapture capture;
    // Zero and empty texts remain if nothing is raised, which is exactly what the NumberZero row
    // expects.
    int32_t number = 0;
    QString source, text;
    try {
        RaiseDataError(root.get(), c.number, QString::fromUtf8(c.source), QString::fromUtf8(c.description));
    } catch (const com::ComError& e) {
        number = e.number();
        source = e.source();
        text = e.description();
    }
    EXPECT_EQ(number, c.raised);
    EXPECT_EQ(source, QString::fromUtf8(c.raisedSource));
    EXPECT_EQ(text, QString::fromUtf8(c.raisedText));
    if (c.logged) {
        ASSERT_EQ(capture.entries().size(), 1u);
        EXPECT_EQ(capture.entries()[0].line, QString::fromUtf8(c.logged));
        // The entry type is Information although the line itself says ERROR.
        EXPECT_EQ(capture.entries()[0].type, win32::LogLevel::Information);
    } else {
        EXPECT_TRUE(capture.entries().empty());
    }
}

// The raised number is 0x80040000 plus the given one: 95 is 0x5F and gives 0x8004005F, 4090 is
// 0xFFA and gives 0x80040FFA. The log line shows the short hexadecimal form, as in (x5F). An empty
// source becomes PelmoraData and an empty description is looked up in the current resources; given
// ones are used as they are. Level 0 suppresses the line but not the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, RaiseDataErrors,
    ::testing::Values(
        ErrorCase{"NumberZero", 2, 0, "", "", false, 0, "", "", nullptr},
        ErrorCase{"TakenOver", 1, 95, "", "", false, static_cast<int32_t>(0x8004005Fu), "PelmoraData",
                  "Another user is logged on using Your account. Pel Mora will be terminated now.",
                  "DAT-ROOT--Login: ERROR: Another user is logged on using Your account. Pel Mora will be terminated "
                  "now.(x5F)(/)"},
        ErrorCase{"UnknownUserLevel2", 2, 4090, "", "", false, static_cast<int32_t>(0x80040FFAu), "PelmoraData",
                  "Unknown username - cannot login.", "DAT-ROOT--Login: ERROR: Unknown username - cannot login.(xFFA)(/)"},
        ErrorCase{"LevelZeroRaisesSilently", 0, 4090, "", "", false, static_cast<int32_t>(0x80040FFAu), "PelmoraData",
                  "Unknown username - cannot login.", nullptr},
        ErrorCase{"TextOfThePack", 1, 4090, "", "", true, static_cast<int32_t>(0x80040FFAu), "PelmoraData",
                  "Ukendt brugernavn - kan ikke logge ind.",
                  "DAT-ROOT--Login: ERROR: Ukendt brugernavn - kan ikke logge ind.(xFFA)(/)"},
        ErrorCase{"OwnSourceAndText", 1, 4090, "Names", "No such name", false, static_cast<int32_t>(0x80040FFAu),
                  "Names", "No such name", "DAT-ROOT--Login: ERROR: No such name(xFFA)(/)"}),
    [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

TEST_F(RootFixture, RaiseDataErrorWithoutResourcesRaisesThatFailure)
{
    RootPtr root = Root::create();
    // With no resources the text for 95 cannot be looked up, so the caller gets object-not-set in
    // place of the numbered error. A null Root ends the same way.
    root->setResources(nullptr);
    EXPECT_EQ(errorOf([&] { RaiseDataError(root.get(), 95); }), com::vbeObjectNotSet);
    EXPECT_EQ(errorOf([&] { RaiseDataError(nullptr, 95); }), com::vbeObjectNotSet);
    // A given description needs no lookup, so the numbered error is raised even without a Root.
    EXPECT_EQ(errorOf([&] { RaiseDataError(nullptr, 95, QString(), QStringLiteral("given")); }),
              static_cast<int32_t>(0x8004005Fu));
}

// Units of work and release, on both engines.
namespace {

// Adds a session database of the engine under test to the saved log state and locale. Tests
// connect it through setDatabase(sdb->newDatabase()) and can inspect its rows directly through
// sdb.
class RootSession : public RootFixture, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        // The base set-up has to come before the skips: its TearDown runs after a skipped test too
        // and restores what was saved here.
        RootFixture::SetUp();
        PELMORA_SKIP_WITHOUT_SERVER(GetParam() == datatest::Engine::Postgres);
        std::string skip;
        sdb = datatest::SessionDatabase::create(GetParam(), skip);
        if (!sdb)
            GTEST_SKIP() << skip;
        setting(kSettingDatabasePassword, registry::Value::string(datatest::SessionDatabase::key()));
    }
    std::unique_ptr<datatest::SessionDatabase> sdb;
};

} // namespace

TEST_P(RootSession, DatabaseGetsTheInstallationPassword)
{
    RootPtr root = Root::create();
    Velkor::DatabasePtr db = sdb->newDatabase();
    root->setDatabase(db);
    EXPECT_EQ(root->Database(), db);
    // The password is compared on SQLite alone; for both engines the unit of work below shows that
    // the database can be opened with what setDatabase has supplied.
    if (GetParam() == Engine::Sqlite) {
        EXPECT_EQ(db->Password(), datatest::SessionDatabase::key());
    }
    Velkor::TransactionPtr x = root->StartTransaction(false, QStringLiteral("Open"));
    ado::RecordsetPtr rs = root->Command(QStringLiteral("spPropertyQueryAll"))->Execute();
    EXPECT_FALSE(rs->isEOF());
    // The recordset is closed before the unit of work that it was read in ends.
    rs->Close();
    x->Done(true, true);
}

TEST_P(RootSession, WithoutThePasswordSettingTheDatabaseKeepsItsOwn)
{
    // Without the setting, setDatabase must leave the Database's own password alone. On SQLite the
    // key is therefore set by hand beforehand, and starting a unit of work would fail if it had
    // been overwritten.
    settings.store().deleteValue(datatest::kMachineKey, kSettingDatabasePassword);
    RootPtr root = Root::create();
    Velkor::DatabasePtr db = sdb->newDatabase();
    if (GetParam() == Engine::Sqlite)
        db->setPassword(datatest::SessionDatabase::key());
    root->setDatabase(db);
    Velkor::TransactionPtr x = root->StartTransaction(false, QStringLiteral("Open"));
    x->Done(true, true);
}

TEST_P(RootSession, StartTransactionLogsAndKeepsTheLabel)
{
    // The XACT.START line expected below needs a log level above 0, and the Root takes its level
    // from this setting.
    setting(kSettingLogging, registry::Value::number(2));
    RootPtr root = Root::create();
    root->setDatabase(sdb->newDatabase());
    LogCapture capture;
    Velkor::TransactionPtr x = root->StartTransaction(true, QStringLiteral("Names.Edit"));
    EXPECT_EQ(root->LastLogInfo(), QStringLiteral("Names.Edit"));
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("--: XACT.START:Names.Edit(/)")});
    // A second unit of work on the same Database fails and keeps nothing.
    EXPECT_EQ(errorOf([&] { root->StartTransaction(true, QStringLiteral("Nested")); }), Velkor::kRecursionError);
    // The label of the running unit must survive the failed nested start, so StartTransaction may
    // not keep a new label when the start fails.
    EXPECT_EQ(root->LastLogInfo(), QStringLiteral("Names.Edit"));
    x->Done(true, false);
}

TEST_P(RootSession, GatewayRecordSetAddsRows)
{
    RootPtr root = Root::create();
    root->setDatabase(sdb->newDatabase());
    Velkor::TransactionPtr x = root->StartTransaction(true, QStringLiteral("Add"));
    // Asked for with true, the recordset comes with a keyset cursor and pessimistic locking, as
    // adding rows needs a cursor that can be updated.
    ado::RecordsetPtr rs = root->RecordSet(QStringLiteral("spMsgCreateRS"), true);
    EXPECT_EQ(rs->CursorType(), ado::adOpenKeyset);
    EXPECT_EQ(rs->LockType(), ado::adLockPessimistic);
    rs->Close();
    x->Done(false, true);
}

TEST_P(RootSession, ReleaseEndsTheStoredSessionAndClosesTheConnection)
{
    // The stored session 17 equals the tag set on the Root below, so that release finds the
    // session it has to end.
    sdb->exec(QStringLiteral("INSERT INTO \"T_Users\" (\"UserName\", \"UserSession\", \"NameID\") VALUES ('ann', 17, 1)"));
    setting(kSettingLogging, registry::Value::number(2));
    // Declared outside the block to outlive the Root, so that the connection's state can still be
    // checked after the release.
    Velkor::DatabasePtr db = sdb->newDatabase();
    {
        RootPtr root = Root::create();
        root->setDatabase(db);
        root->setUser(QStringLiteral("ann")); // as a login leaves it: its account and session
        root->setSessionTag(17);
        Velkor::TransactionPtr x = root->StartTransaction(false, QStringLiteral("Work"));
        x->Done(true, false);
        // After this Done the connection is idle and still open, so the closed state seen later
        // comes from the release.
        EXPECT_EQ(db->State(), Velkor::cnsIdle);
        // Capturing starts after the unit of work, which keeps its XACT.START line out of the
        // comparison.
        LogCapture capture;
        // Dropping the last reference releases the Root, which logs out the user and then closes
        // the connection.
        root.reset();
        EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("DAT-ROOT--LOGOUT: (/)"),
                                                QStringLiteral("DAT-ROOT--LOGOUT: Done(/)")}));
    }
    EXPECT_EQ(db->State(), Velkor::cnsClosed);
    const auto rows = sdb->select(QStringLiteral("SELECT \"UserSession\" FROM \"T_Users\" WHERE \"UserName\" = 'ann'"));
    ASSERT_EQ(rows.size(), 1u);
    // A stored session of -1 means that the logout has replaced the 17 from the insert.
    EXPECT_EQ(com::CLng(rows[0][0]), -1);
}

TEST_P(RootSession, LogoutWithoutLoginOnlyLogs)
{
    setting(kSettingLogging, registry::Value::number(2));
    RootPtr root = Root::create();
    root->setDatabase(sdb->newDatabase());
    LogCapture capture;
    Velkor::TransactionPtr x = root->StartTransaction(true, QStringLiteral("Out"));
    // No user is set, so the logout has no session to end: it writes its opening line but not the
    // Done line seen on a real release.
    root->Logout();
    x->Done(true, true);
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("--: XACT.START:Out(/)"), QStringLiteral("DAT-ROOT--LOGOUT: (/)")}));
}

TEST_P(RootSession, ReleaseDuringAnOpenUnitOfWorkIsLogged)
{
    setting(kSettingLogging, registry::Value::number(1));
    Velkor::DatabasePtr db = sdb->newDatabase();
    RootPtr root = Root::create();
    root->setDatabase(db);
    root->setUser(QStringLiteral("ann"));
    // x stays alive past the Root, so the release below runs while its unit of work is still open
    // on the Database.
    Velkor::TransactionPtr x = root->StartTransaction(true, QStringLiteral("Busy"));
    LogCapture capture;
    // A release that fails must not throw. Its error appears as a single log line, which level 1
    // is enough to show.
    EXPECT_NO_THROW(root.reset());
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines()[0].contains(QStringLiteral("ERROR: PelmoraData.Terminate failed"))) << capture.lines()[0].toStdString();
    // The unit of work can still be ended after the Root has gone, since x and db are held here.
    x->Done(false, true);
}

TEST_P(RootSession, FieldTextAndFitToFieldOnRealFields)
{
    // The doubled quote is SQL's way to write one, so the stored name is it's. Its Null value is
    // there for FieldText.
    sdb->exec(QStringLiteral("INSERT INTO \"T_Properties\" (\"Name\", \"Value\") VALUES ('it''s', NULL)"));
    RootPtr root = Root::create();
    root->setDatabase(sdb->newDatabase());
    Velkor::TransactionPtr x = root->StartTransaction(false, QStringLiteral("Read"));
    ado::RecordsetPtr rs = root->Command(QStringLiteral("spPropertyQueryAll"))->Execute();
    QStringList seen;
    while (!rs->isEOF()) {
        const ado::Field& name = rs->fields().Item(QStringLiteral("Name"));
        // FieldText turns Null into empty text, so this row gives "it's=" with nothing after the
        // sign.
        seen << FieldText(name) + QLatin1Char('=') + FieldText(rs->fields().Item(QStringLiteral("Value")));
        // FitToField doubles single quotes, as text inside an SQL literal needs, and cuts what is
        // longer than the field: the 60 characters below shrink to its defined size.
        EXPECT_EQ(FitToField(QStringLiteral("it's"), name), QStringLiteral("it''s"));
        EXPECT_EQ(FitToField(QString(60, QLatin1Char('x')), name).size(), name.DefinedSize());
        rs->MoveNext();
    }
    rs->Close();
    x->Done(true, true);
    // Sorting makes the result independent of the order in which the engines return rows. Capitals
    // sort before small letters, so Version comes first.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Version=Osprey"), QStringLiteral("it's=")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, RootSession, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& i) { return datatest::engineName(i.param); });
