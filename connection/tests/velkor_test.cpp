// Velkor without a database: date literals, the provider switch, the busy pointer, the audit
// hook, creation by identifier, and binding the data-link library by name.
#include "connection/datalinkbinding.h"
#include "connection/tests/velkortest.h"
#include "platform/com/classregistry.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace Velkor;
using namespace velkortest;

// One moment with the literal expected from a new Database (jet) and the one expected after the
// switch to SQLOLEDB.1 (server).
struct DateCase {
    const char* name;
    com::CivilDateTime when;
    // Added after the civil time is converted, so a case can fall between two whole seconds: 0.6
    // on 07:08:09 gives 07:08:09.6, which both forms must show as 07:08:10.
    double extraSeconds;
    const char* jet;
    const char* server;
};

class DateTimeStringTest : public ::testing::TestWithParam<DateCase> {};

// Formats the same moment twice on one Database, so the second check also proves that setProvider
// takes effect on an object already in use. Neither form needs an open connection.
TEST_P(DateTimeStringTest, BothForms)
{
    const DateCase& c = GetParam();
    // An OLE date counts days, hence the division by 86400. Before the epoch the fraction runs
    // away from zero: 29 December 1899 06:00 is -1.25, so adding seconds there would move the
    // clock backwards. The case before the epoch therefore keeps extraSeconds at 0.
    const double dtg = com::oleFromCivil(c.when) + c.extraSeconds / 86400.0;
    auto db = std::make_shared<Database>();
    EXPECT_EQ(db->DateTimeString(dtg), QString::fromUtf8(c.jet));
    db->setProvider(QStringLiteral("SQLOLEDB.1"));
    EXPECT_EQ(db->DateTimeString(dtg), QString::fromUtf8(c.server));
}

