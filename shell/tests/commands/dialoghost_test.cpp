// The dialog host window: its lifecycle, the executor's Dialog, the keys (the cursor in the first
// field, Return for OK), geometry kept per dialog class, and the printer frame with its settings.
#include "shell/tests/commands/dialoghosttest.h"

#include "connection/transaction.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>

namespace dialoghost {
namespace {

// The search goes through nested children by object name and gives null when there is no match.
// The callers click the result at once, so the name has to belong to a button the window or its
// control has already built.
QPushButton* button(frmDialogs& w, const char* name)
{
    return w.findChild<QPushButton*>(QString::fromLatin1(name));
}

// ---- Lifecycle

enum class User { None, OK, Cancel, Close };

// One row of the lifecycle table: the first fields set up the scripted control and the user's
// move, the last three are what must come out of it. A shown row needs a user action, since the
// modal callback is where the window gets closed.
struct LifecycleCase {
    const char* name;
    QString dialogClass;
    // False means the control has nothing to ask: the rows with it expect the answer True and no
    // window.
    bool ready;
    bool readyThrows;
    User user;
    bool result;
    int32_t error;   // shown once; 0 for none
    bool shown;
};

class LifecycleTest : public DialogHostTest, public ::testing::WithParamInterface<LifecycleCase> {};

// The script is filled in before open, because the control is created and asked for Ready inside
// that call. The modal callback then plays the user while the window is up, and open returns once
// the window is gone. For ModalCancel that gives wasShown true, result false, no error, and a
// stored position.
TEST_P(LifecycleTest, AnswersShowsAndUnloadsAsTheCaseSays)
{
    const LifecycleCase& c = GetParam();
    script().ready = c.ready;
    script().readyThrows = c.readyThrows;
    // Set nowhere but in the modal callback, so it stays false when open returns without reaching
    // the modal stage.
    bool wasShown = false;
    modal = [&](frmDialogs& w) {
        wasShown = w.isVisible();
        switch (c.user) {
        case User::OK: button(w, "cmdOK")->click(); break;
        case User::Cancel: button(w, "cmdCancel")->click(); break;
        case User::Close: w.close(); break;
        case User::None: break;
        }
    };
    const bool result = open(command(QStringLiteral("A"), c.dialogClass));

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(wasShown, c.shown);
    // The whole list is compared: an error of 0 demands that nothing was shown, another number
    // that it was shown exactly once.
    EXPECT_EQ(shownErrors, c.error ? std::vector<int32_t>{c.error} : std::vector<int32_t>{});
    EXPECT_TRUE(hosts().isEmpty()) << "the window is unloaded";
    // A dialog that was not shown must leave no trace: its name was not read and no key was made
    // for its class. After a shown one the stored Left proves that unloading saved the position.
    if (!c.shown) {
        EXPECT_EQ(script().nameReads, 0);
        EXPECT_FALSE(userStore().keyExists(QStringLiteral("Pelmora\\") + c.dialogClass));
    } else {
        EXPECT_TRUE(script().hostFoundInReady);
        EXPECT_TRUE(setting(c.dialogClass, QStringLiteral("Left")));
    }
    flushDeletes();
}

// The number expected when the scripted Ready raises. It must stay the same as the one the test
// control raises, or the RaisingReady row fails.
const int32_t kReadyError = com::appErrorNumber(4691);

// Three outcomes are told apart. Not ready answers True without a window, even for the class with
// a notifier, which answers False once it is shown. OK answers True while Cancel and closing
// answer False, without an error. A control that cannot be created, lacks a contract or raises
// answers False with one error. The row names become test names, so they must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, LifecycleTest,
    ::testing::Values(
        LifecycleCase{"NotReady", kFixed, false, false, User::None, true, 0, false},
        LifecycleCase{"NotReadyWithNotifier", kNotifier, false, false, User::None, true, 0, false},
        LifecycleCase{"ModalOK", kFixed, true, false, User::OK, true, 0, true},
        LifecycleCase{"ModalCancel", kFixed, true, false, User::Cancel, false, 0, true},
        LifecycleCase{"ModalClosed", kFixed, true, false, User::Close, false, 0, true},
        LifecycleCase{"UnknownClass", kUnknown, true, false, User::None, false, com::vbeCantCreate, false},
        LifecycleCase{"NoDialogContract", kNoContract, true, false, User::None, false, com::vbeTypeMismatch, false},
        LifecycleCase{"NotAWidget", kNotAWidget, true, false, User::None, false, com::vbeTypeMismatch, false},
        LifecycleCase{"NotifierWithoutContract", kBadNotifier, true, false, User::None, false, com::vbeTypeMismatch, false},
        LifecycleCase{"RaisingReady", kFixed, true, true, User::None, false, kReadyError, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogHostTest, TheControlIsCreatedWithTheHourglassAndParentedBeforeItsCommand)
{
    modal = [&](frmDialogs& w) {
        // The wait cursor has to be gone by the time the user can act; an override left in place
        // would cover the whole application while the dialog is open.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(w.Editor()->objectName(), QStringLiteral("ctlEditor"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Test dialog"));
        EXPECT_EQ(forms::Tag(&w), kFixed);
        // The printer frame exists in this window too, and stays hidden because the command was
        // made without the printer argument.
        EXPECT_FALSE(w.findChild<QGroupBox*>(QStringLiteral("fraPrint"))->isVisible());
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(command(QStringLiteral("A"), kFixed)));
    EXPECT_TRUE(script().hostFoundInReady);
}

// The parameter is the value the control hands to done, so both ways of finishing go through the
// same checks.
class ModelessTest : public DialogHostTest, public ::testing::WithParamInterface<bool> {};

// The window outlives the open call here, so the test drives it from outside: first through its
// executor interface, then with ticks, and last by letting the control report that it is done. The
// script's log shows which notifications reached the control and in what order.
TEST_P(ModelessTest, AnswersFalseAtOnceHearsTheExecutorAndUnloadsOnDone)
{
    const auto a = command(QStringLiteral("A"), kNotifier);
    // False because open returns while the dialog is still waiting for its user; the window stays
    // behind in hosts().
    EXPECT_FALSE(open(a));
    ASSERT_EQ(hosts().size(), 1);
    frmDialogs& w = *hosts().front();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.HasNotifier());

    // A cross cast from the window to the interface its control uses for requests. The calls below
    // go through it, while Operands and Tick are called on the executor itself.
    auto* xt = dynamic_cast<PelmoraInterfaces::IXtExecute*>(&w);
    EXPECT_FALSE(xt->Undo()) << "an empty ring answers False";
    EXPECT_FALSE(xt->Redo());
    const auto b = command(QStringLiteral("B"), QStringLiteral("PelmoraTest.Other"));
    // Announcing operands is a separate step from executing, and gives its own entry in the log
    // before OnExecuted.
    executor->Operands(b);
    EXPECT_TRUE(xt->Execute(b));
    EXPECT_TRUE(xt->Undo());
    EXPECT_TRUE(xt->Redo());
    // Comparing the complete log also proves that the Undo and Redo on the empty ring notified
    // nobody: one OnUndone and one OnRedone stand there, both for B.
    EXPECT_EQ(script().log, (QStringList{"Ready", "OnOperands:B", "OnExecuted:B", "OnUndone:B", "OnRedone:B"}));

    script().log.clear();
    {
        // Replaces the active form for this block. With null no window counts as active, and set
        // then makes this window the active one, so the same Tick is tried both ways.
        forms::ScopedActiveForm other(nullptr);
        executor->Tick();
        EXPECT_TRUE(script().log.isEmpty()) << "an inactive window passes no tick on";
        other.set(&w);
        executor->Tick();
        EXPECT_EQ(script().log, QStringList{"OnTick"});
    }

    // The window leaves hosts() during this call, yet w is still read below. Its destruction
    // therefore has to wait until after those checks, which is why flushDeletes comes last.
    control(w)->done(GetParam());
    EXPECT_TRUE(hosts().isEmpty());
    EXPECT_TRUE(w.Unloaded());
    script().log.clear();
    executor->Operands(b);
    EXPECT_TRUE(script().log.isEmpty()) << "an unloaded window left the executor's events";
    EXPECT_TRUE(setting(kNotifier, QStringLiteral("Left")));
    flushDeletes();
}

INSTANTIATE_TEST_SUITE_P(Canceled, ModelessTest, ::testing::Bool());

// The counterpart of the tick in the modeless test: with no notifier to pass it to, the window's
// tick goes to the database, and its state shows whether the tick arrived.
TEST_F(DialogHostTest, WithoutANotifierTheActiveWindowTicksTheDatabase)
{
    const auto db = State().Root->Database();
    modal = [&](frmDialogs& w) {
        // A transaction started and finished at once brings the database to idle, the state from
        // which a tick can move it on to closing. Without this step the change below would have no
        // known starting point.
        State().Root->StartTransaction(false, QStringLiteral("test"))->Done(false, false);
        ASSERT_EQ(db->State(), Velkor::cnsIdle);
        {
            forms::ScopedActiveForm none(nullptr);
            executor->Tick();
            EXPECT_EQ(db->State(), Velkor::cnsIdle);
        }
        forms::ScopedActiveForm active(&w);
        executor->Tick();
        EXPECT_EQ(db->State(), Velkor::cnsClosing);
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(command(QStringLiteral("A"), kFixed)));
}

// The second open finds the window of the same class and passes it the new command: the log gains
// OnOperands:B but no second Ready, so no new control was set up. The answer is False both times,
// as the dialog is modeless.
TEST_F(DialogHostTest, ADialogAlreadyOpenGetsTheOperandsAndNoSecondWindow)
{
    EXPECT_FALSE(open(command(QStringLiteral("A"), kNotifier)));
    EXPECT_FALSE(open(command(QStringLiteral("B"), kNotifier)));
    EXPECT_EQ(hosts().size(), 1);
    EXPECT_EQ(script().log, (QStringList{"Ready", "OnOperands:B"}));

    EXPECT_FALSE(open(command(QStringLiteral("C"), kNotifier), true));
    EXPECT_EQ(hosts().size(), 2) << "NewWindow opens a second";
    EXPECT_EQ(executor->Dialog(nullptr), false);
}

// The control's own request takes the same path as a direct one. The fixed dialog for B runs
// modally and answers True through its OK; the one for C meets the window already open for its
// class, so the count of windows stays at one.
TEST_F(DialogHostTest, TheDialogsRequestOpensAnotherCommandsDialogThroughTheExecutor)
{
    EXPECT_FALSE(open(command(QStringLiteral("A"), kNotifier)));
    auto* xt = dynamic_cast<PelmoraInterfaces::IXtExecute*>(hosts().front());
    modal = [&](frmDialogs& w) { button(w, "cmdOK")->click(); };
    EXPECT_TRUE(xt->Dialog(command(QStringLiteral("B"), kFixed)));
    EXPECT_FALSE(xt->Dialog(command(QStringLiteral("C"), kNotifier))) << "already open";
    EXPECT_EQ(hosts().size(), 1);
}

TEST_F(DialogHostTest, CtrlTabGivesTheFocusToTheNextWindowWrapping)
{
    EXPECT_FALSE(open(command(QStringLiteral("A"), kNotifier)));
    // The second argument asks for a new window; without it the open window would just get the
    // operands and there would be nothing to switch to.
    EXPECT_FALSE(open(command(QStringLiteral("B"), kNotifier), true));
    ASSERT_EQ(hosts().size(), 2);
    frmDialogs* first = hosts()[0];
    frmDialogs* second = hosts()[1];
    first->activateWindow();
    // Activation arrives through the event loop, so a moment is given to it before the key is
    // sent, and again after each key before the active window is read.
    QTest::qWait(1);
    QTest::keyClick(first, Qt::Key_Tab, Qt::ControlModifier);
    QTest::qWait(1);
    EXPECT_EQ(QApplication::activeWindow(), second);
    // The second window is the last in the list, so its next one is the first again.
    QTest::keyClick(second, Qt::Key_Tab, Qt::ControlModifier);
    QTest::qWait(1);
    EXPECT_EQ(QApplication::activeWindow(), first);
}

// ---- Keys

// A control built as the dialogs are: a tab strip above its first field (the phone message's
// "From") and a button made before OK ("More colors..." of the name editor); OK made the default
// before the control sits in its window.
void FieldAndMore(QWidget& c)
{
    // Made before the field, the tab strip comes earlier in the focus order. A host that simply
    // focused the first widget able to take the keyboard would land here and fail the test.
    auto* tabs = new QTabBar(&c);
    tabs->addTab(QStringLiteral("Message"));
    tabs->addTab(QStringLiteral("Info"));
    tabs->setGeometry(10, 0, 200, 10);
    auto* field = new QLineEdit(&c);
    field->setObjectName(QStringLiteral("txtFirst"));
    field->setGeometry(10, 10, 200, 24);
    auto* more = new QPushButton(QStringLiteral("More"), &c);
    more->setObjectName(QStringLiteral("cmdMore"));
    more->setGeometry(220, 10, 70, 24);
    // Both buttons write to the script's log, so a Return that reaches the wrong one shows up as
    // More in place of OK.
    QObject::connect(more, &QPushButton::clicked, [] { script().log << QStringLiteral("More"); });
}

// Looks the button up by name and uses it unchecked, so it has to run after the control has made
// its cmdOK. That is why it goes into build, while the field and the other button go into
// buildFirst.
void OkTheDefault(QWidget& c)
{
    auto* ok = c.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    QObject::connect(ok, &QPushButton::clicked, [] { script().log << QStringLiteral("OK"); });
    ok->setDefault(true);
}

class KeysTest : public DialogHostTest, public ::testing::WithParamInterface<QString> {};

// The same check serves both kinds of window. For the modal class it runs as the callback inside
// open; for the modeless class open has already returned, so it is called on the window found in
// hosts().
TEST_P(KeysTest, TheCursorStartsInTheFirstFieldAndReturnPressesOK)
{
    script().buildFirst = FieldAndMore;
    script().build = OkTheDefault;
    const auto check = [&](frmDialogs& w) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, w.findChild<QLineEdit*>(QStringLiteral("txtFirst")))
            << (focus ? focus->objectName().toStdString() : std::string("nothing"));
        // Sent to the focused widget, as a typed key would be. The window stands in when nothing
        // has the focus, so a lost focus is reported by the expectation above and does not end in
        // a null pointer.
        QTest::keyClick(focus ? focus : &w, Qt::Key_Return);
    };
    modal = check;
    const bool result = open(command(QStringLiteral("A"), GetParam()));
    if (GetParam() == kNotifier) {
        ASSERT_EQ(hosts().size(), 1);
        check(*hosts().front());
    } else {
        EXPECT_TRUE(result);
    }
    // Exactly one OK after Ready: the field did not swallow the key, and the other button was not
    // pressed.
    EXPECT_EQ(script().log, (QStringList{QStringLiteral("Ready"), QStringLiteral("OK")}));
    EXPECT_TRUE(hosts().isEmpty()) << "OK closed the dialog";
    flushDeletes();
}

