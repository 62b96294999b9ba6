// frmMain's menus, tab strip, tool frame, tray icon events, clock and keyboard.
//
// The tab strip opens its menus after its own click: the click queues the call of Form_DblClick,
// which pops the tab's menu as its builder prepares it and selects the hidden "NULL" tab again.
// Every entry, button and tray event runs inside Guarded; the key preview and the clock keep
// their own guard.
#include "shell/mainwindow/frmMain.h"

#include "common/oledatetime.h"
#include "data/Groups.h"
#include "data/Properties.h"
#include "data/Registry.h"
#include "data/Root.h"
#include "platform/com/classregistry.h"
#include "forms/formlist.h"
#include "printer/printer.h"
#include "shell/commands/clsCommands.h"
#include "shell/mainwindow/clsDragState.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/startup/login.h"
#include "shell/modPelmoraShell.h"
#include "shell/popupmenu.h"
#include "timegrid/host/inputmap.h"
#include "timegrid/labellistctl.h"
#include "timegrid/varnettactl.h"
#include "tray/systray.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <limits>
#include <optional>

namespace PelmoraShell {

// ---- pop-up menus ---------------------------------------------------------------------------

namespace {

// Holds the one replacement handler, empty until a ScopedPopupMenuHandler puts one in. A
// function-local static is made on first use, and the reference lets PopupMenu read it and the
// scope class replace it.
PopupMenuHandler& popupHandler()
{
    static PopupMenuHandler handler;
    return handler;
}

} // namespace

// A handler that is set takes the place of the pop-up altogether, so nothing appears on the
// screen. Without one, exec runs its own event loop and returns after the menu has closed: timers,
// queued calls and further clicks are handled in the meantime.
void PopupMenu(QMenu& Menu, const QPoint& Global)
{
    if (const PopupMenuHandler& handler = popupHandler()) {
        handler(Menu, Global);
        return;
    }
    Menu.exec(Global);
}

// The handler in force is moved into m_previous before the new one takes its place. Nested scopes
// must therefore end in the reverse order of their start, or an inner handler would be put back
// after its scope is over.
ScopedPopupMenuHandler::ScopedPopupMenuHandler(PopupMenuHandler handler) : m_previous(std::move(popupHandler()))
{
    popupHandler() = std::move(handler);
}

ScopedPopupMenuHandler::~ScopedPopupMenuHandler()
{
    popupHandler() = std::move(m_previous);
}

namespace {

// Windows key codes of the key table.
enum : int16_t {
    // The values are int16_t like the KeyCode argument of Form_KeyDown, which compares against
    // them directly.
    kKeyTab = 9,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyF5 = 116,
};

// The window's key preview: every key pressed inside the window reaches Form_KeyDown once, at
// the widget it is meant for, before that widget sees it; the key is never eaten.
class KeyPreview final : public QObject {
public:
    // A filter on the application sees the events of every widget, so no control has to pass its
    // keys on. The window is the parent and deletes the filter with itself.
    explicit KeyPreview(frmMain& window) : QObject(&window), m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->window() != &m_window)
            return false;
        // A key the receiver leaves goes on to its parents: only its first receiver counts.
        QWidget* first = QApplication::focusWidget();
        // With no focus widget, or one in another window, the window itself counts as the first
        // receiver, so a key sent straight to it is still previewed.
        if (!first || first->window() != &m_window)
            first = &m_window;
        if (w != first)
            return false;
        const auto* key = static_cast<QKeyEvent*>(e);
        VarnettaLib::host::KeyArgs args = VarnettaLib::host::keyArgs(*key);
        if (key->key() == Qt::Key_Backtab)
            args.KeyCode = kKeyTab; // Shift+Tab is Tab with Shift held
        // The focus moves to the key sink before Form_KeyDown runs. If the strip then leaves the
        // key to its parents, they are not the focus widget and the key is not handled a second
        // time.
        if (w == m_window.tabMenu)
            Guarded([this] { m_window.tabMenu_KeyDown(); });
        Guarded([&] { m_window.Form_KeyDown(args.KeyCode, args.Shift); });
        return false;
    }

private:
    frmMain& m_window;
};

// Every window the program opens while the main window is up comes to the front with the focus.
// A window manager that guards against windows stealing the focus may otherwise map it below the
// window the user last clicked (a window opened by a press is shown before its release reaches the
// manager). Tied to the main window as its transient, it is stacked above it whatever the manager
// decides about the focus; then it asks for the focus itself.
class FrontWindows final : public QObject {
public:
    explicit FrontWindows(frmMain& window) : QObject(&window), m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show || !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        // Child widgets, the main window itself and windows shown while the main window is hidden
        // are left alone.
        if (w == &m_window || !w->isWindow() || !m_window.isVisible())
            return false;
        const Qt::WindowType type = w->windowType();
        // Menus, tool tips and the like have other window types. Raising and activating them here
        // would take the focus away from the window they belong to.
        if (type != Qt::Window && type != Qt::Dialog)
            return false;
        // A transient parent that is already set stays, so a dialog opened from another dialog
        // keeps its own owner. Both native handles must exist for the tie to be made.
        if (QWindow* handle = w->windowHandle(); handle && !handle->transientParent() && m_window.windowHandle())
            handle->setTransientParent(m_window.windowHandle());
        // The zero timer waits until the show has been handled. With w as its context the call is
        // dropped if w is destroyed first, and the visibility test covers a window closed again in
        // between.
        QTimer::singleShot(0, w, [w] {
            if (!w->isVisible())
                return;
            w->raise();
            w->activateWindow();
        });
        return false;
    }

