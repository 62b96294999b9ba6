// The operating-system services of the tool: time-stamped names, the share, the registry string,
// the restart, the users' group and the text patterns.
#include "config/clsConfig.h"
#include "config/formattext.h"
#include "config/modWin32.h"
#include "config/tests/configtest.h"

#include <grp.h>

using namespace PelmoraConfig;
using configtest::Installation;

namespace {

TEST(TimeStampedName, BaseDateAndTimeOfTheClock)
{
    Installation inst;
    EXPECT_EQ(clsConfig::TimeStampedName(QStringLiteral("Pelmora")), QStringLiteral("Pelmora.021017.143005"));
    // A second call within the same second gives the same name. The function promises no unique
    // name, so callers that need a free one have to look for it.
    EXPECT_EQ(clsConfig::TimeStampedName(QStringLiteral("Pelmora")), QStringLiteral("Pelmora.021017.143005"));
    inst.clock()->setNow(common::fromDateTime(QDateTime(QDate(2031, 1, 2), QTime(3, 4, 9))));
    // Each part has two digits, with zeros in front and the century left out: 2 January 2031,
    // 3:04:09 becomes 310102.030409.
    EXPECT_EQ(clsConfig::TimeStampedName(QStringLiteral("Old.Pelmora")), QStringLiteral("Old.Pelmora.310102.030409"));
}

TEST(ShareFolder, RemovesBeforeItAddsAndLogsTheRemovalsCode)
{
    Installation inst;
    // The caller gets this 255, while the log keeps the removal's own code, 0. The two results
    // must not be mixed up.
    inst.netExit = 255;
    inst.netError = "\n  net usershare add: cannot share path /x\nsecond line\n";
    QString reason;
    EXPECT_EQ(ShareFolder(QStringLiteral("/srv/p d"), QStringLiteral("PELMORA"), &reason), 255);
    // The reason is the first line with text in it, without the blanks around it: the empty line
    // before it and the second line are dropped.
    EXPECT_EQ(reason, QStringLiteral("net usershare add: cannot share path /x"));
    ASSERT_EQ(inst.record.runs.size(), 2u);
    EXPECT_EQ(inst.record.runs[0].program, QStringLiteral("/usr/bin/net"));
    // value gives an empty string for a position that does not exist, so a call with too few
    // arguments fails the test without crashing it.
    EXPECT_EQ(inst.record.runs[0].arguments.value(1), QStringLiteral("delete"));
    EXPECT_EQ(inst.record.runs[1].arguments.value(1), QStringLiteral("add"));
    // The path holds a space and still arrives as one argument, so it needs no quoting.
    EXPECT_EQ(inst.record.runs[1].arguments.value(3), QStringLiteral("/srv/p d"));
    EXPECT_TRUE(inst.record.runs[1].arguments.contains(QStringLiteral("guest_ok=n")));
    EXPECT_TRUE(inst.log().contains(QStringLiteral("Remove share PELMORA(rc = 0)")));
}

TEST(ShareFolder, WithoutNetGivesMinusOneAndRunsNothing)
{
    Installation inst;
    inst.netInstalled = false;
    QString reason;
    EXPECT_EQ(ShareFolder(QStringLiteral("/srv/p"), QStringLiteral("PELMORA"), &reason), -1);
    EXPECT_EQ(reason, kNoNetText);
    // The removal is not tried either, so a missing program leaves neither a started process nor a
    // log line about the share.
    EXPECT_TRUE(inst.record.runs.empty());
    EXPECT_FALSE(inst.log().contains(QStringLiteral("Remove share")));
}

TEST(WriteRegString, AnEmptyValueIsStoredAsAnEmptyText)
{
    Installation inst;
    RegKey key = CreateRegKey(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Test"), true);
    ASSERT_NE(key, 0u);
    // A null QString is passed. The value must then exist as a text of length zero, which is
    // different from not being there.
    EXPECT_TRUE(WriteRegString(key, QStringLiteral("Empty"), QString()));
    EXPECT_TRUE(WriteRegString(key, QStringLiteral("Full"), QStringLiteral("a b")));
    CloseRegKey(key);
    const auto empty = inst.machine().value(QStringLiteral("SOFTWARE\\Test"), QStringLiteral("Empty"));
    // Stops the test if the value is missing, since the next lines read through the optional.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->type, registry::ValueType::String);
    EXPECT_EQ(empty->text, QString());
    EXPECT_EQ(inst.machine().text(QStringLiteral("SOFTWARE\\Test"), QStringLiteral("Full")), QStringLiteral("a b"));
    // Key 0 is not an open key, and the write reports that by its result.
    EXPECT_FALSE(WriteRegString(0, QStringLiteral("Nowhere"), QStringLiteral("x")));
}

TEST(RestartWindows, StartsANewRunOfTheToolOrGivesTheFailure)
{
    Installation inst;
    EXPECT_EQ(EnablePrivilege(QStringLiteral("SeShutdownPrivilege"), 2), 0);
    EXPECT_EQ(RestartWindows(2), 0);
    ASSERT_EQ(inst.record.opened.size(), 1u);
    // The program opened is the tool itself, so the restart is a new run of it and not of the
    // computer.
    EXPECT_EQ(inst.record.opened[0].first, inst.toolPath());
    // A failing start comes back with its own number, so 0 stays the sign of success.
    inst.shellResult = 31;
    EXPECT_EQ(RestartWindows(2), 31);
}

TEST(BuiltinUsersName, TheSystemGroupUsersWithoutADomain)
{
    // getgrnam gives null on a system without this group, and the expected name is then empty.
    const group* users = getgrnam("users");
    EXPECT_EQ(clsConfig::BuiltinUsersName(), users ? QString::fromLocal8Bit(users->gr_name) : QString());
    EXPECT_FALSE(clsConfig::BuiltinUsersName().contains(QLatin1Char('\\')));
}

struct PatternCase {
    // Used as the test's name, so it has to be free of blanks and signs.
    const char* name;
    QString pattern;
    QString value;
    QString expected;
};

class PatternTable : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternTable, FormatsLikeVb)
{
    const PatternCase& c = GetParam();
    // A # anywhere in the pattern, quoted or not, selects the number formatter; the patterns with
    // @ go to the one for text.
    if (c.pattern.contains(QLatin1Char('#')))
        EXPECT_EQ(FormatNumberText(c.value.toLongLong(), c.pattern), c.expected);
    else
        EXPECT_EQ(FormatCharText(c.value, c.pattern), c.expected);
}

// Quoted parts are copied as they stand, so "#"# with 17 gives #17. Two @ make a field of two
// places filled from the right: "/" becomes " /", an empty value two blanks, and a longer value is
// shown whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternTable,
    ::testing::Values(
        PatternCase{"ShareNumber", "\": This folder could not be shared (\"#\")\"", "2", ": This folder could not be shared (2)"},
        PatternCase{"ShareNegative", "\": This folder could not be shared (\"#\")\"", "-1", ": This folder could not be shared (-1)"},
        PatternCase{"HashInQuotesStays", "\"#\"#", "17", "#17"},
        PatternCase{"CharsShort", "\"drive '\"@@\"'\"", "/", "drive ' /'"},
        PatternCase{"CharsEmpty", "\"drive '\"@@\"'\"", "", "drive '  '"},
        PatternCase{"CharsLongShownWhole", "\"drive '\"@@\"'\"", "/media/cdrom", "drive '/media/cdrom'"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
