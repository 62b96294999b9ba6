// The main window's menus, tab strip, tool frame and tray icon on the seeded Easter week.
#include "shell/tests/mainwindow/mainmenustest.h"

#include "shell/startup/frmSetup.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QFrame>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <utility>

using namespace mainmenustest;

// ---- tab strip -----------------------------------------------------------------------------------

TEST_F(MenuTest, AClickOnATabPopsItsMenuAfterTheClickAndSelectsTheHiddenTabAgain)
{
    frmMain& w = load();
    // The Easter week on the week scale.
    w.mViews->View(3);
    w.mViews->Start(at(3, 30));
    w.RefreshWindow(0, 0);
    // Index 0 is the hidden tab the strip rests on, so a tab with a menu must have an index of 1
    // or more.
    const int view = tabOf(w, QStringLiteral("VIEW"));
    ASSERT_GE(view, 1);
    EXPECT_EQ(w.tabMenu->tabText(view), QStringLiteral("&View"));
    onPopup = [&](QMenu& menu, const QPoint& at) {
        // While the menu is open its tab is the selected one.
        EXPECT_EQ(w.tabMenu->currentIndex(), view);
        savePopup(w, menu, at, QStringLiteral("frmMain-mnuView"));
    };
    // The second round proves that the strip really went back to the hidden tab: the same click
    // must work again from the same resting state.
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        // The expected place of the menu, the tab's lower left corner on the screen, is taken
        // before the click, while the strip is at rest.
        const QPoint corner = w.tabMenu->mapToGlobal(w.tabMenu->tabRect(view).bottomLeft());
        QTest::mouseClick(w.tabMenu, Qt::LeftButton, {}, w.tabMenu->tabRect(view).center());
        // The click only marks the menu as pending: TabMenuTag holds MENU and no menu has opened
        // yet. It opens from the event loop, which is why processEvents has to run before the
        // popup can be checked.
        EXPECT_EQ(popups.size(), static_cast<size_t>(click)) << "the menu waits for the click to end";
        EXPECT_EQ(w.TabMenuTag, QStringLiteral("MENU"));
        QCoreApplication::processEvents();
        ASSERT_EQ(popups.size(), static_cast<size_t>(click + 1));
        EXPECT_EQ(popups.back().menu, QStringLiteral("mnuView"));
        EXPECT_EQ(popups.back().at, corner);
        // Once the menu has closed, everything is back at rest: hidden tab current, tag empty and
        // the focus on the key sink, so that the keyboard works on the window again.
        EXPECT_EQ(w.tabMenu->currentIndex(), 0);
        EXPECT_TRUE(w.TabMenuTag.isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), w.txtKeySink);
    }
    EXPECT_TRUE(shown.empty());
}

// A window may come up with a visible tab current (the window system chose it); a click on that
// tab changes nothing in the strip, yet opens its menu.
TEST_F(MenuTest, AClickOnTheCurrentTabOpensItsMenu)
{
    frmMain& w = load();
    const int groups = tabOf(w, QStringLiteral("GRPS"));
    {
        // With the strip's signals blocked the tab becomes current without its menu opening. The
        // block ends before the click, which must find the signals working.
        const QSignalBlocker quiet(w.tabMenu);
        w.tabMenu->setCurrentIndex(groups);
    }
    onPopup = [](QMenu&, const QPoint&) {};
    QTest::mouseClick(w.tabMenu, Qt::LeftButton, {}, w.tabMenu->tabRect(groups).center());
    QCoreApplication::processEvents();
    // The current index does not change on this click, so the menu cannot depend on the strip's
    // change signal alone. Exactly one popup also shows that the click is not handled twice.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups.back().menu, QStringLiteral("mnuGroupS"));
    EXPECT_EQ(w.tabMenu->currentIndex(), 0);
}

// Two clicks close together reach the strip as a press and a double click; each opens the menu,
// whether the tab is the hidden one's neighbour or already current.
TEST_F(MenuTest, ASecondClickSoonAfterTheFirstOpensTheMenuToo)
{
    frmMain& w = load();
    const int groups = tabOf(w, QStringLiteral("GRPS"));
    onPopup = [](QMenu&, const QPoint&) {};
    const QPoint at = w.tabMenu->tabRect(groups).center();
    // The first round starts from the hidden tab, the second from the clicked tab already being
    // current, so both the changing and the unchanging path see a double click.
    for (const bool current : {false, true}) {
        SCOPED_TRACE(current);
        popups.clear();
        if (current) {
            const QSignalBlocker quiet(w.tabMenu);
            w.tabMenu->setCurrentIndex(groups);
        }
        // The double click is sent by hand as a single event, followed by its release. It takes
        // the place of the second press, so a strip that listens to presses alone would miss it.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(w.tabMenu->mapToGlobal(at)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.tabMenu, &dbl);
        QTest::mouseRelease(w.tabMenu, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups.back().menu, QStringLiteral("mnuGroupS"));
        EXPECT_EQ(w.tabMenu->currentIndex(), 0);
    }
}

