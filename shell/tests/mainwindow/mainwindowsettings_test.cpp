// The main window's per-user settings: first-start defaults, the round trip of every key, what a
// maximised or tray-hidden close leaves alone, the per-group scale, and bad stored values.
#include "shell/mainwindow/mainwindowsettings.h"

#include "platform/com/oledate.h"
#include "platform/registry/settingsstore.h"
#include "platform/registry/usersettings.h"
#include "platform/win32/applog.h"
#include "common/tests/scopedenv.h"
#include "shell/modPelmoraShell.h"
#include "shell/tests/localepin.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace PelmoraShell;
using PelmoraShell::testing::danish;
using PelmoraShell::testing::ScopedLocale;
using PelmoraShell::testing::unitedStates;

namespace {

const QString kMain = QStringLiteral("Pelmora\\Main");

// A user store of the test's own, a pinned locale and the application log in memory.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    static QString stored(const QString& key) { return registry::GetSetting("Pelmora", "Main", key, "<none>"); }
    static void store(const QString& key, const QString& value) { registry::SaveSetting("Pelmora", "Main", key, value); }
    static QStringList keys() { return registry::SettingsStore::user().valueNames(kMain); }
    QStringList logLines() const
    {
        QStringList out;
        for (const auto& e : log->entries())
            out << e.text;
        return out;
    }

    QTemporaryDir dir;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.path()};
    ScopedShellState state;
    ScopedLocale locale{danish()};
    std::shared_ptr<win32::MemoryLogSink> log = std::make_shared<win32::MemoryLogSink>();
    win32::ScopedAppLogSink logScope{log};
};

// Every field away from its default, with the window normal so that the positions are written.
MainWindowSettings changed()
{
    MainWindowSettings s;
    s.FormLeft = 1234.5f;
    s.FormTop = -300;
    s.FormWidth = 12000;
    s.FormHeight = 8000.25f;
    s.FormState = 0;
    s.CalendarShowText = false;
    s.TypesVisible = false;
    s.MessagesPopup = true;
    s.ViewShowDate = false;
    s.FontSize = 3;
    s.ViewScale = 5;
    return s;
}

TEST_F(SettingsTest, EmptyStoreGivesTheFirstStartDefaults)
{
    MainWindowSettings s;
    s.FontSize = 3; // Load starts from the defaults, not from what the object held
    s.Load();
    EXPECT_FALSE(s.FormLeft || s.FormTop || s.FormWidth || s.FormHeight); // the design place stays
    EXPECT_EQ(s.FormState, 0);
    EXPECT_TRUE(s.CalendarShowText);
    EXPECT_TRUE(s.TypesVisible);
    EXPECT_FALSE(s.MessagesPopup);
    EXPECT_TRUE(s.ViewShowDate);
    EXPECT_EQ(s.FontSize, 1);
    EXPECT_EQ(s.ViewScale, 1);
    EXPECT_EQ(s.Group, 0);
    EXPECT_EQ(s.HotkeyShift, 2);
    EXPECT_EQ(s.HotkeyKeycode, 49);
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_FALSE(QFile::exists(registry::userSettingsPath())); // reading writes nothing
}

TEST_F(SettingsTest, EveryKeyRoundTripsAsTextInTheUsersLocale)
{
    changed().Save(1, true, 0);
    MainWindowSettings::SaveGroup(123456);
    store("Hotkey.Shift", "6");
    store("Hotkey.Keycode", "65");

    // Written in the order of closing, numbers with the locale's decimal mark and no grouping.
    EXPECT_EQ(keys(), (QStringList{"Form.Left", "Form.Top", "Form.Width", "Form.Height", "Form.State",
                                   "Calendar.ShowText", "Types.Visible", "Messages.Popup", "Font.Size",
                                   "View.ShowDate", "View.Scale", "View.Start", "Group", "Hotkey.Shift",
                                   "Hotkey.Keycode"}));
    EXPECT_EQ(stored("Form.Left"), "1234,5");
    EXPECT_EQ(stored("Form.Top"), "-300");
    EXPECT_EQ(stored("Form.Width"), "12000");
    EXPECT_EQ(stored("Form.Height"), "8000,25");
    EXPECT_EQ(stored("Calendar.ShowText"), "False");
    EXPECT_EQ(stored("Messages.Popup"), "True");
    EXPECT_EQ(stored("Group"), "123456");

    MainWindowSettings s;
    s.Load();
    const MainWindowSettings w = changed();
    EXPECT_EQ(s.FormLeft, w.FormLeft);
    EXPECT_EQ(s.FormTop, w.FormTop);
    EXPECT_EQ(s.FormWidth, w.FormWidth);
    EXPECT_EQ(s.FormHeight, w.FormHeight);
    EXPECT_EQ(s.FormState, 0);
    EXPECT_EQ(s.CalendarShowText, false);
    EXPECT_EQ(s.TypesVisible, false);
    EXPECT_EQ(s.MessagesPopup, true);
    EXPECT_EQ(s.ViewShowDate, false);
    EXPECT_EQ(s.FontSize, 3);
    EXPECT_EQ(s.ViewScale, 5);
    EXPECT_EQ(s.Group, 123456);
    EXPECT_EQ(s.HotkeyShift, 6);
    EXPECT_EQ(s.HotkeyKeycode, 65);
    EXPECT_TRUE(logLines().isEmpty());

    // The program never writes the hot key: a later close leaves it as the user set it.
    s.Save(1, true, 0);
    EXPECT_EQ(stored("Hotkey.Shift"), "6");
    MainWindowSettings fresh;
    fresh.Save(1, true, 0);
    EXPECT_EQ(stored("Hotkey.Keycode"), "65");
}

