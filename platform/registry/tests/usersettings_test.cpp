/*
 * Tests the settings calls that take a program, section and key name, mostly by saving with
 * SaveSetting and reading back with GetSetting. The fixture points XDG_CONFIG_HOME at a temporary
 * folder before the test body runs. The store path is worked out from the environment at each
 * call, so both functions and store() then meet in the same file.
 */
#include "platform/registry/usersettings.h"

#include "platform/com/comerror.h"
#include "platform/registry/settingsstore.h"
#include "platform/com/tests/errorof.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace registry;

namespace {

// Points the user store at a folder of the test's own.
class UserSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        m_previous = qgetenv("XDG_CONFIG_HOME");
        // Asked separately because an empty m_previous could mean unset or set to nothing, and
        // TearDown treats the two differently. Both must be read before the variable is replaced.
        m_hadPrevious = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (m_hadPrevious)
            qputenv("XDG_CONFIG_HOME", m_previous);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // Resolves the path when called, so it must not be used before SetUp; it would then open the
    // user's real settings.
    static SettingsStore store() { return SettingsStore::user(); }

    QTemporaryDir dir;

private:
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

using comtest::errorOf;

TEST_F(UserSettingsTest, MissingSettingGivesTheDefault)
{
    EXPECT_EQ(GetSetting("Pelmora", "Main", "Form.Left"), "");
    EXPECT_EQ(GetSetting("Pelmora", "Main", "Form.Left", "1200"), "1200");
    SaveSetting("Pelmora", "Main", "Group", "3");
    // Another key, section or program of the same store stays missing.
    EXPECT_EQ(GetSetting("Pelmora", "Main", "Form.Top", "x"), "x");
    EXPECT_EQ(GetSetting("Pelmora", "frmDialogs", "Group", "x"), "x");
    EXPECT_EQ(GetSetting("Other", "Main", "Group", "x"), "x");
}

TEST_F(UserSettingsTest, TextRoundTripsUnderTheProgramsSectionKey)
{
    const QString awkward = QStringLiteral(" 12,5 = Æble\\x\n; not a comment ");
    SaveSetting("Pelmora", "Main", "Form.Left", "1234,5");
    SaveSetting("Pelmora", "Main", "Awkward", awkward);
    SaveSetting("Pelmora", "Main", "Empty", "");

    EXPECT_EQ(GetSetting("Pelmora", "Main", "Form.Left"), "1234,5");
    EXPECT_EQ(GetSetting("Pelmora", "Main", "Awkward"), awkward);
    EXPECT_EQ(GetSetting("Pelmora", "Main", "Empty", "default"), ""); // stored empty is not missing
    // The user store holds it as text under <AppName>\<Section>.
    EXPECT_EQ(store().value("Pelmora\\Main", "Form.Left"), Value::string("1234,5"));
    EXPECT_EQ(store().subKeys("Pelmora"), QStringList{"Main"});
}

TEST_F(UserSettingsTest, OverwritingKeepsOneValue)
{
    SaveSetting("Pelmora", "Main", "View.Scale", "1");
    SaveSetting("pelmora", "MAIN", "view.scale", "4"); // names compare case-insensitively
    EXPECT_EQ(GetSetting("Pelmora", "Main", "View.Scale"), "4");
    EXPECT_EQ(store().valueNames("Pelmora\\Main").size(), 1);
}

TEST_F(UserSettingsTest, BackslashInSectionMakesSubKey)
{
    // The section joins the path as it stands, giving Pelmora\ctlEditNames\Printer, a key below
    // the section saved next.
    SaveSetting("Pelmora", "ctlEditNames\\Printer", "Orientation", "2");
    SaveSetting("Pelmora", "ctlEditNames", "Left", "300");
    EXPECT_EQ(GetSetting("Pelmora", "ctlEditNames\\Printer", "Orientation"), "2");
    EXPECT_EQ(GetSetting("Pelmora", "ctlEditNames", "Orientation", "none"), "none");
    EXPECT_EQ(store().subKeys("Pelmora\\ctlEditNames"), QStringList{"Printer"});
}

TEST_F(UserSettingsTest, NumberWrittenByHandReadsAsText)
{
    // Puts a DWord straight into the store, a type SaveSetting does not write; GetSetting returns
    // its decimal text.
    store().setNumber("Pelmora\\Main", "Font.Size", 2);
    EXPECT_EQ(GetSetting("Pelmora", "Main", "Font.Size"), "2");
}

TEST_F(UserSettingsTest, EmptyNamesRaiseFiveAndWriteNothing)
{
    struct Case {
        const char* app;
        const char* section;
        const char* key;
    };
    // A name made of backslashes is not empty text but splits into no key part, so it is refused
    // like an empty one.
    for (const Case c : {Case{"", "Main", "Group"}, Case{"Pelmora", "", "Group"},
                         Case{"Pelmora", "Main", ""}, Case{"\\", "Main", "Group"},
                         Case{"Pelmora", "\\\\", "Group"}}) {
        SCOPED_TRACE(std::string(c.app) + "|" + c.section + "|" + c.key);
        EXPECT_EQ(errorOf([&] { SaveSetting(c.app, c.section, c.key, "1"); }), com::vbeInvalidCall);
        EXPECT_EQ(errorOf([&] { (void)GetSetting(c.app, c.section, c.key, "d"); }), com::vbeInvalidCall);
    }
    // The names are checked before the store is opened, so the refused calls leave no file.
    EXPECT_FALSE(QFile::exists(userSettingsPath()));
}

TEST_F(UserSettingsTest, DamagedStoreReadsDefaultsAndRefusesToBeOverwritten)
{
    SaveSetting("Pelmora", "Main", "Group", "3");
    QFile f(userSettingsPath());
    // Appending leaves the valid section in front intact, so the "0" below shows that one bad line
    // makes the whole file read as empty, not just the part after it.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("this line is neither key nor value\n");
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    EXPECT_EQ(GetSetting("Pelmora", "Main", "Group", "0"), "0");
    EXPECT_EQ(errorOf([] { SaveSetting("Pelmora", "Main", "Group", "4"); }), kRegistryError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

} // namespace