// A click on a tab while the previous menu's command still runs (its dialog has just closed, the
// strip not yet back on the hidden tab) opens that tab's menu all the same.
TEST_F(MenuTest, AClickWhileTheLastMenusCommandEndsOpensTheMenu)
{
    frmMain& w = load();
    const int groups = tabOf(w, QStringLiteral("GRPS"));
    bool clicked = false;
    onPopup = [&](QMenu&, const QPoint&) {
        // The exchange returns the old value, so only the first popup clicks again; without it
        // each menu would open the next one without end.
        if (!std::exchange(clicked, true))
            QTest::mouseClick(w.tabMenu, Qt::LeftButton, {}, w.tabMenu->tabRect(groups).center());
    };
    QTest::mouseClick(w.tabMenu, Qt::LeftButton, {}, w.tabMenu->tabRect(groups).center());
    // The inner click arrives while the first menu is being handled and defers its own menu in
    // turn. The second pass gives that menu its chance to open.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].menu, QStringLiteral("mnuGroupS"));
    EXPECT_EQ(popups[1].menu, QStringLiteral("mnuGroupS"));
    EXPECT_EQ(w.tabMenu->currentIndex(), 0);
    // The end of the first menu must not wipe out the second one's pending mark, and after both
    // the strip has to be at rest with an empty tag.
    EXPECT_TRUE(w.TabMenuTag.isEmpty());
}

TEST_F(MenuTest, EveryTabPopsItsMenuPreparedAndPictured)
{
    // The extension has to be registered before the window loads, as its entry is expected in the
    // tools menu below.
    registry::SettingsStore::machine().setString(PelmoraShell::kExtensionsKey, QStringLiteral("Shifts"), kExtension);
    frmMain& w = load();
    // The unread message is what makes the message button appear; the window learns of it through
    // the refresh that follows.
    write([&] {
        root->CreateMessages()->AddNew(key[QStringLiteral("Anna Berg")], 0, QStringLiteral("Call back Nordlys"),
                                       QStringLiteral("+45 7012 3456"), QStringLiteral("Jens"), 1);
    });
    w.RefreshWindow(0, 0);
    const std::pair<const char*, const char*> tabs[] = {
        {"GRPS", "mnuGroupS"}, {"NAMES", "mnuNames"}, {"TYPES", "mnuTypes"}, {"TOOL", "mnuTools"}};
    onPopup = [&](QMenu& menu, const QPoint& at) { savePopup(w, menu, at, QStringLiteral("frmMain-") + menu.objectName()); };
    // Here key is the tab's key and hides the fixture's table of IDs inside the loop.
    for (const auto& [key, menu] : tabs) {
        // Setting the index without a mouse click opens the menu as well, so the strip's change of
        // tab is a trigger of its own, next to the click.
        w.tabMenu->setCurrentIndex(tabOf(w, QString::fromLatin1(key)));
        QCoreApplication::processEvents();
        ASSERT_FALSE(popups.empty());
        EXPECT_EQ(popups.back().menu, QString::fromLatin1(menu));
    }
    // The lists are compared after the popups, because preparing a menu fills in its changing
    // part: the groups of the database come after the separator, numbered from 0.
    EXPECT_EQ(visibleTexts(*w.mnuGroupS),
              (QStringList{QStringLiteral("Add ..."), QStringLiteral("Edit..."), QStringLiteral("Delete..."),
                           QStringLiteral("Arrange..."), QStringLiteral("-"), QStringLiteral("&0. Sales"),
                           QStringLiteral("&1. Workshop")}));
    EXPECT_EQ(visibleTexts(*w.mnuTypes),
              (QStringList{QStringLiteral("Add"), QStringLiteral("Edit"), QStringLiteral("Delete"), QStringLiteral("Arrange")}));
    EXPECT_EQ(visibleTexts(*w.mnuTools),
              (QStringList{QStringLiteral("&Search"), QStringLiteral("&Print..."), QStringLiteral("Op&tions"),
                           QStringLiteral("-"), QStringLiteral("Shift plan")}));
    // The tray menu belongs to no tab and is not popped here; its entries must be in place after
    // loading.
    EXPECT_EQ(visibleTexts(*w.mnuTray),
              (QStringList{QStringLiteral("&End"), QStringLiteral("-"), QStringLiteral("&Restore"),
                           QStringLiteral("Mi&nimize"), QStringLiteral("Ma&ximize")}));
    // The tool frame with its message button (an unread message) and the date picker; the five
    // move buttons and the message button show their pictures under the program's resources.
    EXPECT_TRUE(w.cmdMessages->isVisibleTo(&w));
    for (QToolButton* b : w.cmdMove)
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    EXPECT_FALSE(w.cmdMessages->icon().isNull());
    shelltest::SaveScreen(*w.fraTools, QStringLiteral("frmMain-fraTools"));
    EXPECT_TRUE(shown.empty());
}

// ---- the factory's entries -------------------------------------------------------------------------

struct EntryCase {
    const char* entry;
    const char* progId;
    int32_t operation;
    const char* item; // the operand of the selected item, or none
};

// MenuTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base. The pair holds the entry and whether the dialog
// answers true.
class FactoryEntries : public MenuTest, public ::testing::WithParamInterface<std::tuple<EntryCase, bool>> {};