// The names become test name suffixes, so each must be unique and hold only letters, digits or
// underscores. The year 999 checks the padding to four digits, as 0999.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateTimeStringTest,
    ::testing::Values(
        DateCase{"Ordinary", {2002, 3, 5, 7, 8, 9}, 0, "#03/05/2002 07:08:09#", "'20020305 07:08:09'"},
        DateCase{"Midnight", {2002, 12, 31, 0, 0, 0}, 0, "#12/31/2002 00:00:00#", "'20021231 00:00:00'"},
        DateCase{"LastSecond", {2024, 2, 29, 23, 59, 59}, 0, "#02/29/2024 23:59:59#", "'20240229 23:59:59'"},
        DateCase{"RoundsToTheSecond", {2002, 3, 5, 7, 8, 9}, 0.6, "#03/05/2002 07:08:10#", "'20020305 07:08:10'"},
        DateCase{"YearBelowAThousand", {999, 1, 2, 3, 4, 5}, 0, "#01/02/0999 03:04:05#", "'09990102 03:04:05'"},
        DateCase{"BeforeTheEpoch", {1899, 12, 29, 6, 0, 0}, 0, "#12/29/1899 06:00:00#", "'18991229 06:00:00'"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProviderCase {
    const char* name;
    const char* provider;
    bool jet;
};

class ProviderTest : public ::testing::TestWithParam<ProviderCase> {};

// Provider() is expected to give back one of two constants, not the string that was set:
// "microsoft.jet.oledb.3.51" must read back as ado::kJetProvider, so neither letter case nor
// version counts.
TEST_P(ProviderTest, ChoosesTheDateForm)
{
    auto db = std::make_shared<Database>();
    db->setProvider(QString::fromUtf8(GetParam().provider));
    const double dtg = com::oleFromCivil({2002, 3, 5, 7, 8, 9});
    // The first character is enough to tell the forms apart: the file form opens with #, the
    // server form with a quote.
    EXPECT_EQ(db->DateTimeString(dtg).startsWith(QLatin1Char('#')), GetParam().jet);
    EXPECT_EQ(db->Provider(), GetParam().jet ? ado::kJetProvider : ado::kSqlProvider);
}

INSTANTIATE_TEST_SUITE_P(Providers, ProviderTest,
                         ::testing::Values(ProviderCase{"Jet4", "Microsoft.Jet.OLEDB.4.0", true},
                                           ProviderCase{"OlderJetOtherCase", "microsoft.jet.oledb.3.51", true},
                                           ProviderCase{"Server", "SQLOLEDB.1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the state before anything is set. IsOnline is true even though the connection is closed, so
// it cannot serve as a test for an open one.
TEST(DatabaseConstruction, StartsClosedOnTheFileProvider)
{
    auto db = std::make_shared<Database>();
    EXPECT_EQ(db->State(), cnsClosed);
    EXPECT_TRUE(db->IsOnline());
    EXPECT_EQ(db->Provider(), ado::kJetProvider);
    EXPECT_EQ(db->Connection()->Mode(), ado::adModeReadWrite);
    EXPECT_EQ(db->Connection()->State(), ado::adStateClosed);
    EXPECT_EQ(db->Name(), QString());
    EXPECT_EQ(db->Password(), QString());
    // The same connection object every time.
    EXPECT_EQ(db->Connection(), db->Connection());
    // Tick does nothing while closed.
    EXPECT_EQ(db->Tick(), cnsClosed);
}

// The name must reach "Data Source" at once, before any open: Converter::setSource reads that
// property to decide between a real source and the demonstration data.
TEST(DatabaseConstruction, NameIsKeptAndGivenToTheConnection)
{
    auto db = std::make_shared<Database>();
    db->setName(QStringLiteral("/srv/pelmora/Pelmora.db"));
    EXPECT_EQ(db->Name(), QStringLiteral("/srv/pelmora/Pelmora.db"));
    EXPECT_EQ(com::CStr(db->Connection()->Property(QStringLiteral("Data Source"))),
              QStringLiteral("/srv/pelmora/Pelmora.db"));
}

// The user keeps the type it was given: 42 stays an int32 and does not become the text "42". A
// second call replaces both values of the first.
TEST(DatabaseConstruction, AuthenticateSetsUserAndPassword)
{
    auto db = std::make_shared<Database>();
    db->Authenticate(42, QStringLiteral("pw"));
    EXPECT_EQ(db->Connection()->Property(QStringLiteral("User Id")), com::Variant(int32_t(42)));
    EXPECT_EQ(db->Connection()->Property(QStringLiteral("Password")), com::Variant(QStringLiteral("pw")));
    db->Authenticate2(QStringLiteral("anna"), QStringLiteral("pw2"));
    EXPECT_EQ(db->Connection()->Property(QStringLiteral("User Id")), com::Variant(QStringLiteral("anna")));
    EXPECT_EQ(db->Connection()->Property(QStringLiteral("Password")), com::Variant(QStringLiteral("pw2")));
}

TEST(MousePointer, KeptWithoutAHookAndRoutedThroughOne)
{
    // The pointer value outlives a single test, so the hook is cleared first and the value is put
    // back to the default before the recorder starts.
    setMousePointerHook({});
    setMousePointer(vbHourglass);
    EXPECT_EQ(MousePointer(), vbHourglass);
    setMousePointer(vbDefault);
    {
        // Reading back 3, which was never set through setMousePointer here, proves that the getter
        // asks the hook.
        PointerRecorder recorder(3);
        EXPECT_EQ(MousePointer(), 3);
        setMousePointer(vbHourglass);
        EXPECT_EQ(recorder.shown, std::vector<int16_t>({vbHourglass}));
    }
    // The hourglass set through the recorder must not remain once its hook is gone.
    EXPECT_EQ(MousePointer(), vbDefault);
}

// Without a Database, Done returns before it touches the pointer. The reset runs the destructor,
// which calls Done again and leaves by the same way; the recorder is still in place and would see
// either one.
TEST(TransactionWithoutDatabase, DoneDoesNothing)
{
    PointerRecorder recorder(vbDefault);
    auto t = std::make_shared<Transaction>();
    t->Done(true, true);
    t.reset();
    EXPECT_TRUE(recorder.shown.empty());
}

TEST(AuditInfo, StoresNothing)
{
    IAuditInfo audit;
    audit.setOldContent(com::Variant(QStringLiteral("old")));
    audit.setNewContent(com::Variant(int32_t(5)));
    EXPECT_TRUE(audit.OldContent().isEmpty());
    EXPECT_TRUE(audit.NewContent().isEmpty());
    audit.Commit(eaaDelete);
    EXPECT_EQ(eaaCreate, 0);
    EXPECT_EQ(eaaChange, 1);
    EXPECT_EQ(eaaDelete, 2);
}

// Classes are found by program name, in any letter case, and by class identifier in braces.
TEST(Registration, ClassesAreCreatableByIdentifier)
{
    auto& reg = com::ClassRegistry::instance();
    EXPECT_NE(reg.createAs<Database>(QStringLiteral("Velkor.Database")), nullptr);
    EXPECT_NE(reg.createAs<Database>(QStringLiteral("{BD406A85-C771-11D4-B6D2-006008CF8A98}")), nullptr);
    EXPECT_NE(reg.createAs<Transaction>(QStringLiteral("Velkor.Transaction")), nullptr);
    EXPECT_NE(reg.createAs<IAuditInfo>(QStringLiteral("velkor.iauditinfo")), nullptr);
    // Each call must make a new object. The first is held while the second is made, so the two
    // cannot share an address by chance.
    auto db = reg.createAs<Database>(QStringLiteral("Velkor.Database"));
    EXPECT_NE(db, reg.createAs<Database>(QStringLiteral("Velkor.Database")));
}

// Binding the data-link library by name: the platform's errors for each way it can fail.
TEST(DataLinkBinding, FailuresRaiseThePlatformsErrors)
{
    QTemporaryDir dir;
    // Returns the number of the error raised, or 0 when loading succeeds, which matches none of
    // the expected numbers. Each error must also name Velkor as its source.
    auto number = [](DataLinkLibrary& lib) {
        try {
            lib.loadStringFromStorage();
            return 0;
        } catch (const com::ComError& e) {
            EXPECT_EQ(e.source(), QStringLiteral("Velkor"));
            return e.number();
        }
    };
    DataLinkLibrary missing(dir.filePath(QStringLiteral("libOstrel.so")));
    EXPECT_EQ(number(missing), 53);

    // A folder of its own lets the file keep the library's usual name while the path used for the
    // missing case stays empty.
    const QString notALibrary = dir.filePath(QStringLiteral("notalib/libOstrel.so"));
    QDir().mkpath(QFileInfo(notALibrary).path());
    QFile f(notALibrary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library");
    // Closing writes the buffered text to disk before the loader opens the file.
    f.close();
    DataLinkLibrary broken(notALibrary);
    EXPECT_EQ(number(broken), 48);

    // A real library without the entry points.
    DataLinkLibrary other(QFileInfo(DataLinkLibrary::defaultPath()).dir().filePath(QStringLiteral("libPlatformCom.so")));
    EXPECT_EQ(number(other), 453);
}

// A null collection must be answered with an error code rather than a crash.
TEST(DataLinkBinding, GetServersWithNoCollection)
{
    GetServersFn getServers = DataLinkLibrary::instance().getServers();
    ASSERT_NE(getServers, nullptr);
    EXPECT_EQ(getServers(nullptr), OSTREL_E_POINTER);
    struct Names {
        int count = 0;
    } names;
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // through the context pointer.
    const OstrelServers servers{&names, [](void* c, const char16_t*) { ++static_cast<Names*>(c)->count; }};
    EXPECT_EQ(getServers(&servers), OSTREL_S_OK);
}

} // namespace