private:
    frmMain& m_window;
};

// The text of the string number an entry holds; anything else stays.
void numberedText(QAction* a)
{
    // An entry built with the text "111" gets AppText(111). Once it has a real text, the
    // conversion fails and a later call leaves it as it is.
    bool ok = false;
    const int32_t id = a->text().trimmed().toInt(&ok);
    if (!ok)
        return;
    try {
        a->setText(AppText(id));
    } catch (const com::ComError&) {
        // A text that cannot be had leaves the number.
    }
}

// Runs one step whose failure may be ignored. The rest of fn after the failing line is skipped, so
// steps that are to be independent of one another need a passOver each. Exceptions other than
// ComError go through.
template <class Fn>
void passOver(Fn&& fn)
{
    try {
        fn();
    } catch (const com::ComError&) {
    }
}

} // namespace

// ---- building -------------------------------------------------------------------------------

void frmMain::buildMenus()
{
    // The entry starts with its string number as its text and is noted in m_numberedEntries, where
    // localiseMenus finds it later. A null before appends the entry at the end of the menu; the
    // menu owns it.
    auto entry = [this](QMenu* menu, QAction* before, const char* name, int32_t text) {
        auto* a = new QAction(QString::number(text), menu);
        a->setObjectName(QString::fromLatin1(name));
        menu->insertAction(before, a);
        m_numberedEntries.push_back(a);
        return a;
    };
    auto separator = [](QMenu* menu, QAction* before) {
        auto* s = new QAction(menu);
        s->setSeparator(true);
        menu->insertAction(before, s);
    };
    // The menu's own handler; a failure is shown.
    auto on = [this](QAction* a, std::function<void()> body) {
        // Failures must not leave a slot and enter the toolkit's event handling, so the body runs
        // inside Guarded.
        connect(a, &QAction::triggered, this, [body = std::move(body)] { Guarded(body); });
    };
    // An entry with a check mark: the toolkit inverts the mark before it reports the click, the
    // handler inverts it itself.
    auto onChecked = [this](QAction* a, std::function<void()> body) {
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [a, body = std::move(body)] {
            // Traced for a marked entry: the toolkit clears the mark, this line sets it again, and
            // the handler clears it and acts on the cleared state. The handler can thus also be
            // called directly, without a click, and still toggles once.
            a->setChecked(!a->isChecked());
            Guarded(body);
        });
    };
    // The entries of the factory's commands.
    auto command = [this, &entry](QMenu* menu, QAction* before, const char* name, int32_t text,
                                  std::function<TravinLib::IAppCommandPtr()> make) {
        // make is called at the click, not while the menu is built. The command therefore gets the
        // group, name or type that is selected at that moment.
        QAction* a = entry(menu, before, name, text);
        connect(a, &QAction::triggered, this, [this, make = std::move(make)] {
            Guarded([&] { runCommand(make()); });
        });
        return a;
    };

    // Groups: the fixed entries, a separator, then the group entries the enumeration adds.
    QAction* firstStd = mnuGroupStd[0];
    // Each entry goes directly before the same anchor, so the order of these calls is the order in
    // the menu. The anchor mnuGroupStd[0] must already be in mnuGroupS.
    mnuGroupsInsert = command(mnuGroupS, firstStd, "mnuGroupsInsert", 111, [this] { return mCommands->InsertGroup(); });
    mnuGroupsEdit = command(mnuGroupS, firstStd, "mnuGroupsEdit", 112,
                            [this] { return mCommands->EditGroup(CurrentGroupID); });
    mnuGroupsDelete = command(mnuGroupS, firstStd, "mnuGroupsDelete", 113,
                              [this] { return mCommands->DeleteGroup(CurrentGroupID); });
    mnuGroupsArrange = command(mnuGroupS, firstStd, "mnuGroupsArrange", 114,
                               [this] { return mCommands->ArrangeGroups(CurrentGroupID); });
    separator(mnuGroupS, firstStd);
    // Group entries come and go with the enumeration, so one connection on the menu serves them
    // all and the index is looked up at the click. The fixed entries raise this signal too, but
    // are not found in mnuGroupItem and pass by.
    connect(mnuGroupS, &QMenu::triggered, this, [this](QAction* a) {
        const auto it = std::find(mnuGroupItem.begin(), mnuGroupItem.end(), a);
        if (it != mnuGroupItem.end()) {
            const auto index = static_cast<int32_t>(it - mnuGroupItem.begin());
            Guarded([this, index] { mnuGroupItem_Click(index); });
        }
    });

    mnuNames = new QMenu(this);
    mnuNames->setObjectName(QStringLiteral("mnuNames"));
    mnuNamesInsert = command(mnuNames, nullptr, "mnuNamesInsert", 151,
                             [this] { return mCommands->InsertName(CurrentGroupID); });
    mnuNamesEdit = command(mnuNames, nullptr, "mnuNamesEdit", 152,
                           [this] { return mCommands->EditName(SelectedNameID, CurrentGroupID); });
    mnuNamesDelete = command(mnuNames, nullptr, "mnuNamesDelete", 153,
                             [this] { return mCommands->DeleteName(SelectedNameID, CurrentGroupID); });
    mnuNamesArrange = command(mnuNames, nullptr, "mnuNamesArrange", 154,
                              [this] { return mCommands->ArrangeNames(CurrentGroupID); });

    mnuTypes = new QMenu(this);
    mnuTypes->setObjectName(QStringLiteral("mnuTypes"));
    mnuTypesInsert = command(mnuTypes, nullptr, "mnuTypesInsert", 161,
                             [this] { return mCommands->InsertType(CurrentGroupID); });
    mnuTypesEdit = command(mnuTypes, nullptr, "mnuTypesEdit", 162,
                           [this] { return mCommands->EditType(SelectedTypeID, CurrentGroupID); });
    mnuTypesDelete = command(mnuTypes, nullptr, "mnuTypesDelete", 163,
                             [this] { return mCommands->DeleteType(SelectedTypeID, CurrentGroupID); });
    mnuTypesArrange = command(mnuTypes, nullptr, "mnuTypesArrange", 164,
                              [this] { return mCommands->ArrangeTypes(CurrentGroupID); });

    // View: the scales (entries named by ViewPopup), zoom, options, text size.
    mnuView = new QMenu(this);
    mnuView->setObjectName(QStringLiteral("mnuView"));
    mnuScale = mnuView->addMenu(QStringLiteral("131"));
    mnuScale->setObjectName(QStringLiteral("mnuScale"));
    // The title of a submenu is the text of its menu action, so noting that action lets
    // localiseMenus translate the title like an ordinary entry.
    m_numberedEntries.push_back(mnuScale->menuAction());
    // This separator must be the first action of the submenu. ViewPopup finds it at position
    // mnuScale0.size(), which is 0 until the first scale entries are inserted before it.
    mnuScale->addSeparator();
    for (int32_t i = 0; i < 2; ++i) {
        QAction* a = entry(mnuScale, nullptr, i == 0 ? "mnuScaleZoom(0)" : "mnuScaleZoom(1)", i == 0 ? 1311 : 1312);
        on(a, [this, i] { mnuScaleZoom_Click(i); });
        mnuScaleZoom[static_cast<size_t>(i)] = a;
    }
    // The scale entries are made later by ViewPopup, so they too are found by their position at
    // the click. The two zoom entries have handlers of their own and are not in mnuScale0.
    connect(mnuScale, &QMenu::triggered, this, [this](QAction* a) {
        const auto it = std::find(mnuScale0.begin(), mnuScale0.end(), a);
        if (it != mnuScale0.end()) {
            const auto index = static_cast<int32_t>(it - mnuScale0.begin());
            Guarded([this, index] { mnuScale0_Click(index); });
        }
    });
    mnuView->addSeparator();
    mnuShowTypes = entry(mnuView, nullptr, "mnuShowTypes", 132);
    onChecked(mnuShowTypes, [this] { mnuShowTypes_Click(); });
    mnuShowCaption = entry(mnuView, nullptr, "mnuShowCaption", 133);
    onChecked(mnuShowCaption, [this] { mnuShowCaption_Click(); });
    // The mark has to agree with the control before the menu has ever been opened, because the
    // shortcut inverts the mark and passes the result on. With captions shown and no mark, the
    // first press would switch them on again and change nothing.
    mnuShowCaption->setChecked(vnwMain->ShowCaption());
    // The menus are only ever pop-ups: the shortcut belongs to the whole window.
    mnuShowCaption->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuShowCaption->setShortcutContext(Qt::WindowShortcut);
    addAction(mnuShowCaption);
    mnuDate = entry(mnuView, nullptr, "mnuDate", 142);
    onChecked(mnuDate, [this] { mnuDate_Click(); });
    mnuDate->setChecked(ShowDatePicker);
    mnuAlarmMessage = entry(mnuView, nullptr, "mnuAlarmMessage", 135);
    onChecked(mnuAlarmMessage, [this] { mnuAlarmMessage_Click(); });
    mnuView->addSeparator();
    mnuTextSize0 = mnuView->addMenu(QStringLiteral("134"));
    mnuTextSize0->setObjectName(QStringLiteral("mnuTextSize0"));
    m_numberedEntries.push_back(mnuTextSize0->menuAction());
    // Index 0 of mnuTextSize stays null, since the sizes count from 1; entry 2 is named
    // mnuTextSize(2) and has text number 1342. The plain handler is enough here: it goes by the
    // index, and ViewPopup sets the marks anew.
    for (int32_t i = 1; i <= 3; ++i) {
        const QByteArray name = "mnuTextSize(" + QByteArray::number(i) + ")";
        QAction* a = entry(mnuTextSize0, nullptr, name.constData(), 1340 + i);
        a->setCheckable(true);
        on(a, [this, i] { mnuTextSize_Click(i); });
        mnuTextSize[static_cast<size_t>(i)] = a;
    }

    // Tools: find, print, setup, then the extensions after mnuSep40.
    mnuFind = entry(mnuTools, mnuSep40, "mnuFind", 141);
    on(mnuFind, [this] { mnuFind_Click(); });
    mnuPrint = entry(mnuTools, mnuSep40, "mnuPrint", 143);
    on(mnuPrint, [this] { mnuPrint_Click(); });
    mnuSetup = entry(mnuTools, mnuSep40, "mnuSetup", 144);
    on(mnuSetup, [this] { mnuSetup_Click(); });
    // The position in mnuExtension is passed on, and mnuExtension_Click takes the entry's data
    // from the same vector, so an entry must be in both the menu and the vector to work.
    connect(mnuTools, &QMenu::triggered, this, [this](QAction* a) {
        const auto it = std::find(mnuExtension.begin(), mnuExtension.end(), a);
        if (it != mnuExtension.end()) {
            const auto index = static_cast<int32_t>(it - mnuExtension.begin());
            Guarded([this, index] { mnuExtension_Click(index); });
        }
    });

    // Tray: the end, a separator, the window states.
    mnuExit = entry(mnuTray, mnuWindowState[0], "mnuExit", 191);
    on(mnuExit, [this] { mnuExit_Click(); });
    separator(mnuTray, mnuWindowState[0]);
    // The three window state entries already exist; they just get their handlers here. Their index
    // is passed on as the window state.
    for (int32_t i = 0; i < 3; ++i)
        on(mnuWindowState[static_cast<size_t>(i)], [this, i] { mnuWindowState_Click(i); });

    // Tab strip, tool frame, tray icon, clock, keys.
    connect(tabMenu, &QTabBar::currentChanged, this, [this] { Guarded([this] { tabMenu_Click(); }); });
    // A click on the tab that is already current (the first one, before any menu was opened)
    // changes nothing, yet must open its menu too.
    connect(tabMenu, &QTabBar::tabBarClicked, this, [this](int index) {
        // For a click on another tab the indexes differ here and currentChanged reports it, so
        // tabMenu_Click runs once in either case. An index of -1 means the click met no tab.
        if (index >= 0 && index == tabMenu->currentIndex())
            Guarded([this] { tabMenu_Click(); });
    });
    // A second click soon after the first reaches the strip as a double click, which selects no
    // tab; it is a click on the tab all the same.
    connect(tabMenu, &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (index < 0)
            return;
        // The current tab needs the direct call, as selecting it again raises no signal. For
        // another tab the selection raises currentChanged, which calls tabMenu_Click by itself.
        if (index == tabMenu->currentIndex())
            Guarded([this] { tabMenu_Click(); });
        else
            tabMenu->setCurrentIndex(index);
    });
    // The button's position in cmdMove is the value cmdMove_Click turns into an ETimeDelta, so the
    // order of the buttons must follow that enumeration.
    for (int32_t i = 0; i < 5; ++i)
        connect(cmdMove[static_cast<size_t>(i)], &QToolButton::clicked, this,
                [this, i] { Guarded([this, i] { cmdMove_Click(i); }); });
    // mViews is tested because the picker may report a change before the time windows exist.
    // Without the comparison, setting the picker to the start already in force would be written
    // back and ask for another delayed refresh.
    connect(dtpMove, &DateBox::dateTimeChanged, this, [this](const QDateTime& value) {
        // The window's own settings of the picker (its start) are no change of the user's.
        if (!mViews || value == common::toDateTime(mViews->Start()))
            return;
        Guarded([this] { dtpMove_Change(); });
    });
    connect(cmdMessages, &QToolButton::clicked, this, [this] { Guarded([this] { cmdMessages_Click(); }); });
    connect(trayMain, &TravinTray::SysTray::HotkeyPressed, this,
            [this] { Guarded([this] { trayMain_HotkeyPressed(); }); });
    connect(trayMain, &TravinTray::SysTray::MouseDown, this, [this](int16_t& Button, int32_t& ID) {
        Guarded([&] { trayMain_MouseDown(Button, ID); });
    });
    connect(trayMain, &TravinTray::SysTray::MouseUp, this, [this](int16_t& Button, int32_t& ID) {
        Guarded([&] { trayMain_MouseUp(Button, ID); });
    });
    connect(tim0, &QTimer::timeout, this, [this] { tim0_Timer(); });
    // The window is the parent of both filters and deletes them, so no pointer is kept. Neither of
    // them eats an event, so the order in which they are asked makes no difference.
    new KeyPreview(*this);
    new FrontWindows(*this);
}