TEST_P(FactoryEntries, BuildTheCommandAndRefreshOnlyWhenTheDialogAnswersTrue)
{
    const auto& [c, accept] = GetParam();
    frmMain& w = load();
    // A name and a type are both selected for every entry, so an entry that hands over an operand
    // it should not have shows up in the checks below.
    w.SelectedNameID = key[QStringLiteral("Dina Falk")];
    w.SelectedTypeID = key[QStringLiteral("Travel")];
    // The entry is looked up by its object name; a renamed action gives null and ends the test at
    // the ASSERT.
    auto* entry = w.findChild<QAction*>(QString::fromLatin1(c.entry));
    ASSERT_TRUE(entry);
    // A cancelled run takes two steps: the scripted command is told to cancel, and a modal answer
    // that does nothing is lined up.
    script().cancel = !accept;
    forms::ScriptedModal modal;
    if (!accept)
        modal.answer([](QDialog&) {});
    // The query count is compared as a difference, since loading the window has already run
    // queries of its own.
    const int before = queries.count;
    entry->trigger();
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    ASSERT_EQ(script().heard.size(), 1u);
    const Heard& h = lastHeard();
    EXPECT_EQ(h.progId, QString::fromLatin1(c.progId));
    EXPECT_EQ(h.operation, c.operation);
    EXPECT_EQ(h.operand(QStringLiteral("Root")).object<PelmoraData::Root>(), root);
    // A new group has no existing one to act on, so GroupID is left unchecked for EditGroups with
    // operation 1. All other entries must name the current group, Sales.
    if (QString::fromLatin1(c.progId) != QStringLiteral("PelmoraDlg.EditGroups") || c.operation != 1) {
        EXPECT_EQ(com::CLng(h.operand(QStringLiteral("GroupID"))), key[QStringLiteral("Sales")]);
    }
    const QString item = QString::fromLatin1(c.item);
    if (item == QStringLiteral("NameID"))
        EXPECT_EQ(com::CLng(h.operand(item)), key[QStringLiteral("Dina Falk")]);
    else if (item == QStringLiteral("TypeID"))
        EXPECT_EQ(com::CLng(h.operand(item)), key[QStringLiteral("Travel")]);
    else
        EXPECT_TRUE(h.operand(QStringLiteral("NameID")).isEmpty() && h.operand(QStringLiteral("TypeID")).isEmpty());
    // One query is one refresh of the window. A dialog that was cancelled changed nothing, so it
    // must not cost a query.
    EXPECT_EQ(queries.count - before, accept ? 1 : 0);
}

// Twelve entries, each run with both answers, give 24 tests. The last column names the operand
// that carries the selected item; an empty text demands that both NameID and TypeID are absent.
const EntryCase kEntries[] = {
    {"mnuGroupsInsert", "PelmoraDlg.EditGroups", 1, ""},     {"mnuGroupsEdit", "PelmoraDlg.EditGroups", 3, ""},
    {"mnuGroupsDelete", "PelmoraDlg.EditGroups", 2, ""},     {"mnuGroupsArrange", "PelmoraDlg.ArrangeGroups", 3, ""},
    {"mnuNamesInsert", "PelmoraDlg.EditNames", 1, ""},       {"mnuNamesEdit", "PelmoraDlg.EditNames", 3, "NameID"},
    {"mnuNamesDelete", "PelmoraDlg.EditNames", 2, "NameID"}, {"mnuNamesArrange", "PelmoraDlg.ArrangeNames", 3, ""},
    {"mnuTypesInsert", "PelmoraDlg.EditTypes", 1, ""},       {"mnuTypesEdit", "PelmoraDlg.EditTypes", 3, "TypeID"},
    {"mnuTypesDelete", "PelmoraDlg.EditTypes", 2, "TypeID"}, {"mnuTypesArrange", "PelmoraDlg.ArrangeTypes", 3, ""},
};

INSTANTIATE_TEST_SUITE_P(Menus, FactoryEntries, ::testing::Combine(::testing::ValuesIn(kEntries), ::testing::Bool()),
                         [](const auto& info) {
                             // Builds names such as mnuNamesEdit_Done and mnuNamesEdit_Cancelled;
                             // they must be unique within the suite and hold only letters, digits
                             // and underscores.
                             return std::string(std::get<0>(info.param).entry) +
                                    (std::get<1>(info.param) ? "_Done" : "_Cancelled");
                         });

TEST_F(MenuTest, AGroupEntryShowsItsGroup)
{
    frmMain& w = load();
    // GroupsPopup fills mnuGroupItem from the groups, so it comes before the entry is used. Item 1
    // is the second group, as the items count from 0.
    w.GroupsPopup();
    w.mnuGroupItem[1]->trigger();
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Workshop")]);
    EXPECT_EQ(w.vnlMain->Caption(com::Variant(int32_t(1))), QStringLiteral("Carl Eng"));
    // The leading line feed is part of the caption: the name is narrow enough to go on the label's
    // second line.
    EXPECT_EQ(w.lblGroup->text(), QStringLiteral("\nWorkshop"));
}

// ---- view menu ---------------------------------------------------------------------------------

struct ZoomCase {
    int32_t view;
    int32_t index;
    int32_t after;
};

class Zoom : public MenuTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(Zoom, StaysWithinTheScalesAndAlwaysRefreshes)
{
    const ZoomCase c = GetParam();
    frmMain& w = load();
    w.mViews->View(c.view);
    const int before = queries.count;
    w.mnuScaleZoom[static_cast<size_t>(c.index)]->trigger();
    EXPECT_EQ(w.mViews->View(), c.after);
    // The refresh is expected at the ends too, where the scale did not change.
    EXPECT_EQ(queries.count - before, 1);
}

INSTANTIATE_TEST_SUITE_P(Menus, Zoom,
                         ::testing::Values(ZoomCase{6, 1, 6}, ZoomCase{1, 0, 1}, ZoomCase{3, 1, 4}, ZoomCase{3, 0, 2}));

