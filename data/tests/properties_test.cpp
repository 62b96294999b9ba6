// Shared settings on a real database of each engine, through a Root.
#include "data/Properties.h"
#include "data/Root.h"
#include "data/tests/sessiontest.h"
#include "platform/com/comerror.h"
#include "platform/com/tests/errorof.h"

#include <gtest/gtest.h>

#include <functional>

using namespace PelmoraData;
using datatest::Engine;

namespace {

// Gives each test a new session database of the engine under test, a Root connected to it and that
// Root's Properties. Changes go through inUnit, while sdb reads and writes the rows directly, past
// the cache in props.
class PropertiesTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
        std::string skip;
        sdb = datatest::SessionDatabase::create(GetParam(), skip);
        if (!sdb)
            GTEST_SKIP() << skip;
        // The password is stored before the Root exists, so that the setting is in place by the
        // time the Root is given its Database.
        settings.store().setString(datatest::kMachineKey, kSettingDatabasePassword, datatest::SessionDatabase::key());
        root = Root::create();
        root->setDatabase(sdb->newDatabase());
        props = root->Properties();
    }
    // This also runs after a skipped set-up, when some of the pointers are still null; reset
    // accepts that. The session database goes last because the Root's Database came from it.
    void TearDown() override
    {
        props.reset();
        root.reset();
        sdb.reset();
    }

    // Runs fn inside a unit of work, committing when it returns and rolling back when it raises.
    void inUnit(const std::function<void()>& fn)
    {
        Velkor::TransactionPtr x = root->StartTransaction(true, QStringLiteral("PropertiesTest"));
        try {
            fn();
        } catch (...) {
            // The unit is ended before the exception travels on, so a caller that wraps inUnit in
            // errorOf sees the error with the rollback already asked for.
            x->Done(false, false);
            throw;
        }
        // Stands outside the try block, so a failing commit raises to the caller and is not
        // followed by a second Done.
        x->Done(true, false);
    }
    // The stored rows of a name, as (Value is Null, Value).
    std::vector<datatest::Row> rowsOf(const QString& name)
    {
        // Each row has the single column Value, which is why the tests read rows[0][0].
        return sdb->select(QStringLiteral("SELECT \"Value\" FROM \"T_Properties\" WHERE \"Name\" = '%1'").arg(name));
    }
    static int errorOf(const std::function<void()>& fn) { return comtest::errorOf(fn); }

    datatest::MachineSettings settings;
    std::unique_ptr<datatest::SessionDatabase> sdb;
    RootPtr root;
    std::shared_ptr<Properties> props;
};

} // namespace

TEST_P(PropertiesTest, EmptyUntilQueriedAndNeverListsThePassword)
{
    EXPECT_EQ(props->Count(), 0);
    EXPECT_EQ(props->Root(), root);
    inUnit([&] { props->Query(); });
    // The table also has a Password row, yet the list holds just the value of Version. Asking for
    // the password by name raises 5, the same error as for a key that does not exist.
    EXPECT_EQ(props->NewEnum(), QStringList{QStringLiteral("Osprey")});
    EXPECT_EQ(props->Item(com::Variant(QStringLiteral("VERSION"))), QStringLiteral("Osprey"));
    EXPECT_EQ(errorOf([&] { props->Item(com::Variant(QStringLiteral("Password"))); }), 5);
}

TEST_P(PropertiesTest, KeysIgnoreLetterCase)
{
    inUnit([&] { props->Add(QStringLiteral("RefreshTimeout"), QStringLiteral("60")); });
    EXPECT_EQ(props->Item(com::Variant(QStringLiteral("refreshtimeout"))), QStringLiteral("60"));
    inUnit([&] { props->Add(QStringLiteral("REFRESHTIMEOUT"), QStringLiteral("90")); });
    EXPECT_EQ(props->Count(), 1);
    EXPECT_EQ(props->Item(com::Variant(QStringLiteral("RefreshTimeout"))), QStringLiteral("90"));
    // The second Add must update the stored row although its spelling differs; two rows here would
    // mean that the database side had treated the names as different.
    const auto rows = rowsOf(QStringLiteral("RefreshTimeout"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], com::Variant(QStringLiteral("90")));
}

TEST_P(PropertiesTest, EmptyValueIsStoredAsNull)
{
    inUnit([&] { props->Add(QStringLiteral("AutoClean.Last"), QString()); });
    // The entry exists with an empty value, so Item returns empty text; a missing entry would
    // raise 5. After Query the Null from the table has to come back as the same empty text.
    EXPECT_EQ(props->Item(com::Variant(QStringLiteral("AutoClean.Last"))), QString());
    const auto rows = rowsOf(QStringLiteral("AutoClean.Last"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0][0].isNull());
    inUnit([&] { props->Query(); });
    EXPECT_EQ(props->Item(com::Variant(QStringLiteral("autoclean.last"))), QString());
}