// The class names are turned into plain words, because googletest accepts just letters, digits and
// underscores in the name of a parameter.
INSTANTIATE_TEST_SUITE_P(Keys, KeysTest, ::testing::Values(kFixed, kNotifier),
                         [](const auto& info) { return info.param == kFixed ? std::string("Modal") : std::string("Modeless"); });

// ---- Geometry

TEST_F(DialogHostTest, FirstOpeningIsCentredAndAReopeningIsWhereItWasLeft)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QPoint first;
    modal = [&](frmDialogs& w) {
        first = w.pos();
        EXPECT_EQ(w.size(), QSize(300, 150));
        // Moved away from the centre, so that the second opening can tell a remembered position
        // from a freshly computed one.
        w.move(40, 30);
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(command(QStringLiteral("A"), kFixed)));
    EXPECT_EQ(first, QPoint((screen.width() - 300) / 2, (screen.height() - 150) / 2));
    // The position is stored in units of fifteen to the pixel: 40 pixels become 600 and 30 become
    // 450.
    EXPECT_EQ(setting(kFixed, QStringLiteral("Left")), QStringLiteral("600"));
    EXPECT_EQ(setting(kFixed, QStringLiteral("Top")), QStringLiteral("450"));
    EXPECT_FALSE(setting(kFixed, QStringLiteral("Width"))) << "a fixed dialog keeps no size";

    QPoint again;
    modal = [&](frmDialogs& w) {
        again = w.pos();
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(command(QStringLiteral("A"), kFixed)));
    EXPECT_EQ(again, QPoint(40, 30));
}