TEST_F(MenuTest, TheViewMenuListsTheScalesAndMarksTheWindowsState)
{
    frmMain& w = load();
    w.mViews->View(3);
    // The marks are set when the menu is prepared, so ViewPopup has to run before they are read,
    // here and after each group of changes below.
    w.ViewPopup();
    ASSERT_EQ(w.mnuScale0.size(), 6u);
    QStringList names;
    for (const QAction* a : w.mnuScale0) {
        EXPECT_TRUE(a->isVisible());
        names << a->text();
    }
    // The scales count from 1 and the actions from 0, so scale 3 is mnuScale0[2].
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(names[i - 1], w.mViews->Item(i)->Name());
    EXPECT_TRUE(w.mnuScale0[2]->isChecked());
    // Checking the count as well catches a second mark left on another scale.
    EXPECT_EQ(std::count_if(w.mnuScale0.begin(), w.mnuScale0.end(), [](QAction* a) { return a->isChecked(); }), 1);
    // The scales, a separator and the two zoom entries, in that order.
    EXPECT_EQ(visibleTexts(*w.mnuScale).mid(6), (QStringList{QStringLiteral("-"), QStringLiteral("Zoom &in"),
                                                              QStringLiteral("Zoom o&ut")}));

    w.mnuScale0[4]->trigger();
    EXPECT_EQ(w.mViews->View(), 5);
    w.ViewPopup();
    EXPECT_TRUE(w.mnuScale0[4]->isChecked());
    EXPECT_FALSE(w.mnuScale0[2]->isChecked());

    // Each option and its mark.
    EXPECT_TRUE(w.mnuShowTypes->isChecked());
    w.mnuShowTypes->trigger();
    EXPECT_FALSE(w.ShowTypeLegend);
    // isHidden tells whether the part itself was hidden, which does not depend on the window
    // around it being on the screen.
    EXPECT_TRUE(w.llbTypes->isHidden());
    w.mnuShowCaption->trigger();
    EXPECT_FALSE(w.vnwMain->ShowCaption());
    w.mnuDate->trigger();
    EXPECT_FALSE(w.ShowDatePicker);
    EXPECT_TRUE(w.dtpMove->isHidden());
    // The alarm option only concerns what happens when messages arrive, so switching it must not
    // query the database again.
    const int queriesBefore = queries.count;
    w.mnuAlarmMessage->trigger();
    EXPECT_TRUE(w.PopupOnMessages);
    EXPECT_EQ(queries.count, queriesBefore);
    w.mnuTextSize[3]->trigger();
    EXPECT_EQ(w.TextSizeIndex, 3);
    w.ViewPopup();
    EXPECT_FALSE(w.mnuShowTypes->isChecked());
    EXPECT_FALSE(w.mnuShowCaption->isChecked());
    EXPECT_FALSE(w.mnuDate->isChecked());
    EXPECT_TRUE(w.mnuAlarmMessage->isChecked());
    EXPECT_FALSE(w.mnuTextSize[1]->isChecked());
    EXPECT_FALSE(w.mnuTextSize[2]->isChecked());
    EXPECT_TRUE(w.mnuTextSize[3]->isChecked());
    // The large text size reached the layout.
    EXPECT_NEAR(w.font().pointSizeF(), 8 * 1.4, 0.01);

    // And back.
    w.mnuShowTypes->trigger();
    // Each of these entries is a toggle: a second trigger must restore the state on the window,
    // not just the mark in the menu.
    w.mnuShowCaption->trigger();
    w.mnuDate->trigger();
    EXPECT_TRUE(w.ShowTypeLegend);
    EXPECT_TRUE(w.vnwMain->ShowCaption());
    EXPECT_TRUE(w.ShowDatePicker);
    EXPECT_FALSE(w.dtpMove->isHidden());
    EXPECT_TRUE(shown.empty());
}