void frmMain::localiseMenus()
{
    // The list holds plain pointers. An entry noted in it must not be deleted while this can still
    // run.
    for (QAction* a : m_numberedEntries)
        numberedText(a);
}

// ---- tab strip ------------------------------------------------------------------------------

void frmMain::tabMenu_Click()
{
    // The answer is not needed. The call makes the strip the reference control, so the next move
    // over a view only sets a new reference point and does not count as a movement.
    PointerMoved(tabMenu, 0, 0);
    const QString key = tabMenu->tabData(tabMenu->currentIndex()).toString();
    if (key != QStringLiteral("NULL")) {
        // The tag stands for one open request. If two clicks queue two calls before the first
        // runs, the first call clears the tag and the second finds nothing to do.
        TabMenuTag = QStringLiteral("MENU");
        // The tab clicked, not the one current when the menu opens: a click that comes while the
        // previous menu's command still runs sees the strip go back to the hidden tab first.
        m_menuTab = tabMenu->currentIndex();
        // The menu opens after the click's own handling is over.
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { Form_DblClick(); }); }, Qt::QueuedConnection);
    } else if (forms::ActiveForm() == this) {
        // Reached when the strip goes back to the hidden tab, as Form_DblClick does after a menu.
        // The focus is left alone if another window, such as one opened by the menu's command, is
        // active by then.
        txtKeySink->setFocus();
    }
}