// The two coordinates are judged apart. Left holds text that is no number and falls back to the
// centre, while Top holds 450, which at fifteen units to the pixel is 30. The bad value is passed
// over without an error being shown.
TEST_F(DialogHostTest, AStoredPositionThatIsNoNumberGivesTheCentre)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    registry::SaveSetting(QStringLiteral("Pelmora"), kFixed, QStringLiteral("Left"), QStringLiteral("abc"));
    registry::SaveSetting(QStringLiteral("Pelmora"), kFixed, QStringLiteral("Top"), QStringLiteral("450"));
    QPoint at;
    modal = [&](frmDialogs& w) {
        at = w.pos();
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(command(QStringLiteral("A"), kFixed)));
    EXPECT_EQ(at, QPoint((screen.width() - 300) / 2, 30));
    EXPECT_TRUE(shownErrors.empty());
}

// Size is kept in the same units as position: 420 by 260 pixels are stored as 6300 by 3900 and
// read back to the same size on the next opening.
TEST_F(DialogHostTest, ASizableDialogKeepsItsSize)
{
    modal = [&](frmDialogs& w) {
        EXPECT_TRUE(w.Sizable());
        w.resize(420, 260);
        EXPECT_EQ(w.Editor()->size(), QSize(420, 260)) << "the control follows the window";
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(command(QStringLiteral("A"), kSizable)));
    EXPECT_EQ(setting(kSizable, QStringLiteral("Width")), QStringLiteral("6300"));
    EXPECT_EQ(setting(kSizable, QStringLiteral("Height")), QStringLiteral("3900"));

    QSize again;
    modal = [&](frmDialogs& w) {
        again = w.size();
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(command(QStringLiteral("A"), kSizable)));
    EXPECT_EQ(again, QSize(420, 260));
}

