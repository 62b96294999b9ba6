// The session's permission maps: order, replacement, missing keys and the trace lines.
#include "data/clsPermissions.h"
#include "data/modPelmoraData.h"

#include <gtest/gtest.h>

using namespace PelmoraData;

namespace {

// Trace lines depend on the library-wide log state, so each test starts from a fresh LogState at
// level 2 and puts the old one back when it ends.
class PermissionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to be taken before the reset, or TearDown would restore the test's own
        // state.
        m_saved = logState();
        logState() = LogState{};
        logState().level = 2;
    }
    void TearDown() override { logState() = m_saved; }
    LogCapture capture;
    clsPermissions perms;

private:
    LogState m_saved;
};

// One row per map, so that every map gets the same treatment.
struct MapAccess {
    const char* name;
    void (clsPermissions::*set)(int32_t, int32_t);
    int32_t (clsPermissions::*get)(int32_t) const;
    QString (clsPermissions::*text)() const;
};

class PermissionMaps : public PermissionsTest, public ::testing::WithParamInterface<MapAccess> {};

} // namespace

TEST_P(PermissionMaps, MissingKeyReadsZeroAndIsTraced)
{
    const MapAccess& m = GetParam();
    EXPECT_EQ((perms.*m.get)(7), 0);
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("--: Permissions.%1.Get:7<0(/)").arg(QLatin1String(m.name))});
    // Reading a missing key must not insert it; if it did, the text form would now show an entry
    // for 7.
    EXPECT_EQ((perms.*m.text)(), QString());
}

TEST_P(PermissionMaps, ReplacingKeepsFirstPosition)
{
    const MapAccess& m = GetParam();
    (perms.*m.set)(3, 5);
    (perms.*m.set)(9, 1);
    (perms.*m.set)(3, 12);
    // The second value for 3 overwrites 5 in place, so 3 stays ahead of 9. Removing and appending
    // would give "9<1|3<12|" instead.
    EXPECT_EQ((perms.*m.get)(3), 12);
    EXPECT_EQ((perms.*m.text)(), QStringLiteral("3<12|9<1|"));
    EXPECT_EQ(capture.lines().first(), QStringLiteral("--: Permissions.%1.Let:3<5(/)").arg(QLatin1String(m.name)));
}

// The name serves twice: it must equal the map name in the trace lines, and it becomes the test's
// suffix, so it may hold only characters that are valid in a test name.
INSTANTIATE_TEST_SUITE_P(
    AllMaps, PermissionMaps,
    ::testing::Values(
        MapAccess{"Owned", &clsPermissions::setOwned, &clsPermissions::Owned, &clsPermissions::OwnedText},
        MapAccess{"GroupOwner", &clsPermissions::setGroupOwner, &clsPermissions::GroupOwner,
                  &clsPermissions::GroupOwnerText},
        MapAccess{"NameOwner", &clsPermissions::setNameOwner, &clsPermissions::NameOwner,
                  &clsPermissions::NameOwnerText},
        MapAccess{"TypeOwner", &clsPermissions::setTypeOwner, &clsPermissions::TypeOwner,
                  &clsPermissions::TypeOwnerText}),
    [](const ::testing::TestParamInfo<MapAccess>& i) { return std::string(i.param.name); });

TEST_F(PermissionsTest, TextFormOfTwoGroups)
{
    perms.setOwned(3, 12);
    perms.setOwned(5, 12);
    EXPECT_EQ(perms.OwnedText(), QStringLiteral("3<12|5<12|"));
}

TEST_F(PermissionsTest, ClearKeepsOwnedAndRole)
{
    perms.setUserRole(esrManager);
    perms.setOwned(3, 12);
    perms.setGroupOwner(4, 1);
    perms.setNameOwner(5, 2);
    perms.setTypeOwner(6, 3);
    // Drops the lines traced by the setters, so that the comparison below sees just what Clear
    // writes.
    capture.clear();
    perms.Clear();
    // Clear traces itself first and then the three maps in this order. Owned has no line because
    // its entries survive.
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("--: Permissions.Clear(/)"),
                                            QStringLiteral("--: Permissions.GroupOwner.Clear(/)"),
                                            QStringLiteral("--: Permissions.NameOwner.Clear(/)"),
                                            QStringLiteral("--: Permissions.TypeOwner.Clear(/)")}));
    EXPECT_EQ(perms.Owned(3), 12);
    EXPECT_EQ(perms.UserRole(), esrManager);
    EXPECT_EQ(perms.GroupOwnerText(), QString());
    EXPECT_EQ(perms.NameOwnerText(), QString());
    EXPECT_EQ(perms.TypeOwnerText(), QString());
}

TEST_F(PermissionsTest, ClearOwnedEmptiesOnlyOwned)
{
    perms.setOwned(3, 12);
    perms.setGroupOwner(4, 1);
    perms.ClearOwned();
    EXPECT_EQ(perms.OwnedText(), QString());
    EXPECT_EQ(perms.GroupOwnerText(), QStringLiteral("4<1|"));
}

TEST(PermissionEnums, Values)
{
    EXPECT_EQ(esrAdmin, 1);
    EXPECT_EQ(esrManager, 2);
    EXPECT_EQ(esrUser, 3);
    EXPECT_EQ(esrNone, -1);
    EXPECT_EQ(esgAdmins, 1);
    EXPECT_EQ(esgManagers, 2);
    EXPECT_EQ(esgUsers, 3);
    EXPECT_EQ(esuNobody, 0);
    EXPECT_EQ(esuSuperUser, 1);
    // A new object holds role 0, which equals none of the esr values above, not even esrNone with
    // its -1.
    clsPermissions fresh;
    EXPECT_EQ(fresh.UserRole(), 0);
}