TEST_F(MenuTest, TheBlockTextsShortcutWorksAcrossTheWindow)
{
    frmMain& w = load();
    w.txtKeySink->setFocus();
    ASSERT_TRUE(w.vnwMain->ShowCaption());
    // The key goes to the key sink, where the focus normally rests, and not to the menu. The
    // shortcut must therefore hold for the whole window while the menu is closed.
    QTest::keyClick(w.txtKeySink, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(w.vnwMain->ShowCaption());
    // The mark is right at once, without a ViewPopup call in between.
    EXPECT_FALSE(w.mnuShowCaption->isChecked());
}

// ---- tools menu ---------------------------------------------------------------------------------

TEST_F(MenuTest, ASearchAnsweringAnotherGroupsActivitySwitchesGroupNameAndStart)
{
    frmMain& w = load();
    w.SelectedNameID = key[QStringLiteral("Anna Berg")];
    const int32_t workshop = key[QStringLiteral("Workshop")];
    const int32_t frida = key[QStringLiteral("Frida Holm")];
    // The scripted answer writes its result into the command's own operands, which is how the
    // search returns what was found. Group, name and start all differ from the window's state, so
    // each one must be taken over.
    script().answer = [&](MenuCommand& cmd) {
        cmd.setOperand(QStringLiteral("GroupID"), com::Variant(workshop));
        cmd.setOperand(QStringLiteral("NameID"), com::Variant(frida));
        cmd.setOperand(QStringLiteral("DtgStart"), com::Variant(com::OleDate{at(4, 21, 9)}));
    };
    w.mnuFind->trigger();
    ASSERT_EQ(script().heard.size(), 1u);
    EXPECT_EQ(lastHeard().progId, QStringLiteral("PelmoraRpt.RepDefault"));
    // The record keeps the operands as they were handed over, so it still shows Anna Berg and
    // Sales although the answer has since replaced them.
    EXPECT_EQ(com::CLng(lastHeard().operand(QStringLiteral("NameID"))), key[QStringLiteral("Anna Berg")]);
    EXPECT_EQ(com::CLng(lastHeard().operand(QStringLiteral("GroupID"))), key[QStringLiteral("Sales")]);
    EXPECT_EQ(w.CurrentGroupID, workshop);
    EXPECT_EQ(w.lblGroup->text(), QStringLiteral("\nWorkshop"));
    EXPECT_EQ(w.SelectedNameID, frida);
    // The 10-hour scale starts at the hour after a multiple of three.
    EXPECT_NEAR(w.mViews->Start(), at(4, 21, 10), 1e-9);
    EXPECT_EQ(w.vnlMain->Caption(com::Variant(int32_t(3))), QStringLiteral("Frida Holm"));
    EXPECT_TRUE(shown.empty());
}

TEST_F(MenuTest, ACancelledSearchChangesNothing)
{
    frmMain& w = load();
    const double start = w.mViews->Start();
    script().cancel = true;
    // The command is given new operands although it is cancelled. The window must go by the
    // dialog's answer and leave them unread.
    script().answer = [&](MenuCommand& cmd) {
        cmd.setOperand(QStringLiteral("GroupID"), com::Variant(key[QStringLiteral("Workshop")]));
        cmd.setOperand(QStringLiteral("DtgStart"), com::Variant(com::OleDate{at(5, 1)}));
    };
    forms::ScriptedModal modal;
    modal.answer([](QDialog&) {});
    const int before = queries.count;
    w.mnuFind->trigger();
    EXPECT_EQ(script().heard.size(), 1u);
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Sales")]);
    // The start is compared exactly: a window set again to a rounded start would be a change too.
    EXPECT_EQ(w.mViews->Start(), start);
    EXPECT_EQ(queries.count, before);
}

TEST_F(MenuTest, PrintHandsTheTimeWindowsGroupAndName)
{
    frmMain& w = load();
    w.SelectedNameID = key[QStringLiteral("Bo Dahl")];
    w.mnuPrint->trigger();
    ASSERT_EQ(script().heard.size(), 1u);
    const Heard& h = lastHeard();
    EXPECT_EQ(h.progId, QStringLiteral("PelmoraRpt.RepGraphic"));
    // The report gets the window's own Viewports object and not a copy, so it prints the scale and
    // start that are on the screen.
    EXPECT_EQ(h.operand(QStringLiteral("Views")).object<VarnettaLib::Viewports>(), w.mViews);
    EXPECT_EQ(com::CLng(h.operand(QStringLiteral("GroupID"))), key[QStringLiteral("Sales")]);
    EXPECT_EQ(com::CLng(h.operand(QStringLiteral("NameID"))), key[QStringLiteral("Bo Dahl")]);
}

// One printer case. An empty device list alone does not disable the entry: with noDevice false a
// file can still be printed to.
struct PrinterCase {
    const char* name;
    int devices;
    bool noDevice;
    bool enabled;
};

class PrintEntry : public MenuTest, public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(PrintEntry, IsEnabledWhenAnyDeviceIsListed)
{
    const PrinterCase c = GetParam();
    std::vector<printer::DeviceInfo> devices;
    for (int i = 0; i < c.devices; ++i) {
        printer::DeviceInfo d;
        d.DeviceName = QStringLiteral("Office %1").arg(i + 1);
        devices.push_back(d);
    }
    printer::TestPrinterBackend backend(devices);
    backend.NoDevice = c.noDevice;
    // The scope puts the test backend in place before the window loads. It is declared after the
    // backend, so it ends first and never refers to a backend that is gone.
    printer::ScopedPrinterBackend scope(backend);
    frmMain& w = load();
    // The entry's state is worked out when the tools menu is prepared, so ToolsPopup must run
    // before the check.
    w.ToolsPopup();
    EXPECT_EQ(w.mnuPrint->isEnabled(), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Menus, PrintEntry,
                         ::testing::Values(PrinterCase{"ThreePrinters", 3, false, true},
                                           PrinterCase{"PdfFileOnly", 0, false, true},
                                           PrinterCase{"NoDeviceAtAll", 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- extensions ---------------------------------------------------------------------------------

class Extensions : public MenuTest {
protected:
    frmMain& loadWithExtension()
    {
        // The value must be stored before load, since the window has its extension entry as soon
        // as it is loaded. What is stored is the extension's program ID, which later turns up in
        // the command.
        registry::SettingsStore::machine().setString(PelmoraShell::kExtensionsKey, QStringLiteral("Shifts"), kExtension);
        frmMain& w = load();
        return w;
    }
};

TEST_F(Extensions, AMissingValueShowsTheCreationErrorAndChangesNothing)
{
    frmMain& w = loadWithExtension();
    ASSERT_EQ(w.mnuExtension.size(), 1u);
    EXPECT_EQ(w.mnuExtension[0]->text(), QStringLiteral("Shift plan"));
    // The entry stays in the menu after its value is gone. Triggering it has to look the value up
    // again, find nothing and report that the object cannot be created.
    registry::SettingsStore::machine().deleteValue(PelmoraShell::kExtensionsKey, QStringLiteral("Shifts"));
    const double start = w.mViews->Start();
    w.mnuExtension[0]->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().number(), com::vbeCantCreate);
    // No command may run after the failure, and so neither start nor group can have been touched.
    EXPECT_TRUE(script().heard.empty());
    EXPECT_EQ(w.mViews->Start(), start);
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Sales")]);
}

TEST_F(Extensions, AnAnswerWithAStartMovesTheWindowOneWithoutLeavesIt)
{
    frmMain& w = loadWithExtension();
    w.SelectedNameID = key[QStringLiteral("Carl Eng")];
    const double start = w.mViews->Start();
    script().answer = [&](MenuCommand& cmd) {
        // Erasing the operand is different from leaving it alone: the window handed its own start
        // over, and the answer comes back without one.
        cmd.operands.erase(QStringLiteral("DtgStart"));
        cmd.setOperand(QStringLiteral("NameID"), com::Variant(key[QStringLiteral("Dina Falk")]));
    };
    w.mnuExtension[0]->trigger();
    ASSERT_EQ(script().heard.size(), 1u);
    const Heard& h = lastHeard();
    EXPECT_EQ(h.progId, kExtension);
    EXPECT_EQ(h.operand(QStringLiteral("Root")).object<PelmoraData::Root>(), root);
    EXPECT_EQ(com::CLng(h.operand(QStringLiteral("GroupID"))), key[QStringLiteral("Sales")]);
    EXPECT_EQ(com::CLng(h.operand(QStringLiteral("NameID"))), key[QStringLiteral("Carl Eng")]);
    // The record shows the start as it was sent, before the answer erased it.
    EXPECT_DOUBLE_EQ(com::CDate(h.operand(QStringLiteral("DtgStart"))), start);
    EXPECT_EQ(w.mViews->Start(), start);
    // The answer's name is taken over even though there is no start, so the operands are handled
    // one by one.
    EXPECT_EQ(w.SelectedNameID, key[QStringLiteral("Dina Falk")]);

    script().answer = [&](MenuCommand& cmd) {
        cmd.setOperand(QStringLiteral("GroupID"), com::Variant(key[QStringLiteral("Workshop")]));
        cmd.setOperand(QStringLiteral("DtgStart"), com::Variant(com::OleDate{at(6, 10, 12)}));
    };
    w.mnuExtension[0]->trigger();
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Workshop")]);
    // The start follows the same rule as after a search: 12 is a multiple of three, so 12:00
    // becomes 13:00.
    EXPECT_NEAR(w.mViews->Start(), at(6, 10, 13), 1e-9);
    EXPECT_TRUE(shown.empty());
}

// ---- tray icon ----------------------------------------------------------------------------------

TEST_F(MenuTest, LeftClickAndHotKeyHideTheActiveWindowAndShowAnInactiveOrHiddenOne)
{
    frmMain& w = load();
    // Active: hidden into the tray.
    area->Click(TravinTray::WM_LBUTTONDOWN);
    EXPECT_FALSE(w.isVisible());
    // The sign of WindowStateMemory tells hidden from shown: below zero while the window is in the
    // tray, above zero when it is back.
    EXPECT_LT(w.WindowStateMemory, 0);
    // Hidden: shown again.
    area->Click(TravinTray::WM_LBUTTONDOWN);
    EXPECT_TRUE(w.isVisible());
    EXPECT_GT(w.WindowStateMemory, 0);
    // The hot key the same way.
    emit w.trayMain->HotkeyPressed();
    EXPECT_FALSE(w.isVisible());
    emit w.trayMain->HotkeyPressed();
    EXPECT_TRUE(w.isVisible());
    // Shown but not active: brought to the front, not hidden.
    active->set(nullptr);
    emit w.trayMain->HotkeyPressed();
    EXPECT_TRUE(w.isVisible());
    area->Click(TravinTray::WM_LBUTTONDOWN);
    EXPECT_TRUE(w.isVisible());
    // A right press does nothing, its release pops the tray menu.
    area->Click(TravinTray::WM_RBUTTONDOWN);
    // The menu waits for the release of the button, so the press alone must leave the list empty.
    EXPECT_TRUE(popups.empty());
    // The picture is taken with the menu at a fixed point over the window instead of at the place
    // handed in, which is therefore unused.
    onPopup = [&](QMenu& menu, const QPoint& at) { savePopup(w, menu, w.mapToGlobal(QPoint(1300, 700)), QStringLiteral("frmMain-mnuTray")); (void)at; };
    area->Click(TravinTray::WM_RBUTTONUP);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups.front().menu, QStringLiteral("mnuTray"));
    EXPECT_TRUE(shown.empty());
}

TEST_F(MenuTest, MinimiseHidesIntoTheTrayAndRestoreShows)
{
    frmMain& w = load();
    // Entry 1 minimises and entry 0 restores; here minimising means hiding the window while its
    // tray icon stays.
    w.mnuWindowState[1]->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_LT(w.WindowStateMemory, 0);
    // The deferred refresh after the state change enables the other states' entries.
    ASSERT_TRUE(w.timRefresh->isActive());
    // The timer's handler is called directly, so the test need not wait. The ASSERT before it
    // makes sure that the window had asked for this refresh itself.
    w.timRefresh_Timer();
    // The entry of the state the window is already in is disabled; after restoring, the two
    // entries swap.
    EXPECT_FALSE(w.mnuWindowState[1]->isEnabled());
    w.mnuWindowState[0]->trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.WindowState(), 0);
    w.timRefresh_Timer();
    EXPECT_FALSE(w.mnuWindowState[0]->isEnabled());
    EXPECT_TRUE(w.mnuWindowState[1]->isEnabled());
}

TEST_F(MenuTest, EndSavesTheSettingsAndStopsTheProgram)
{
    frmMain& w = load();
    // The scale is changed first, so that the value read back below must come from saving at the
    // end.
    w.mViews->View(5);
    w.mnuExit->trigger();
    EXPECT_EQ(appStops, 1);
    PelmoraShell::MainWindowSettings s;
    // A fresh settings object reads the store, which proves that the scale was written out and not
    // only kept by the window.
    s.Load();
    EXPECT_EQ(s.ViewScale, 5);
    // The icon has to be taken out of the tray before the program stops.
    EXPECT_FALSE(area->IsAdded());
}

// ---- tool frame ---------------------------------------------------------------------------------

struct MoveCase {
    int32_t index;
    double expected; // the week scale's start after the step from Wednesday 1 April
};

class MoveButtons : public MenuTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveButtons, StepTheWeekScaleAndHandTheFocusToTheKeySink)
{
    const MoveCase c = GetParam();
    frmMain& w = load();
    w.mViews->View(3);
    w.mViews->Start(at(4, 1));
    // The expected dates assume that the week scale may start on a Wednesday; if setting the start
    // moved it to another day, the test ends here.
    ASSERT_DOUBLE_EQ(w.mViews->Start(), at(4, 1));
    w.cmdMove[static_cast<size_t>(c.index)]->click();
    EXPECT_DOUBLE_EQ(w.mViews->Start(), c.expected);
    // The drag state and the date picker hold the start as well and must follow at once; otherwise
    // the next drag would begin from the old start.
    EXPECT_DOUBLE_EQ(w.DragState->Start, c.expected);
    EXPECT_EQ(w.dtpMove->dateTime(), common::toDateTime(c.expected));
    EXPECT_TRUE(w.timRefresh->isActive());
    // The view is refreshed after 250 ms and not at once, so that several quick clicks can share
    // one refresh.
    EXPECT_EQ(w.timRefresh->interval(), 250);
    EXPECT_EQ(w.PendingLevel, 0);
    EXPECT_EQ(QApplication::focusWidget(), w.txtKeySink);
}

INSTANTIATE_TEST_SUITE_P(Tools, MoveButtons,
                         ::testing::Values(MoveCase{0, at(3, 30)}, MoveCase{1, at(3, 31)}, MoveCase{2, at(4, 1)},
                                           MoveCase{3, at(4, 2)}, MoveCase{4, at(4, 6)}));

TEST_F(MenuTest, APickerChangeLandsOnTheScalesStart)
{
    frmMain& w = load();
    w.mViews->View(4);
    w.RefreshWindow(0, 0);
    // The refresh may leave the timer running. It is stopped here, so that finding it active later
    // proves that the picker's change started it.
    w.timRefresh->stop();
    w.dtpMove->setDateTime(common::toDateTime(at(4, 15, 14)));
    const double start = w.mViews->Start();
    // The scale chooses its own start, which need not be the picked time. What must hold is that
    // the picked moment lies inside the window: start <= time < start + interval.
    EXPECT_LE(start, at(4, 15, 14));
    EXPECT_GT(start + w.mViews->Interval(), at(4, 15, 14));
    EXPECT_TRUE(w.timRefresh->isActive());
    w.timRefresh_Timer();
    // The refresh writes the real start back into the picker. That sets the picker's value again,
    // and the window must not take it for a choice of the user and move once more.
    EXPECT_EQ(w.dtpMove->dateTime(), common::toDateTime(start));
    EXPECT_EQ(w.mViews->Start(), start) << "the window's own setting of the picker is no change";
}

// A date typed into the box: nothing moves while typing; Return or leaving the box moves the
// time window as the pop-up does; a text that is no date moves nothing and the box shows its
// date again.
struct TypedDateCase {
    const char* name;
    const char* text; // "" for the day in the locale's short form
    bool byReturn;    // else the focus leaves the box
    int day;          // of April, 0 when nothing moves
};

class TypedDate : public MenuTest, public ::testing::WithParamInterface<TypedDateCase> {};

TEST_P(TypedDate, MovesTheTimeWindowOnReturnOrWhenTheBoxIsLeft)
{
    const TypedDateCase c = GetParam();
    frmMain& w = load();
    w.mViews->View(3);
    w.mViews->Start(at(4, 1));
    w.RefreshWindow(0, 0);
    w.timRefresh->stop();
    const double before = w.mViews->Start();
    // This local hides the fixture's list of errors; it keeps the box's text, to which a failed
    // entry must return.
    const QString shown = w.dtpMove->lineEdit()->text();
    ASSERT_FALSE(shown.isEmpty());

    QLineEdit* box = w.dtpMove->lineEdit();
    // A real click gives the box the focus, which the case of leaving it depends on: without the
    // focus there would be nothing to leave.
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), box);
    // With all text selected, the first key replaces the old date instead of adding to it.
    box->selectAll();
    // An empty text in the case stands for 15 April, written as the machine's locale writes it, so
    // the test does not depend on one date order.
    const QString text = *c.text ? QString::fromLatin1(c.text)
                                 : QLocale().toString(common::toDateTime(at(4, 15)).date(), QLocale::ShortFormat);
    QTest::keyClicks(box, text);
    // Half a date may already read as a valid one, so the keys alone must not move the window.
    EXPECT_DOUBLE_EQ(w.mViews->Start(), before) << "moved while typing";
    if (c.byReturn)
        QTest::keyClick(box, Qt::Key_Return);
    else
        w.txtKeySink->setFocus(Qt::TabFocusReason);
    // The failing texts end here: the start is unchanged and the box shows its former text again
    // instead of the rejected one.
    if (c.day == 0) {
        EXPECT_DOUBLE_EQ(w.mViews->Start(), before);
        EXPECT_EQ(box->text(), shown);
        return;
    }
    // The week scale keeps the day as typed: 15 April is a Wednesday and is not moved to the
    // Monday of its week.
    EXPECT_DOUBLE_EQ(w.mViews->Start(), at(4, c.day));
    EXPECT_TRUE(w.timRefresh->isActive());
    w.timRefresh_Timer();
    EXPECT_EQ(w.dtpMove->dateTime(), common::toDateTime(at(4, c.day)));
}

