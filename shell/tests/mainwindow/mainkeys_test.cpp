// The main window's keys, pressed on the key sink as a user presses them: the key table with the
// language's letters, the common tail of every key in the table, and the failures that skip it.
#include "shell/tests/mainwindow/mainmenustest.h"

#include "timegrid/iviewport.h"

using namespace mainmenustest;

namespace {

// Where the window stands before the key: the week from Wednesday 8 April on the first group.
enum class Start { Week, LastGroup, FirstScale, LastScale, Scrollable };

// A row gives the set-up, the key and only what the key changes: 0 or nullptr in an expectation
// means as before. The level needs -1 for "no tail" because 0 is a real refresh level.
struct KeyCase {
    const char* name;
    Qt::Key key;
    int16_t mask; // 1 Shift, 2 Ctrl, 4 Alt
    const char* letters;
    Start start;
    double movedTo;      // the window's start after the key; 0: where it was
    const char* group;   // the group shown after the key; nullptr: the one before
    int32_t view;        // the scale after the key; 0: the one before
    const char* command; // the command the key opened, or nullptr
    bool picker;         // the date picker switched
    bool texts;          // the block texts switched
    int32_t level;       // the tail's refresh level; -1: no tail
};

// The bits combine, so 3 is Shift with Ctrl; 0 gives no modifier, and bits above 4 are ignored.
Qt::KeyboardModifiers modifiersOf(int16_t mask)
{
    Qt::KeyboardModifiers m;
    if (mask & 1)
        m |= Qt::ShiftModifier;
    if (mask & 2)
        m |= Qt::ControlModifier;
    if (mask & 4)
        m |= Qt::AltModifier;
    return m;
}

class Keys : public MenuTest, public ::testing::WithParamInterface<KeyCase> {};

} // namespace

// Sets the window up, records its state, presses one key and compares. Each expectation is
// measured against the recorded state, so a row does not depend on the defaults the window loads
// with.
TEST_P(Keys, ActThenRefreshThroughTheCommonTail)
{
    const KeyCase c = GetParam();
    frmMain& w = load();
    // Set after load(), so the row's letters are the ones in force. Eight characters are read, so
    // a letters string must not be shorter.
    for (size_t i = 0; i < 8; ++i)
        w.KeyLetters[i] = static_cast<uint8_t>(c.letters[i]);
    w.mViews->View(3);
    // Follows the change of scale, because changing the scale can move the start, as the
    // AltXZoomsOut row shows.
    w.mViews->Start(at(4, 8));
    switch (c.start) {
    case Start::LastGroup:
        w.SelectGroup(1);
        break;
    case Start::FirstScale:
        w.mViews->View(1);
        break;
    case Start::LastScale:
        w.mViews->View(6);
        break;
    // Week needs nothing more; Scrollable sets its scroll bar after the refresh below.
    default:
        break;
    }
    w.RefreshWindow(0, 0);
    // Set after RefreshWindow, so these are the values the key meets. From 1, a page of 2 gives 3,
    // still within the maximum of 4, so the key has room to scroll.
    if (c.start == Start::Scrollable) {
        w.scrMain->setMaximum(4);
        w.scrMain->setPageStep(2);
        w.scrMain->setValue(1);
    }
    // Read only now, since the set-up above may itself have moved the start or changed the group.
    const double start = w.mViews->Start();
    const int32_t group = w.CurrentGroupID;
    const int32_t view = w.mViews->View();
    const bool picker = w.ShowDatePicker;
    const bool texts = w.vnwMain->ShowCaption();
    // The set-up may have started the timer; stopped here, it can only be running later because of
    // the key.
    w.timRefresh->stop();
    // A marker: no row expects level 5, so finding it afterwards means the tail did not run.
    w.PendingLevel = 5;
    // Also a marker, as no window in these rows starts at day 0.
    w.DragState->Start = 0;

    w.txtKeySink->setFocus();
    // Without the focus on the sink, the same check at the end would say nothing about the key.
    ASSERT_EQ(QApplication::focusWidget(), w.txtKeySink);
    QTest::keyClick(w.txtKeySink, c.key, modifiersOf(c.mask));

    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    // The tolerance is in days, so 1e-9 is less than a tenth of a millisecond.
    EXPECT_NEAR(w.mViews->Start(), c.movedTo != 0 ? c.movedTo : start, 1e-9);
    EXPECT_EQ(w.CurrentGroupID, c.group ? key[QString::fromLatin1(c.group)] : group);
    EXPECT_EQ(w.mViews->View(), c.view != 0 ? c.view : view);
    if (c.command) {
        ASSERT_EQ(script().heard.size(), 1u);
        EXPECT_EQ(lastHeard().progId, QString::fromLatin1(c.command));
    } else {
        EXPECT_TRUE(script().heard.empty());
    }
    // Compared with the state before the key, so the row tests the switch whichever way it stood.
    EXPECT_EQ(w.ShowDatePicker, c.picker ? !picker : picker);
    EXPECT_EQ(w.mnuDate->isChecked(), w.ShowDatePicker);
    EXPECT_EQ(w.vnwMain->ShowCaption(), c.texts ? !texts : texts);
    // Without the tail, the timer and both markers must be just as they were left before the key.
    if (c.level < 0) {
        EXPECT_FALSE(w.timRefresh->isActive());
        EXPECT_EQ(w.PendingLevel, 5);
        EXPECT_EQ(w.DragState->Start, 0);
    } else {
        EXPECT_TRUE(w.timRefresh->isActive());
        // In milliseconds: the tail does not refresh at once but arms the timer for a quarter of a
        // second.
        EXPECT_EQ(w.timRefresh->interval(), 250);
        EXPECT_EQ(w.PendingLevel, c.level);
        // The tail copies the start as it is after the key, and does so even when the key did not
        // move the window.
        EXPECT_DOUBLE_EQ(w.DragState->Start, w.mViews->Start());
    }
    EXPECT_EQ(QApplication::focusWidget(), w.txtKeySink) << "the key goes on to the sink";
}