void frmMain::tabMenu_KeyDown()
{
    // KeyPreview does not eat the key, so the strip still receives this one; the keys after it go
    // to the key sink.
    txtKeySink->setFocus();
}

void frmMain::Form_DblClick()
{
    const int index = m_menuTab >= 0 ? m_menuTab : tabMenu->currentIndex();
    // Without a pending request nothing opens, so a call that does not come from a tab's click has
    // no effect.
    if (TabMenuTag.isEmpty() || index < 0)
        return;
    // Tag and tab are cleared before the menu opens. The menu runs an event loop in which another
    // click can make a new request, and clearing them afterwards would wipe that request out.
    TabMenuTag.clear();
    m_menuTab = -1;
    // Whatever the menu does, the hidden tab is selected again so the next click opens it anew.
    struct Reselect {
        QTabBar* tabs;
        // As a destructor this also runs when a menu builder fails. Selecting tab 0 raises
        // currentChanged and calls tabMenu_Click, so tab 0 must carry the key "NULL"; with another
        // key it would ask for a menu again.
        ~Reselect() { tabs->setCurrentIndex(0); }
    } reselect{tabMenu};
    // The builder runs directly before the menu opens, so entries and marks show the present
    // state. A key that matches none leaves menu null and nothing opens.
    const QString key = tabMenu->tabData(index).toString();
    QMenu* menu = nullptr;
    if (key == QStringLiteral("GRPS"))
        menu = GroupsPopup();
    else if (key == QStringLiteral("NAMES"))
        menu = NamesPopup();
    else if (key == QStringLiteral("TYPES"))
        menu = TypesPopup();
    else if (key == QStringLiteral("VIEW"))
        menu = ViewPopup();
    else if (key == QStringLiteral("TOOL"))
        menu = ToolsPopup();
    if (menu)
        PopupMenu(*menu, tabMenu->mapToGlobal(tabMenu->tabRect(index).bottomLeft()));
}