// The control is 200 by 120 and the printer frame is wider, so the window takes the frame's width
// and the sum of both heights. Growing to 600 by 500 and shrinking to 50 by 40 must both end at
// that size, with the control itself untouched.
TEST_F(DialogHostTest, AFixedDialogSnapsBackAndNeverBelowThePrinterFrame)
{
    script().size = QSize(200, 120); // narrower than the printer frame
    modal = [&](frmDialogs& w) {
        EXPECT_FALSE(w.Sizable());
        auto* frame = w.findChild<QGroupBox*>(QStringLiteral("fraPrint"));
        const QSize fitted(frame->width(), 120 + frame->height());
        EXPECT_EQ(w.size(), fitted);
        EXPECT_EQ(frame->pos(), QPoint(0, 120));
        w.resize(600, 500);
        EXPECT_EQ(w.size(), fitted);
        w.resize(50, 40);
        EXPECT_EQ(w.size(), fitted);
        EXPECT_EQ(w.Editor()->size(), QSize(200, 120));
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(command(QStringLiteral("A"), kReport, true)));
}

// ---- Printers

TEST_F(DialogHostTest, FreshPrinterSettingsAreLandscapeSimplexMonochromeAutomaticBin)
{
    // Held outside the callback so that the printer the command had while the dialog was open can
    // still be examined after the window has unloaded.
    std::shared_ptr<printer::Printer> used;
    const auto cmd = command(QStringLiteral("R"), kReport, true);
    modal = [&](frmDialogs& w) {
        auto* cbo = w.findChild<QComboBox*>(QStringLiteral("cboPrinters"));
        EXPECT_EQ(cbo->count(), 3);
        EXPECT_EQ(cbo->currentText(), QStringLiteral("Laser")) << "no Device stored: the first printer";
        EXPECT_TRUE(cbo->isEnabled());
        used = cmd->printer();
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(cmd));
    ASSERT_TRUE(used);
    EXPECT_EQ(used->DeviceName(), QStringLiteral("Laser"));
    // Compares the pointers, not the settings: the command's printer and the current printer are
    // one shared object.
    EXPECT_EQ(printer::CurrentPrinter(), used);
    EXPECT_EQ(used->Orientation(), 2);
    EXPECT_EQ(used->Duplex(), 1);
    EXPECT_EQ(used->ColorMode(), 1);
    EXPECT_EQ(used->PaperBin(), 7);
    EXPECT_EQ(used->PaperSize(), 9);
    // No size stored: the command keeps the size it gave itself for the printer (here none); the
    // page's size would take a chart's margins away on a device that prints the whole page.
    EXPECT_TRUE(cmd->Operand(QStringLiteral("Width")).isEmpty());
    EXPECT_TRUE(cmd->Operand(QStringLiteral("Height")).isEmpty());
    EXPECT_EQ(setting(kReport, QStringLiteral("Device")), QStringLiteral("Laser"));
    // Settings of a printer lie one level below the dialog class, under the device's name, so two
    // printers used with one dialog do not overwrite each other. The chosen device itself is
    // stored at the level of the class.
    const QString sub = kReport + QStringLiteral("\\Laser");
    EXPECT_EQ(setting(sub, QStringLiteral("Orientation")), QStringLiteral("2"));
    EXPECT_EQ(setting(sub, QStringLiteral("PaperBin")), QStringLiteral("7"));
    EXPECT_EQ(setting(sub, QStringLiteral("Width")), QString());
}