INSTANTIATE_TEST_SUITE_P(Tools, TypedDate,
                         ::testing::Values(TypedDateCase{"ShortFormReturn", "", true, 15},
                                           TypedDateCase{"ShortFormLeaving", "", false, 15},
                                           TypedDateCase{"IsoReturn", "2026-04-20", true, 20},
                                           TypedDateCase{"NoDate", "hello", true, 0},
                                           TypedDateCase{"ImpossibleDay", "2026-04-31", false, 0}),
                         [](const ::testing::TestParamInfo<TypedDateCase>& info) { return info.param.name; });

TEST_F(MenuTest, TheDateBoxCalendarPicksADayAndStaysOnTheScreen)
{
    frmMain& w = load();
    w.mViews->View(3);
    w.mViews->Start(at(4, 1));
    w.RefreshWindow(0, 0);
    w.timRefresh->stop();
    w.dtpMove->showCalendar();
    QFrame* popup = w.dtpMove->popup();
    ASSERT_TRUE(popup->isVisible());
    // The available geometry leaves out areas such as the task bar, so the calendar has to keep
    // clear of those too.
    const QRect screen = w.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(popup->frameGeometry())) << "the calendar leaves the screen: " << popup->frameGeometry().x() << "," << popup->frameGeometry().y() << " " << popup->frameGeometry().width() << "x" << popup->frameGeometry().height() << " of " << screen.width() << "x" << screen.height();
    // The calendar opens on the window's current start, not on today or on an earlier choice.
    EXPECT_EQ(w.dtpMove->calendarWidget()->selectedDate(), common::toDateTime(at(4, 1)).date());
    shelltest::SaveScreen(*popup, QStringLiteral("frmMain-dtpMove-calendar"));
    // The calendar's signal is emitted in place of a mouse click on the day, which saves finding
    // the day's cell. Picking a day closes the popup and moves the window straight away.
    emit w.dtpMove->calendarWidget()->clicked(common::toDateTime(at(4, 8)).date());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_DOUBLE_EQ(w.mViews->Start(), at(4, 8));
}