// ---- menu builders --------------------------------------------------------------------------

QMenu* frmMain::GroupsPopup()
{
    // The groups are read anew at each opening. The collection's events fill the group entries
    // while Enumerate runs, so the menu is complete when it returns.
    Velkor::TransactionPtr xact = State().Root->StartTransaction(false, QStringLiteral("Trigger"));
    mGroups->Enumerate();
    xact->Done(false, false);
    // Entries left over from a longer list go.
    while (mnuGroupItem.size() > 1 && !mnuGroupItem.back()->isVisible()) {
        // Hidden entries are removed from the end up to the last visible one: of five entries with
        // the last two hidden, three remain. The first entry stays even if it is hidden. Deleting
        // the action also takes it out of the menu.
        delete mnuGroupItem.back();
        mnuGroupItem.pop_back();
    }
    return mnuGroupS;
}

QMenu* frmMain::NamesPopup()
{
    // The entries are fixed, so there is nothing to read between start and end. If the transaction
    // cannot be started, the failure goes to the Guarded around Form_DblClick and the menu does
    // not open.
    State().Root->StartTransaction(false, QStringLiteral("Trigger"))->Done(false, false);
    return mnuNames;
}

QMenu* frmMain::TypesPopup()
{
    // As in NamesPopup, a failure here keeps the menu from opening.
    State().Root->StartTransaction(false, QStringLiteral("Trigger"))->Done(false, false);
    return mnuTypes;
}

QMenu* frmMain::ViewPopup()
{
    const int32_t count = mViews->Count();
    // The scale entries stand before the separator, so their number is its position. It is fetched
    // before the loop, which lengthens both the vector and the menu.
    QAction* separator = mnuScale->actions().value(static_cast<int>(mnuScale0.size()));
    for (int32_t i = 1; i <= count; ++i) {
        while (static_cast<int32_t>(mnuScale0.size()) < i) {
            auto* a = new QAction(mnuScale);
            a->setObjectName(QStringLiteral("mnuScale0(%1)").arg(mnuScale0.size()));
            a->setCheckable(true);
            mnuScale->insertAction(separator, a);
            mnuScale0.push_back(a);
        }
        // Time windows count from 1 and entries from 0, so time window 3 is shown by entry 2. An
        // existing entry is reused and gets its name, mark and visibility again.
        QAction* a = mnuScale0[static_cast<size_t>(i - 1)];
        a->setText(mViews->Item(i)->Name());
        a->setChecked(mViews->View() == i);
        a->setVisible(true);
    }
    // Entries beyond the number of time windows are hidden and kept for reuse: with four time
    // windows and six entries, entries 4 and 5 disappear.
    for (size_t i = static_cast<size_t>(count); i < mnuScale0.size(); ++i)
        mnuScale0[i]->setVisible(false);
    mnuShowCaption->setChecked(vnwMain->ShowCaption());
    // isHidden tells whether the legend itself was hidden. isVisible would also be false while the
    // whole window is hidden, and the mark would then be wrong.
    mnuShowTypes->setChecked(!llbTypes->isHidden());
    mnuAlarmMessage->setChecked(PopupOnMessages);
    mnuDate->setChecked(ShowDatePicker);
    // The toolkit inverts the mark of the size clicked, even of the one in use. Setting all three
    // from TextSizeIndex leaves exactly the current one marked.
    for (int32_t i = 1; i <= 3; ++i)
        mnuTextSize[static_cast<size_t>(i)]->setChecked(i == TextSizeIndex);
    return mnuView;
}

QMenu* frmMain::ToolsPopup()
{
    // Asked at each opening, so a printer added or removed while the program runs is taken into
    // account.
    mnuPrint->setEnabled(!printer::Printers().empty());
    return mnuTools;
}

void frmMain::PopupMessages()
{
    if (!PopupOnMessages || MessageState != 2)
        return;
    // The window is shown before the command opens its own, since FrontWindows ties a new window
    // to the main window only while that one is visible.
    ShowMainWindow(true);
    runCommand(mCommands->ShowMessages(State().Root->UserName()));
}

// ---- entries --------------------------------------------------------------------------------

void frmMain::runCommand(const TravinLib::IAppCommandPtr& Cmd)
{
    // A dialog that answers False leaves the picture as it is. Otherwise the refresh starts at the
    // query, because the command may have changed groups, names, types or messages.
    if (mAppCmds->Dialog(Cmd, false))
        RefreshWindow(0, 0);
}