// The stored texts reach the command as 32-bit integers, unchanged and not converted to another
// unit, and unloading writes the same text back.
TEST_F(DialogHostTest, AStoredSizeReachesTheCommand)
{
    const QString sub = kReport + QStringLiteral("\\Laser");
    registry::SaveSetting(QStringLiteral("Pelmora"), sub, QStringLiteral("Width"), QStringLiteral("9000"));
    registry::SaveSetting(QStringLiteral("Pelmora"), sub, QStringLiteral("Height"), QStringLiteral("7000"));
    const auto cmd = command(QStringLiteral("R"), kReport, true);
    modal = [&](frmDialogs& w) { button(w, "cmdOK")->click(); };
    EXPECT_TRUE(open(cmd));
    EXPECT_EQ(cmd->Operand(QStringLiteral("Width")), com::Variant(int32_t{9000}));
    EXPECT_EQ(cmd->Operand(QStringLiteral("Height")), com::Variant(int32_t{7000}));
    EXPECT_EQ(setting(sub, QStringLiteral("Width")), QStringLiteral("9000"));
}

// A backslash separates levels in a registry path, so the device name \\srv\HP 4 used as it stands
// would open nested keys. Written with exclamation marks it becomes !!srv!HP 4, a single level.
TEST_F(DialogHostTest, ANetworkPrintersSettingsLandInOneSubsection)
{
    registry::SaveSetting(QStringLiteral("Pelmora"), kReport, QStringLiteral("Device"), QStringLiteral("\\\\srv\\HP 4"));
    registry::SaveSetting(QStringLiteral("Pelmora"), kReport + QStringLiteral("\\!!srv!HP 4"), QStringLiteral("Duplex"),
                          QStringLiteral("3"));
    const auto cmd = command(QStringLiteral("R"), kReport, true);
    modal = [&](frmDialogs& w) {
        EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("cboPrinters"))->currentText(), QStringLiteral("\\\\srv\\HP 4"));
        // The 3 was stored under the rewritten name, so reading it back here shows that loading
        // rewrites the name the same way as saving.
        EXPECT_EQ(cmd->printer()->Duplex(), 3);
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(cmd));
    EXPECT_EQ(userStore().subKeys(QStringLiteral("Pelmora\\") + kReport), QStringList{"!!srv!HP 4"});
    // Duplex leads because the test stored it beforehand; the other names follow in the order in
    // which they were written. Width and Height are listed although no size was stored. The dialog
    // class is spelled out in this path and has to match kReport.
    EXPECT_EQ(userStore().valueNames(QStringLiteral("Pelmora\\PelmoraRpt.ctlRepGraphic\\!!srv!HP 4")),
              (QStringList{"Duplex", "Orientation", "ColorMode", "PaperBin", "PaperSize", "Width", "Height"}));
    // Device is a value and not a key, so the name keeps its backslashes and can be matched
    // against the list of printers as it is.
    EXPECT_EQ(setting(kReport, QStringLiteral("Device")), QStringLiteral("\\\\srv\\HP 4"));
}