TEST_F(MenuTest, TheMessageButtonOpensTheViewerOfTheUsersMessages)
{
    frmMain& w = load();
    w.cmdMessages->click();
    ASSERT_EQ(script().heard.size(), 1u);
    EXPECT_EQ(lastHeard().progId, QStringLiteral("PelmoraDlg.ShowMessage"));
    // The test selects no name itself; the ID handed over must be that of Anna Berg, the user of
    // the seeded week.
    EXPECT_EQ(com::CLng(lastHeard().operand(QStringLiteral("NameID"))), key[QStringLiteral("Anna Berg")]);
}

TEST_F(MenuTest, TheGroupsMenuDropsTrailingEntriesOfGroupsThatAreGone)
{
    frmMain& w = load();
    // The new IDs are kept in the order of adding, so that the two last groups can be removed by
    // index below.
    std::vector<int32_t> extra;
    write([&] {
        auto groups = root->CreateGroups();
        for (const char* name : {"Service", "Stock", "Support"})
            extra.push_back(groups->AddNew(QString::fromLatin1(name), 3));
    });
    w.GroupsPopup();
    // The two seeded groups and the three new ones make five entries.
    ASSERT_EQ(w.mnuGroupItem.size(), 5u);
    write([&] {
        auto groups = root->CreateGroups();
        groups->Remove(extra[1]);
        groups->Remove(extra[2]);
    });
    w.GroupsPopup();
    // The menu keeps its entries from one popup to the next, so it must shrink as well as grow.
    // Entries left over would point to groups that no longer exist.
    EXPECT_EQ(w.mnuGroupItem.size(), 3u);
    EXPECT_EQ(w.GroupMenuCount, 3);
    // The numbers count from 0 over all groups, so Service is the third entry with the number 2.
    EXPECT_EQ(w.mnuGroupItem[2]->text(), QStringLiteral("&2. Service"));
}

TEST_F(MenuTest, OptionsRunTheSetupWindowWithTheTrayIconPausedThenRefresh)
{
    frmMain& w = load();
    forms::ScriptedModal modal;
    // This starts as true, so the check below also fails if the setup window never opened and the
    // answer never ran.
    bool trayDuring = true;
    modal.answer([&](QDialog& d) {
        trayDuring = w.trayMain->Enabled();
        // The cast to a reference throws if the dialog is another one, and the click on cmdClose
        // ends the modal run.
        dynamic_cast<PelmoraShell::frmSetup&>(d).cmdClose->click();
    });
    const int before = queries.count;
    ASSERT_TRUE(w.mnuSetup->isEnabled());
    w.mnuSetup->trigger();
    EXPECT_EQ(modal.shown().size(), 1u);
    EXPECT_FALSE(trayDuring);
    // The tray icon has to be switched on again after the setup window has closed, or the window
    // could no longer be fetched from the tray.
    EXPECT_TRUE(w.trayMain->Enabled());
    EXPECT_EQ(queries.count - before, 1);
    EXPECT_TRUE(shown.empty());
}