void frmMain::mnuGroupItem_Click(int32_t Index)
{
    SelectGroup(Index);
    RefreshWindow(0, 0);
}

bool frmMain::findReport()
{
    const TravinLib::IAppCommandPtr cmd = mCommands->Rapport(QStringLiteral("RepDefault"), SelectedNameID, CurrentGroupID);
    // When the dialog answers False, group, name and start stay as they were. The caller does the
    // refresh: mnuFind_Click at once, Form_KeyDown through its common end.
    if (!mAppCmds->Dialog(cmd, false))
        return false;
    // The group is stored first, because the zero step after it starts from the current group and
    // yields the index that SelectGroup takes.
    CurrentGroupID = com::CLng(cmd->Operand(QStringLiteral("GroupID")));
    SelectGroup(StepGroup(0));
    SelectedNameID = com::CLng(cmd->Operand(QStringLiteral("NameID")));
    mViews->Start(com::CDate(cmd->Operand(QStringLiteral("DtgStart"))));
    return true;
}

void frmMain::printReport()
{
    const TravinLib::IAppCommandPtr cmd =
        mCommands->Rapport(QStringLiteral("RepGraphic"), SelectedNameID, CurrentGroupID);
    cmd->setOperand(QStringLiteral("Views"), com::Variant(mViews));
    cmd->setOperand(QStringLiteral("GroupID"), com::Variant(CurrentGroupID));
    // The report changes nothing that the window shows, so the answer is not looked at and no
    // refresh follows.
    mAppCmds->Dialog(cmd, false);
}

void frmMain::mnuFind_Click()
{
    if (findReport())
        RefreshWindow(0, 0);
}

void frmMain::mnuPrint_Click()
{
    printReport();
}

void frmMain::mnuSetup_Click()
{
    RunSetupWindow();
}

void frmMain::mnuExtension_Click(int32_t Index)
{
    auto registry = com::ClassRegistry::instance().createAs<PelmoraData::Registry>(PelmoraData::kRegistryProgId);
    QString identifier;
    // The entry's data is the name of a value under "Extensions", and that value names the class
    // to create. It is read at the click, so a changed setting takes effect without a restart. If
    // the read fails, identifier stays empty and the creation below is tried with that.
    passOver([&] {
        identifier = com::CStr(registry->Value(mnuExtension[static_cast<size_t>(Index)]->data().toString(),
                                               QStringLiteral("Extensions")));
    });
    const auto cmd = com::ClassRegistry::instance().createAs<TravinLib::IAppCommand>(identifier);
    // The command is given the present group, name and start as its starting values; the same
    // three operands are read back after the dialog.
    cmd->setOperand(QStringLiteral("Root"), com::Variant(State().Root));
    cmd->setOperand(QStringLiteral("GroupID"), com::Variant(CurrentGroupID));
    cmd->setOperand(QStringLiteral("NameID"), com::Variant(SelectedNameID));
    cmd->setOperand(QStringLiteral("DtgStart"), com::Variant(com::OleDate{mViews->Start()}));
    if (!mAppCmds->Dialog(cmd, false))
        return;
    // The answer is read back as far as it reads.
    passOver([&] { CurrentGroupID = com::CLng(cmd->Operand(QStringLiteral("GroupID"))); });
    passOver([&] { SelectGroup(StepGroup(0)); });
    passOver([&] { SelectedNameID = com::CLng(cmd->Operand(QStringLiteral("NameID"))); });
    passOver([&] {
        const com::Variant start = cmd->Operand(QStringLiteral("DtgStart"));
        // An operand left empty keeps the present start. Each answer has its own passOver, so one
        // that is missing or does not convert does not hold up the others.
        if (!start.isEmpty())
            mViews->Start(com::CDate(start));
    });
    RefreshWindow(0, 0);
}

void frmMain::mnuScale0_Click(int32_t Index)
{
    // Entries count from 0, time windows from 1: entry 2 selects time window 3.
    mViews->View(Index + 1);
    RefreshWindow(0, 0);
}

void frmMain::mnuScaleZoom_Click(int32_t Index)
{
    const int32_t v = mViews->View();
    const int32_t n = mViews->Count();
    // Index 1 goes to the next time window and index 0 to the one before, without wrapping round:
    // at 4 of 4, index 1 changes nothing. The refresh runs either way.
    if (Index == 1 && v < n)
        mViews->View(v + 1);
    else if (Index == 0 && v > 1)
        mViews->View(v - 1);
    RefreshWindow(0, 0);
}

void frmMain::mnuShowTypes_Click()
{
    mnuShowTypes->setChecked(!mnuShowTypes->isChecked());
    ShowTypeLegend = mnuShowTypes->isChecked();
    // Showing or hiding the legend changes the room left for the grid, so the refresh starts at
    // the layout; the data need no new query.
    RefreshWindow(2, 0);
}

void frmMain::mnuShowCaption_Click()
{
    mnuShowCaption->setChecked(!mnuShowCaption->isChecked());
    vnwMain->ShowCaption(mnuShowCaption->isChecked());
    // Blocks and layout stay as they are, so the repaint level is enough.
    RefreshWindow(3, 4);
}

void frmMain::mnuDate_Click()
{
    mnuDate->setChecked(!mnuDate->isChecked());
    ShowDatePicker = mnuDate->isChecked();
    // The date picker belongs to the tool frame, so placing the tools again is enough and the grid
    // is not refreshed.
    LayoutTools();
}