// An unreadable value is not treated like a missing one. With no Orientation stored a fresh
// printer is set to 2, but here the text leaves the printer's own 1 in place. The bad entry does
// not stop the others: PaperSize still becomes 11.
TEST_F(DialogHostTest, StoredPrinterSettingsThatAreNoNumbersArePassedOver)
{
    const QString sub = kReport + QStringLiteral("\\Laser");
    registry::SaveSetting(QStringLiteral("Pelmora"), sub, QStringLiteral("Orientation"), QStringLiteral("sideways"));
    registry::SaveSetting(QStringLiteral("Pelmora"), sub, QStringLiteral("PaperSize"), QStringLiteral("11"));
    registry::SaveSetting(QStringLiteral("Pelmora"), sub, QStringLiteral("Width"), QString());
    const auto cmd = command(QStringLiteral("R"), kReport, true);
    modal = [&](frmDialogs& w) {
        auto p = cmd->printer();
        EXPECT_EQ(p->Orientation(), 1) << "kept as it was";
        EXPECT_EQ(p->PaperSize(), 11);
        EXPECT_TRUE(cmd->Operand(QStringLiteral("Width")).isEmpty());
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(cmd));
    EXPECT_TRUE(shownErrors.empty());
}

TEST_F(DialogHostTest, WithoutAnyPrinterTheFrameIsDisabledAndNothingIsReadOrWritten)
{
    // Both the list and the default device are taken away before open, since the frame is filled
    // while the dialog is being opened.
    backend.devices().clear();
    backend.NoDevice = true;
    const auto cmd = command(QStringLiteral("R"), kReport, true);
    modal = [&](frmDialogs& w) {
        EXPECT_TRUE(w.findChild<QGroupBox*>(QStringLiteral("fraPrint"))->isVisible());
        EXPECT_FALSE(w.findChild<QComboBox*>(QStringLiteral("cboPrinters"))->isEnabled());
        EXPECT_FALSE(button(w, "cmdSetup")->isEnabled());
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(cmd));
    EXPECT_FALSE(setting(kReport, QStringLiteral("Device")));
    EXPECT_TRUE(userStore().subKeys(QStringLiteral("Pelmora\\") + kReport).isEmpty());
    EXPECT_TRUE(setting(kReport, QStringLiteral("Left")));
    // The command still receives a Printer operand of object type, but there is no printer in it,
    // so printer() gives null. Code that uses the operand has to test for that.
    EXPECT_TRUE(cmd->Operand(QStringLiteral("Printer")).isObject());
    EXPECT_FALSE(cmd->printer());
}