TEST_P(PropertiesTest, OrderOfAddingAndPositions)
{
    // Adding "a" replaces A and moves it to the end, so the order becomes B, C, a with the values
    // 2, 3, 4.
    inUnit([&] {
        props->Add(QStringLiteral("A"), QStringLiteral("1"));
        props->Add(QStringLiteral("B"), QStringLiteral("2"));
        props->Add(QStringLiteral("C"), QStringLiteral("3"));
        props->Add(QStringLiteral("a"), QStringLiteral("4")); // replaced entries go to the end
    });
    EXPECT_EQ(props->NewEnum(), (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    // A numeric Variant is a position counted from 1, whatever its number type: 1 gives B's "2"
    // and 3 gives the replaced entry's "4".
    EXPECT_EQ(props->Item(com::Variant(int32_t(1))), QStringLiteral("2"));
    EXPECT_EQ(props->Item(com::Variant(int16_t(3))), QStringLiteral("4"));
    EXPECT_EQ(props->Item(com::Variant(2.0)), QStringLiteral("3"));
    // With three entries the valid positions are 1 to 3. Zero, 4 and an Empty Variant raise 5.
    EXPECT_EQ(errorOf([&] { props->Item(com::Variant(int32_t(0))); }), 5);
    EXPECT_EQ(errorOf([&] { props->Item(com::Variant(int32_t(4))); }), 5);
    EXPECT_EQ(errorOf([&] { props->Item(com::Variant()); }), 5);
}

TEST_P(PropertiesTest, RemoveDeletesTheRowEvenWhenNotCached)
{
    // The row is inserted behind the cache's back, so Remove has to go to the table even though it
    // finds nothing cached, and must match the name without regard to case.
    sdb->exec(QStringLiteral("INSERT INTO \"T_Properties\" (\"Name\", \"Value\") VALUES ('Backlog', '7')"));
    inUnit([&] { props->Remove(QStringLiteral("backlog")); }); // not cached: not an error
    EXPECT_TRUE(rowsOf(QStringLiteral("Backlog")).empty());

    inUnit([&] { props->Add(QStringLiteral("Patched"), QStringLiteral("yes")); });
    inUnit([&] { props->Remove(QStringLiteral("PATCHED")); });
    EXPECT_EQ(props->Count(), 0);
    EXPECT_TRUE(rowsOf(QStringLiteral("Patched")).empty());
}

TEST_P(PropertiesTest, OtherClientsChangesArriveWithQuery)
{
    inUnit([&] { props->Query(); });
    sdb->exec(QStringLiteral("INSERT INTO \"T_Properties\" (\"Name\", \"Value\") VALUES ('Backlog', '7')"));
    // Item answers from the cache alone, so the new row stays unknown until the next Query.
    EXPECT_EQ(errorOf([&] { props->Item(com::Variant(QStringLiteral("Backlog"))); }), 5);
    inUnit([&] { props->Query(); });
    EXPECT_EQ(props->Item(com::Variant(QStringLiteral("Backlog"))), QStringLiteral("7"));
    // Version and Backlog; the password row is not counted.
    EXPECT_EQ(props->Count(), 2);
}

TEST_P(PropertiesTest, AFailedAddLeavesCacheAndDatabaseAsTheyWere)
{
    inUnit([&] { props->Add(QStringLiteral("K"), QStringLiteral("1")); });
    const QString tooLong(256, QLatin1Char('v'));
    // The inner inUnit rolls back before errorOf turns the exception into a number, where 0 means
    // no error. The old value must then be in both places, so Add may not leave the new one cached
    // when its write fails.
    EXPECT_NE(errorOf([&] { inUnit([&] { props->Add(QStringLiteral("K"), tooLong); }); }), 0);
    EXPECT_EQ(props->Item(com::Variant(QStringLiteral("K"))), QStringLiteral("1"));
    const auto rows = rowsOf(QStringLiteral("K"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], com::Variant(QStringLiteral("1")));
}

TEST_P(PropertiesTest, ThePasswordRowCannotBeWrittenOrRemoved)
{
    EXPECT_NE(errorOf([&] { inUnit([&] { props->Add(QStringLiteral("Password"), QStringLiteral("x")); }); }), 0);
    EXPECT_EQ(props->Count(), 0);
    // Remove raises nothing here, unlike Add above, but the row has to be there afterwards with
    // its Null value.
    inUnit([&] { props->Remove(QStringLiteral("Password")); });
    const auto rows = rowsOf(QStringLiteral("Password"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0][0].isNull());
}

INSTANTIATE_TEST_SUITE_P(Engines, PropertiesTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& i) { return datatest::engineName(i.param); });