struct CloseCase {
    const char* name;
    int32_t formState;
    int32_t windowStateMemory;
};

class CloseTest : public SettingsTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, KeepsTheStoredPosition)
{
    changed().Save(1, true, 0);
    MainWindowSettings s = changed();
    s.FormLeft = 0;
    s.FormTop = 0;
    s.FormWidth = 100;
    s.FormHeight = 100;
    s.FormState = GetParam().formState;
    s.Save(GetParam().windowStateMemory, true, 0);
    EXPECT_EQ(stored("Form.Left"), "1234,5");
    EXPECT_EQ(stored("Form.Top"), "-300");
    EXPECT_EQ(stored("Form.Width"), "12000");
    EXPECT_EQ(stored("Form.Height"), "8000,25");
    EXPECT_EQ(stored("Form.State"), QString::number(GetParam().formState));
}

INSTANTIATE_TEST_SUITE_P(Closes, CloseTest,
                         ::testing::Values(CloseCase{"Maximised", 2, 1}, CloseCase{"Minimised", 1, 1},
                                           CloseCase{"HiddenInTheTray", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, ANormalCloseWithoutAPlaceWritesNoPosition)
{
    MainWindowSettings().Save(1, true, 0);
    EXPECT_FALSE(keys().contains("Form.Left"));
    EXPECT_EQ(keys().first(), "Form.State");
}

TEST_F(SettingsTest, ViewStartIsZeroWhileFollowingThePresentElseTheDate)
{
    const double start = com::oleFromCivil({2026, 4, 1, 14, 37, 20});
    MainWindowSettings().Save(1, true, start);
    EXPECT_EQ(stored("View.Start"), "0");
    MainWindowSettings().Save(1, false, start);
    EXPECT_EQ(stored("View.Start"), "01.04.2026 14.37.20");
    MainWindowSettings().Save(1, false, com::oleFromCivil({2026, 4, 1, 0, 0, 0}));
    EXPECT_EQ(stored("View.Start"), "01.04.2026");
    {
        ScopedLocale us(unitedStates());
        MainWindowSettings().Save(1, false, start);
        EXPECT_EQ(stored("View.Start"), GeneralDateText(start));
        EXPECT_EQ(stored("View.Start").simplified(), "4/1/26 2:37:20 PM"); // Qt may put a narrow blank before PM
    }
    // Never read: whatever it holds, the window opens at the present and nothing is logged.
    store("View.Start", "not a date");
    MainWindowSettings s;
    s.Load();
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(SettingsTest, GroupScaleIsKeptPerGroup)
{
    // Group 3 is left for group 7 with the month scale in use.
    MainWindowSettings::SetGroupScale(3, 4);
    store("View.Scale.7", "2");
    EXPECT_EQ(stored("View.Scale.3"), "4");
    EXPECT_EQ(MainWindowSettings::GroupScale(7, 4), 2);
    // A group seen for the first time keeps the scale in use.
    EXPECT_EQ(MainWindowSettings::GroupScale(9, 4), 4);
    EXPECT_EQ(stored("View.Scale.9"), "<none>");
    // Group 0 is never stored, and never read.
    MainWindowSettings::SetGroupScale(0, 6);
    EXPECT_EQ(stored("View.Scale.0"), "<none>");
    store("View.Scale.0", "6");
    EXPECT_EQ(MainWindowSettings::GroupScale(0, 3), 3);
    // A bad stored scale keeps the one in use and says so.
    store("View.Scale.7", "9");
    EXPECT_EQ(MainWindowSettings::GroupScale(7, 4), 4);
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_EQ(logLines()[0], "--: Setting Main\\View.Scale.7 = \"9\" does not read; its default is used(/)");
}

// One bad value: that key's default, one level-0 line naming the key and the value, and the
// other keys still load.
struct BadCase {
    const char* name;
    const char* key;
    const char* value;
};

class BadValueTest : public SettingsTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadValueTest, GivesTheDefaultAndOneLogLine)
{
    const BadCase& c = GetParam();
    changed().Save(1, true, 0);
    MainWindowSettings::SaveGroup(12);
    store(c.key, c.value);

    MainWindowSettings s;
    s.Load();
    const MainWindowSettings defaults;
    const MainWindowSettings w = changed();
    const QString key = c.key;
    EXPECT_EQ(s.FormLeft, key == "Form.Left" ? defaults.FormLeft : w.FormLeft);
    EXPECT_EQ(s.FormTop, key == "Form.Top" ? defaults.FormTop : w.FormTop);
    EXPECT_EQ(s.FormState, key == "Form.State" ? defaults.FormState : w.FormState);
    EXPECT_EQ(s.CalendarShowText, key == "Calendar.ShowText" ? defaults.CalendarShowText : w.CalendarShowText);
    EXPECT_EQ(s.TypesVisible, key == "Types.Visible" ? defaults.TypesVisible : w.TypesVisible);
    EXPECT_EQ(s.ViewScale, key == "View.Scale" ? defaults.ViewScale : w.ViewScale);
    EXPECT_EQ(s.FontSize, key == "Font.Size" ? defaults.FontSize : w.FontSize);
    EXPECT_EQ(s.Group, key == "Group" ? defaults.Group : 12);
    EXPECT_EQ(s.HotkeyKeycode, defaults.HotkeyKeycode);
    EXPECT_EQ(s.ViewShowDate, w.ViewShowDate);

    ASSERT_EQ(log->entries().size(), 1u) << logLines().join('\n').toStdString();
    const auto& entry = log->entries().front();
    EXPECT_EQ(entry.level, win32::LogLevel::Error);
    EXPECT_TRUE(entry.text.contains(key)) << entry.text.toStdString();
    EXPECT_TRUE(entry.text.contains(QStringLiteral("\"%1\"").arg(c.value))) << entry.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadValueTest,
    ::testing::Values(BadCase{"PositionNotANumber", "Form.Left", "abc"},
                      BadCase{"PositionTooLarge", "Form.Top", "1e60"},
                      BadCase{"BooleanYes", "Calendar.ShowText", "Yes"},
                      BadCase{"BooleanOne", "Types.Visible", "1"},
                      BadCase{"ScaleNine", "View.Scale", "9"},
                      BadCase{"ScaleZero", "View.Scale", "0"},
                      BadCase{"SizeZero", "Font.Size", "0"},
                      BadCase{"SizeFraction", "Font.Size", "2,5"},
                      BadCase{"StateThree", "Form.State", "3"},
                      BadCase{"GroupNotANumber", "Group", "twelve"},
                      BadCase{"GroupPastLong", "Group", "3000000000"},
                      BadCase{"HotkeyNotANumber", "Hotkey.Keycode", "F1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, BooleansAndNumbersReadWithoutRegardToCaseAndBlanks)
{
    store("Calendar.ShowText", "false");
    store("Messages.Popup", " TRUE ");
    store("Font.Size", " 2 ");
    MainWindowSettings s;
    s.Load();
    EXPECT_FALSE(s.CalendarShowText);
    EXPECT_TRUE(s.MessagesPopup);
    EXPECT_EQ(s.FontSize, 2);
    EXPECT_TRUE(logLines().isEmpty());
}

// A change between decimal comma and point keeps the positions, either way round.
TEST_F(SettingsTest, PositionsSurviveAChangeOfDecimalMark)
{
    changed().Save(1, true, 0); // Danish: "1234,5"
    {
        ScopedLocale us(unitedStates());
        MainWindowSettings s;
        s.Load();
        EXPECT_EQ(s.FormLeft, 1234.5f);
        EXPECT_EQ(s.FormHeight, 8000.25f);
        EXPECT_EQ(s.FormWidth, 12000.0f);
        s.Save(1, true, 0);
        EXPECT_EQ(stored("Form.Left"), "1234.5");
    }
    MainWindowSettings s;
    s.Load(); // Danish again, reading "1234.5"
    EXPECT_EQ(s.FormLeft, 1234.5f);
    EXPECT_EQ(s.FormHeight, 8000.25f);
    EXPECT_TRUE(logLines().isEmpty());
}

} // namespace