// Duplex is the setting this device does not have. Saving leaves out that one key, still writes
// Orientation, and lets the window unload without showing an error.
TEST_F(DialogHostTest, APrinterWithoutDuplexStillUnloadsWithoutThatKey)
{
    registry::SaveSetting(QStringLiteral("Pelmora"), kReport, QStringLiteral("Device"), QStringLiteral("Plain"));
    modal = [&](frmDialogs& w) { button(w, "cmdOK")->click(); };
    EXPECT_TRUE(open(command(QStringLiteral("R"), kReport, true)));
    EXPECT_TRUE(hosts().isEmpty());
    EXPECT_TRUE(shownErrors.empty());
    const QString sub = kReport + QStringLiteral("\\Plain");
    EXPECT_FALSE(setting(sub, QStringLiteral("Duplex")));
    EXPECT_EQ(setting(sub, QStringLiteral("Orientation")), QStringLiteral("2"));
}

TEST_F(DialogHostTest, ChoosingInTheListTakesThatPrintersStoredSettings)
{
    registry::SaveSetting(QStringLiteral("Pelmora"), kReport + QStringLiteral("\\Plain"), QStringLiteral("PaperSize"),
                          QStringLiteral("1"));
    const auto cmd = command(QStringLiteral("R"), kReport, true);
    modal = [&](frmDialogs& w) {
        // The third entry is Plain. Changing the index by code notifies the window at once, so the
        // printer, its stored paper size and the current printer can be checked on the next lines.
        w.findChild<QComboBox*>(QStringLiteral("cboPrinters"))->setCurrentIndex(2);
        EXPECT_EQ(cmd->printer()->DeviceName(), QStringLiteral("Plain"));
        EXPECT_EQ(cmd->printer()->PaperSize(), 1);
        EXPECT_EQ(printer::CurrentPrinter(), cmd->printer());
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(cmd));
    EXPECT_EQ(setting(kReport, QStringLiteral("Device")), QStringLiteral("Plain"));
}

// The print dialog opens on the present printer, Laser, and comes back with another device. The
// window must then switch its list, the command's printer and the stored Device to the new one,
// and keep the settings chosen in the dialog instead of loading that device's stored or fresh
// ones.
TEST_F(DialogHostTest, TheOptionsButtonKeepsAnotherDeviceChosenWithItsSettings)
{
    forms::testing::ScriptedPrintDialog dialog;
    printer::PrinterSettings chosen;
    chosen.DeviceName = QStringLiteral("\\\\srv\\HP 4");
    chosen.Orientation = 1;
    chosen.PaperSize = 11;
    chosen.Copies = 2;
    chosen.PaperBin = 2;
    chosen.PrintQuality = 300;
    chosen.ColorMode = 2;
    chosen.Duplex = 2;
    dialog.choose(chosen);
    const auto cmd = command(QStringLiteral("R"), kReport, true);
    modal = [&](frmDialogs& w) {
        button(w, "cmdSetup")->click();
        EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("cboPrinters"))->currentText(), QStringLiteral("\\\\srv\\HP 4"));
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(cmd));
    ASSERT_EQ(dialog.calls().size(), 1u);
    EXPECT_EQ(dialog.calls()[0].flags, 0xC000C);
    EXPECT_EQ(dialog.calls()[0].given.DeviceName, QStringLiteral("Laser"));
    auto hp = cmd->printer();
    ASSERT_TRUE(hp);
    EXPECT_EQ(hp->DeviceName(), QStringLiteral("\\\\srv\\HP 4"));
    // Compares the complete settings, including Copies and PrintQuality, which are not among the
    // names stored for a printer and so travel with the printer object alone.
    EXPECT_EQ(hp->Settings(), chosen);
    EXPECT_EQ(setting(kReport, QStringLiteral("Device")), QStringLiteral("\\\\srv\\HP 4"));
    const QString sub = kReport + QStringLiteral("\\!!srv!HP 4");
    EXPECT_EQ(setting(sub, QStringLiteral("Orientation")), QStringLiteral("1"));
    EXPECT_EQ(setting(sub, QStringLiteral("PaperSize")), QStringLiteral("11"));
    EXPECT_EQ(setting(sub, QStringLiteral("Duplex")), QStringLiteral("2"));
    EXPECT_EQ(setting(sub, QStringLiteral("ColorMode")), QStringLiteral("2"));
}