namespace {

// The position of a letter, not the letter itself, picks the action: today, print, add a name,
// date picker, find, block texts, zoom out, zoom in. So T is sixth in en and switches the texts,
// but third in da and adds a name; C is not in da at all, so Ctrl+C does nothing there.
const char* const en = "HPNCSTXZ";
const char* const da = "HPTKSVXZ";
const char* const de = "HDNKSTXZ";
const char* const graphic = "PelmoraRpt.RepGraphic";

// The week scale from Wednesday 8 April: a slow step is a day, a fast one to the week's Monday;
// the month scale starts its weeks on Monday.
const KeyCase kKeys[] = {
    {"Left", Qt::Key_Left, 0, en, Start::Week, at(4, 7), nullptr, 0, nullptr, false, false, 0},
    {"CtrlLeft", Qt::Key_Left, 2, en, Start::Week, at(4, 6), nullptr, 0, nullptr, false, false, 0},
    {"ShiftLeft", Qt::Key_Left, 1, en, Start::Week, 0, nullptr, 0, nullptr, false, false, 0},
    {"CtrlShiftLeft", Qt::Key_Left, 3, en, Start::Week, 0, nullptr, 0, nullptr, false, false, 0},
    {"Right", Qt::Key_Right, 0, en, Start::Week, at(4, 9), nullptr, 0, nullptr, false, false, 0},
    {"CtrlRight", Qt::Key_Right, 2, en, Start::Week, at(4, 13), nullptr, 0, nullptr, false, false, 0},
    {"CtrlUpToToday", Qt::Key_Up, 2, en, Start::Week, at(4, 1), nullptr, 0, nullptr, false, false, 0},
    {"CtrlHToToday", Qt::Key_H, 2, en, Start::Week, at(4, 1), nullptr, 0, nullptr, false, false, 0},
    {"HAloneOnlyRefreshes", Qt::Key_H, 0, en, Start::Week, 0, nullptr, 0, nullptr, false, false, 0},
    {"CtrlDownToToday", Qt::Key_Down, 2, en, Start::Week, at(4, 1), nullptr, 0, nullptr, false, false, 0},
    {"UpAtMinScrollsNothing", Qt::Key_Up, 0, en, Start::Week, 0, nullptr, 0, nullptr, false, false, 0},
    {"DownScrollsALine", Qt::Key_Down, 0, en, Start::Scrollable, 0, nullptr, 0, nullptr, false, false, 2},
    {"PageDownScrollsAPage", Qt::Key_PageDown, 0, en, Start::Scrollable, 0, nullptr, 0, nullptr, false, false, 2},
    {"CtrlPageDownOnTheLastGroup", Qt::Key_PageDown, 2, en, Start::LastGroup, 0, "Sales", 0, nullptr, false, false, 0},
    {"CtrlPageUpOnTheFirstGroup", Qt::Key_PageUp, 2, en, Start::Week, 0, "Workshop", 0, nullptr, false, false, 0},
    {"CtrlShiftPageUpToo", Qt::Key_PageUp, 3, en, Start::Week, 0, "Workshop", 0, nullptr, false, false, 0},
    {"CtrlPPrints", Qt::Key_P, 2, en, Start::Week, 0, nullptr, 0, graphic, false, false, 0},
    {"CtrlShiftPPrints", Qt::Key_P, 3, en, Start::Week, 0, nullptr, 0, graphic, false, false, 0},
    {"PAloneOnlyRefreshes", Qt::Key_P, 0, en, Start::Week, 0, nullptr, 0, nullptr, false, false, 0},
    {"CtrlNAddsAName", Qt::Key_N, 2, en, Start::Week, 0, nullptr, 0, "PelmoraDlg.EditNames", false, false, 0},
    {"CtrlCSwitchesThePicker", Qt::Key_C, 2, en, Start::Week, 0, nullptr, 0, nullptr, true, false, 0},
    {"CtrlTSwitchesTheTexts", Qt::Key_T, 2, en, Start::Week, 0, nullptr, 0, nullptr, false, true, 0},
    {"DanishCtrlKSwitchesThePicker", Qt::Key_K, 2, da, Start::Week, 0, nullptr, 0, nullptr, true, false, 0},
    {"DanishCtrlCDoesNothing", Qt::Key_C, 2, da, Start::Week, 0, nullptr, 0, nullptr, false, false, -1},
    {"DanishCtrlTAddsAName", Qt::Key_T, 2, da, Start::Week, 0, nullptr, 0, "PelmoraDlg.EditNames", false, false, 0},
    {"GermanCtrlDPrints", Qt::Key_D, 2, de, Start::Week, 0, nullptr, 0, graphic, false, false, 0},
    {"AltXZoomsOut", Qt::Key_X, 4, en, Start::Week, at(4, 6), nullptr, 4, nullptr, false, false, 0},
    {"AltZZoomsIn", Qt::Key_Z, 4, en, Start::Week, 0, nullptr, 2, nullptr, false, false, 0},
    {"AltXOnTheLastScale", Qt::Key_X, 4, en, Start::LastScale, 0, nullptr, 0, nullptr, false, false, 0},
    {"AltZOnTheFirstScale", Qt::Key_Z, 4, en, Start::FirstScale, 0, nullptr, 0, nullptr, false, false, 0},
    {"CtrlTabWithTheWindowAlone", Qt::Key_Tab, 2, en, Start::Week, 0, nullptr, 0, nullptr, false, false, 0},
    {"F5Refreshes", Qt::Key_F5, 0, en, Start::Week, 0, nullptr, 0, nullptr, false, false, 0},
    {"AKeyOutsideTheTable", Qt::Key_Q, 2, en, Start::Week, 0, nullptr, 0, nullptr, false, false, -1},
};

} // namespace