void frmMain::mnuAlarmMessage_Click()
{
    mnuAlarmMessage->setChecked(!mnuAlarmMessage->isChecked());
    // Nothing is redrawn: PopupMessages reads the flag the next time the clock calls it.
    PopupOnMessages = mnuAlarmMessage->isChecked();
}

void frmMain::mnuTextSize_Click(int32_t Index)
{
    // An index outside 1 to 3 leaves the size as it was.
    if (Index >= 1 && Index <= 3)
        TextSizeIndex = Index;
    RefreshWindow(3, 0);
}

void frmMain::mnuExit_Click()
{
    // Goes through closeEvent, the same way as closing the window by its frame.
    close();
}

void frmMain::mnuWindowState_Click(int32_t Index)
{
    setWindowState(Index);
    // Index 1 is minimised, which hides the main window; normal and maximised show it.
    ShowMainWindow(Index != 1);
}

// ---- tool frame -----------------------------------------------------------------------------

void frmMain::cmdMove_Click(int32_t Index)
{
    // Index is used as the enumeration's value without a range check, so it must come from one of
    // the five buttons.
    mViews->Move(static_cast<VarnettaLib::ETimeDelta>(Index));
    DragState->Start = mViews->Start();
    // The blocks already loaded move to the new scale at once, while the query waits 250. Several
    // quick clicks therefore follow without delay and end in a single query.
    Redraw(1, 2);
    RefreshWindow(0, 250);
    txtKeySink->setFocus();
}

void frmMain::dtpMove_Change()
{
    // Unlike the move buttons this does not redraw at once; scale and blocks follow with the
    // delayed refresh, so changes made in quick succession cause one run.
    mViews->Start(common::fromDateTime(dtpMove->dateTime()));
    RefreshWindow(0, 250);
}

void frmMain::cmdMessages_Click()
{
    runCommand(mCommands->ShowMessages(State().Root->UserName()));
}

// ---- tray icon ------------------------------------------------------------------------------

void frmMain::trayMain_HotkeyPressed()
{
    // Works as a switch: the window is hidden if it is the active one, and otherwise brought up. A
    // negative WindowStateMemory brings it up even if it counts as active.
    ShowMainWindow(forms::ActiveForm() != this || WindowStateMemory < 0);
}

void frmMain::trayMain_MouseDown(int16_t Button, int32_t ID)
{
    (void)ID;
    // Button 1 acts on the press in the same way as the hotkey.
    if (Button == 1)
        trayMain_HotkeyPressed();
}

void frmMain::trayMain_MouseUp(int16_t Button, int32_t ID)
{
    (void)ID;
    // The menu opens on the release, at the pointer, as the icon has no place in the window to
    // open it from.
    if (Button == 2)
        PopupMenu(*mnuTray, QCursor::pos());
}

// ---- clock ----------------------------------------------------------------------------------

void frmMain::tim0_Timer()
{
    // While a failed tick's message is open, the ticks that fall inside it wait for it: a
    // database that is down would otherwise open a new message every second.
    if (m_clockFailureShown)
        return;
    // The failure is carried out of Guarded, so that ShowError runs where the flag can be set
    // around it. The message's event loop lets the timer go on, and the flag is what those ticks
    // see.
    std::optional<com::ComError> failure;
    Guarded([&] {
        try {
            clockTick();
        } catch (const com::ComError& e) {
            failure = e;
        }
    });
    if (failure) {
        m_clockFailureShown = true;
        ShowError(*failure);
        m_clockFailureShown = false;
    }
}

void frmMain::clockTick()
{
    // With the tray icon disabled the whole tick is left out, the executor's part at the end
    // included.
    if (!trayMain->Enabled())
        return;
    // Three cases when the countdown has run out: active with a known interval refreshes
    // everything, inactive reads just the messages, and active without an interval first fetches
    // the interval from the properties.
    if (RefreshCountdown < 1) {
        const bool active = forms::ActiveForm() == this;
        if (active && RefreshTimeoutSeconds > 0) {
            RefreshWindow(0, 0);
            // With an interval of 90, the next 90 ticks count down to 0 and the 91st refreshes
            // again. The addition comes after the refresh, so a refresh that fails leaves the
            // countdown at its end and the next tick tries again.
            RefreshCountdown += RefreshTimeoutSeconds;
        } else if (!active) {
            // The messages are read first, because PopupMessages decides by MessageState.
            Requery(true);
            PopupMessages();
            RefreshCountdown += RefreshTimeoutSeconds;
        } else {
            const PelmoraData::RootPtr& root = State().Root;
            Velkor::TransactionPtr xact;
            // If the transaction or the read fails, the interval keeps its value of 0 or less from
            // before and the default below applies.
            passOver([&] {
                xact = root->StartTransaction(true, QStringLiteral("tim0.Timer.Requery"));
                RefreshTimeoutSeconds = com::CLng(com::Variant(root->Properties()->Item(QStringLiteral("RefreshTimeout"))));
            });
            if (RefreshTimeoutSeconds <= 0) {
                // A missing, unreadable or non-positive interval becomes 90 and is stored, so
                // later runs find it in the properties.
                RefreshTimeoutSeconds = 90;
                root->Properties()->Add(QStringLiteral("RefreshTimeout"), QStringLiteral("90"));
            }
            // The next tick finds the countdown run out and, if the window is still active, does
            // the first refresh with the interval just set.
            RefreshCountdown = 0;
            // xact is null if the transaction could not be started; there is then nothing to end.
            // Otherwise it also covers the storing of the default.
            if (xact)
                xact->Done(true, false);
        }
    } else {
        --RefreshCountdown;
    }
    // Reached in each of the cases above, whether or not the countdown has run out, unless one of
    // them failed and left the method.
    State().Executor->Tick();
}