TEST_F(DialogHostTest, TheOptionsButtonOnTheSameDeviceSavesTheChosenSettings)
{
    forms::testing::ScriptedPrintDialog dialog;
    // Changes one field of the settings it is handed and accepts. The device name stays as given,
    // so the window sees the same printer with a new paper size.
    dialog.answer([](printer::PrinterSettings& s) {
        s.PaperSize = 1;
        return true;
    });
    const auto cmd = command(QStringLiteral("R"), kReport, true);
    modal = [&](frmDialogs& w) {
        button(w, "cmdSetup")->click();
        // Read while the dialog is still open: accepting the options saves them straight away, not
        // at unloading as with the other settings.
        EXPECT_EQ(setting(kReport + QStringLiteral("\\Laser"), QStringLiteral("PaperSize")), QStringLiteral("1"));
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(cmd));
    EXPECT_EQ(cmd->printer()->DeviceName(), QStringLiteral("Laser"));
    EXPECT_EQ(cmd->printer()->PaperSize(), 1);
    // The landscape value set on a fresh printer survives, since the answer touched nothing but
    // the paper size.
    EXPECT_EQ(cmd->printer()->Orientation(), 2);
}

TEST_F(DialogHostTest, CancellingTheOptionsChangesNothing)
{
    forms::testing::ScriptedPrintDialog dialog;
    dialog.cancel();
    const auto cmd = command(QStringLiteral("R"), kReport, true);
    modal = [&](frmDialogs& w) {
        // A copy taken before the click, so a change made to the printer's settings in place would
        // also be noticed.
        const printer::PrinterSettings before = cmd->printer()->Settings();
        button(w, "cmdSetup")->click();
        EXPECT_EQ(cmd->printer()->Settings(), before);
        EXPECT_EQ(printer::CurrentPrinter(), cmd->printer());
        EXPECT_FALSE(setting(kReport, QStringLiteral("Device"))) << "nothing saved before unloading";
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(cmd));
}

// ---- The picture

TEST_F(DialogHostTest, Picture)
{
    script().size = QSize(420, 230);
    // Runs on the control while it is being built. The labels and fields get the control as
    // parent, which owns and deletes them.
    script().build = [](QWidget& c) {
        const auto label = [&](const char* text, int x, int y) {
            auto* l = new QLabel(QString::fromUtf8(text), &c);
            l->setGeometry(x, y, 110, 22);
        };
        const auto field = [&](const char* text, int x, int y, int w) {
            auto* f = new QLineEdit(QString::fromUtf8(text), &c);
            f->setGeometry(x, y, w, 24);
        };
        label("Group:", 10, 12);
        field("Workshop", 130, 10, 270);
        label("From:", 10, 46);
        field("03-11-2026", 130, 44, 120);
        label("To:", 10, 80);
        field("28-11-2026", 130, 78, 120);
        label("Views:", 10, 114);
        field("Week, by name", 130, 112, 270);
        label("Copies:", 10, 148);
        field("1", 130, 146, 50);
        // The build adds no buttons of its own, so this moves the ones the control already has,
        // 220 pixels to the right in the widened dialog.
        for (QPushButton* b : c.findChildren<QPushButton*>())
            b->move(b->x() + 220, b->y());
    };
    modal = [&](frmDialogs& w) {
        forms::testing::SavePicture(&w, QStringLiteral("frmDialogs"));
        auto* cbo = w.findChild<QComboBox*>(QStringLiteral("cboPrinters"));
        EXPECT_EQ(cbo->count(), 3);
        EXPECT_EQ(button(w, "cmdSetup")->text(), QStringLiteral("&Options"));
        // The frame and the control are measured in the window's coordinates and can be compared
        // directly.
        const QRect frame = w.findChild<QGroupBox*>(QStringLiteral("fraPrint"))->geometry();
        EXPECT_TRUE(w.rect().contains(frame));
        EXPECT_FALSE(w.Editor()->geometry().intersects(frame));
        const QRect list = cbo->geometry();
        const QRect setup = button(w, "cmdSetup")->geometry();
        EXPECT_FALSE(list.intersects(setup));
        // The list and the button are placed relative to the frame, so they are held against a
        // rectangle of the frame's size starting at 0,0 and not against the frame's position in
        // the window.
        EXPECT_TRUE(QRect(QPoint(0, 0), frame.size()).contains(list.united(setup)));
        button(w, "cmdOK")->click();
    };
    EXPECT_TRUE(open(command(QStringLiteral("R"), kReport, true)));
}

} // namespace
} // namespace dialoghost