// Wednesday 8 April goes back to Monday the 6th or on to Monday the 13th with Ctrl, but by one day
// without. Alt+X goes from scale 3 to 4 and moves the start to the Monday, while Alt+Z goes to 2
// and keeps it. At scales 1 and 6, or on the first or last group, nothing moves but the tail still
// runs. So it does for H or P without Ctrl; only a key outside the table gives -1.
INSTANTIATE_TEST_SUITE_P(Table, Keys, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, CtrlTabWithTheMainWindowAloneKeepsItActive)
{
    frmMain& w = load();
    // The case depends on this: with another form in the list, Ctrl+Tab would have somewhere else
    // to go.
    ASSERT_EQ(forms::Forms(), QList<QWidget*>{&w});
    w.txtKeySink->setFocus();
    QTest::keyClick(w.txtKeySink, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::activeWindow(), &w);
}

TEST_F(MenuTest, ACancelledFindChangesNeitherGroupNorStart)
{
    frmMain& w = load();
    const double start = w.mViews->Start();
    // The command is cancelled although the answer below fills in a group and a start, so the test
    // shows that these operands are not taken over.
    script().cancel = true;
    script().answer = [&](MenuCommand& cmd) {
        cmd.setOperand(QStringLiteral("GroupID"), com::Variant(key[QStringLiteral("Workshop")]));
        cmd.setOperand(QStringLiteral("DtgStart"), com::Variant(com::OleDate{at(5, 1)}));
    };
    forms::ScriptedModal modal;
    modal.answer([](QDialog&) {});
    w.txtKeySink->setFocus();
    QTest::keyClick(w.txtKeySink, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(script().heard.size(), 1u);
    EXPECT_EQ(lastHeard().progId, QStringLiteral("PelmoraRpt.RepDefault"));
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Sales")]);
    EXPECT_EQ(w.mViews->Start(), start);
    EXPECT_EQ(w.PendingLevel, 0) << "the tail still runs";
}

TEST_F(MenuTest, AFindThatAnswersMovesTheWindowThroughTheTail)
{
    frmMain& w = load();
    script().answer = [&](MenuCommand& cmd) {
        cmd.setOperand(QStringLiteral("GroupID"), com::Variant(key[QStringLiteral("Workshop")]));
        cmd.setOperand(QStringLiteral("NameID"), com::Variant(key[QStringLiteral("Van 2")]));
        // 14 April at 7 o'clock; the window has to start at that hour, not at the beginning of the
        // day.
        cmd.setOperand(QStringLiteral("DtgStart"), com::Variant(com::OleDate{at(4, 14, 7)}));
    };
    w.txtKeySink->setFocus();
    QTest::keyClick(w.txtKeySink, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Workshop")]);
    EXPECT_EQ(w.SelectedNameID, key[QStringLiteral("Van 2")]);
    EXPECT_NEAR(w.mViews->Start(), at(4, 14, 7), 1e-9);
    EXPECT_TRUE(w.timRefresh->isActive());
    // Called directly instead of waiting for the timer; the tail has only armed it, and the
    // caption below is read after the refresh.
    w.timRefresh_Timer();
    EXPECT_EQ(w.vnlMain->Caption(com::Variant(int32_t(5))), QStringLiteral("Van 2"));
}

TEST_F(MenuTest, AFailingCommandShowsItsErrorAndSkipsTheTail)
{
    // Points the EditNames command at a class that cannot be created, so Ctrl+N fails while
    // opening its command.
    registry::SettingsStore::machine().setString(datatest::kMachineKey + QStringLiteral("\\Plugins"),
                                                 QStringLiteral("EditNames"), QStringLiteral("Nothing.There"));
    frmMain& w = load();
    w.PendingLevel = 5;
    w.txtKeySink->setFocus();
    QTest::keyClick(w.txtKeySink, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().number(), com::vbeCantCreate);
    EXPECT_FALSE(w.timRefresh->isActive());
    // The error leaves the key handler before the tail, so the marker set above is still there.
    EXPECT_EQ(w.PendingLevel, 5);
}

// A page down from 32760 by 10 asks for 32770, beyond the 16-bit limit of 32767. The maximum
// itself still fits, so it is the sum that overflows, and the error comes before the bar is given
// a new value.
TEST_F(MenuTest, AScrollValueBeyond16BitsShowsAnOverflowAndSkipsTheTail)
{
    frmMain& w = load();
    w.scrMain->setMaximum(32767);
    w.scrMain->setPageStep(10);
    w.scrMain->setValue(32760);
    w.PendingLevel = 5;
    w.txtKeySink->setFocus();
    QTest::keyClick(w.txtKeySink, Qt::Key_PageDown);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().number(), com::vbeOverflow);
    EXPECT_EQ(w.scrMain->value(), 32760);
    EXPECT_FALSE(w.timRefresh->isActive());
}