// ---- keyboard -------------------------------------------------------------------------------

void frmMain::Form_KeyDown(int16_t KeyCode, int16_t Shift)
{
    // The arrow keys compare all three modifiers, so Ctrl+Shift+Left does not move. The page keys,
    // the letters and Tab test a single bit and also accept Ctrl together with Shift.
    const int mods = Shift & 7;
    const bool ctrlOnly = mods == 2;
    const bool none = mods == 0;
    const bool ctrl = (Shift & 2) != 0;
    const bool alt = (Shift & 4) != 0;
    // A letter of 0 is not assigned and must not match a key code of 0.
    auto letter = [&](size_t i) { return KeyLetters[i] != 0 && KeyCode == KeyLetters[i]; };
    // Level 0 makes the refresh at the end start with the query. Scrolling raises it to 2, since
    // other rows of the same data are shown.
    int32_t level = 0;
    // The scroll value is a 16-bit number: a step beyond it overflows.
    auto scrollBy = [&](int step) {
        const int target = scrMain->value() + step;
        if (target < std::numeric_limits<int16_t>::min() || target > std::numeric_limits<int16_t>::max())
            com::raiseVb(com::vbeOverflow);
        // A step that would pass the end is dropped, not shortened: at value 8 with maximum 10, a
        // page of 5 aims at 13 and the bar stays at 8. The level then stays 0 as well.
        if (step < 0 ? target >= scrMain->minimum() : target <= scrMain->maximum()) {
            scrMain->setValue(target);
            level = 2;
        }
    };

    if (KeyCode == kKeyLeft) {
        if (ctrlOnly)
            mViews->Move(VarnettaLib::vpFBwd);
        else if (none)
            mViews->Move(VarnettaLib::vpSBwd);
    } else if (KeyCode == kKeyRight) {
        if (ctrlOnly)
            mViews->Move(VarnettaLib::vpFFwd);
        else if (none)
            mViews->Move(VarnettaLib::vpSFwd);
    } else if (KeyCode == kKeyUp || letter(0)) {
        // Up and letter 0 share the jump to the present with Ctrl. The second test of the key code
        // keeps the plain letter from scrolling.
        if (ctrlOnly)
            mViews->Move(VarnettaLib::vpNow);
        else if (none && KeyCode == kKeyUp)
            scrollBy(-scrMain->singleStep());
    } else if (KeyCode == kKeyDown) {
        if (ctrlOnly)
            mViews->Move(VarnettaLib::vpNow);
        else if (none)
            scrollBy(scrMain->singleStep());
    } else if (KeyCode == kKeyPageUp) {
        // Without Ctrl the page keys scroll whatever else is held, unlike the arrows, which need
        // no modifier at all.
        if (ctrl)
            SelectGroup(StepGroup(-1));
        else
            scrollBy(-scrMain->pageStep());
    } else if (KeyCode == kKeyPageDown) {
        if (ctrl)
            SelectGroup(StepGroup(1));
        else
            scrollBy(scrMain->pageStep());
    } else if (letter(1)) {
        if (ctrl)
            printReport();
    } else if (letter(2)) {
        if (ctrl)
            runCommand(mCommands->InsertName(CurrentGroupID));
    } else if (letter(3)) {
        if (ctrl) {
            // Inverts the mark itself, as mnuDate_Click does, so the menu's mark and
            // ShowDatePicker stay in step when the key is used.
            mnuDate->setChecked(!mnuDate->isChecked());
            ShowDatePicker = mnuDate->isChecked();
            LayoutTools();
        }
    } else if (letter(4)) {
        // The answer is not needed, because the common end refreshes in either case.
        if (ctrl)
            findReport();
    } else if (letter(5)) {
        if (ctrl) {
            mnuShowCaption->setChecked(!mnuShowCaption->isChecked());
            vnwMain->ShowCaption(mnuShowCaption->isChecked());
        }
    } else if (letter(6)) {
        // The same limits as in mnuScaleZoom_Click: the last time window cannot be passed upwards,
        // nor the first downwards.
        if (alt && mViews->View() < mViews->Count())
            mViews->View(mViews->View() + 1);
    } else if (letter(7)) {
        if (alt && mViews->View() > 1)
            mViews->View(mViews->View() - 1);
    } else if (KeyCode == kKeyTab) {
        if (ctrl) {
            // Goes to the window after this one in the list and from the last back to the first:
            // at position 2 of three, position 3 does not exist and 0 is taken. If this window is
            // not listed, indexOf gives -1 and the first is taken as well; an empty list gives
            // null.
            const QList<QWidget*> windows = forms::Forms();
            const auto i = windows.indexOf(this);
            QWidget* next = i + 1 < windows.size() ? windows.at(i + 1) : windows.value(0);
            if (next) {
                next->raise();
                next->activateWindow();
            }
        }
    } else if (KeyCode != kKeyF5) {
        // Other keys leave here, so ordinary typing causes no redraw.
        return;
    }

    // Every key of the table arrives here, even if its modifiers did not fit and nothing was done.
    // F5 has no action of its own: the refresh below is its whole effect.
    DragState->Start = mViews->Start();
    Redraw(1, 3);
    // The redraw above shows the new position at once. The delayed refresh lets a held key repeat
    // without starting a query for each repetition.
    RefreshWindow(level, 250);
}

} // namespace PelmoraShell
