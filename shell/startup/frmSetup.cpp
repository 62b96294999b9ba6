/*
 * Runs the setup window, whose tab strip switches between a password, a shared database and a
 * clean-up frame. Execute chooses the starting tab, shows the window modally and returns whether a
 * new shared folder was put in force. tabSetup_Click fills the chosen frame and sends the user
 * back to the password tab while no administrator session runs. Root, administrator session and
 * shared folder sit in State(), so they outlast the window. Database work starts a transaction and
 * ends it with Done; an exception in between skips Done. The clean-up lists arrive as events at
 * m_sink, which has to be disconnected before a list is replaced or the window goes.
 */
#include "shell/startup/frmSetup.h"

#include "common/clock.h"
#include "common/datemath.h"
#include "common/oledatetime.h"
#include "connection/datalink/editor/datalinkeditor.h"
#include "connection/transaction.h"
#include "data/Events.h"
#include "data/Registry.h"
#include "data/Root.h"
#include "data/SuperUser.h"
#include "platform/com/comerror.h"
#include "forms/filedialog.h"
#include "forms/modal.h"
#include "forms/msgbox.h"
#include "forms/screenmetrics.h"
#include "shell/startup/login.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startupwindows.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

namespace PelmoraShell {

namespace {

// The keys are stored as tab data, and SelectTab and CurrentTab go by them. Positions won't do,
// because Execute can remove tabs.
const QString kPassword = QStringLiteral("PASSWORD");
const QString kDatabase = QStringLiteral("DATABASE");
const QString kCleanup = QStringLiteral("CLEANUP");
const QString kSharedFolder = QStringLiteral("SharedFolder");

// Application errors the window raises.
constexpr int32_t kErrNoDatabase = 900;
constexpr int32_t kErrWrongPassword = 903;
constexpr int32_t kErrRepeatPassword = 1790;
// The question before a restore.
constexpr int32_t kTextRestoreQuestion = 1730;

// A tab bar whose tabs share its width equally: (width - 4 px) / count each.
class FixedTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;
    // 0 keeps Qt's own width for the tab; layoutTabs sets the real value once the bar has its
    // geometry.
    int TabWidth = 0;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize s = QTabBar::tabSizeHint(index);
        if (TabWidth > 0)
            s.setWidth(TabWidth);
        return s;
    }
    // Equal to the normal hint, so that Qt can't squeeze a tab below the shared width when space
    // is short.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

// The design, in twips: frames inside the window, controls inside their frame.
constexpr int kWidth = 6600;
constexpr int kHeight = 4860;
// The names repeat the object names given in build(), so a control renamed or added there has to
// be changed here too. lstItems and fraEvents share one corner (2160, 480) because fillItems shows
// one or the other.
const DesignControl kDesign[] = {
    {"tabSetup", 60, 60, 6480, 360, 0, 0},
    {"fraPassword", 120, 480, 6360, 3720, 0, -1},
    {"fraDatabase", 120, 480, 6360, 3720, 0, -1},
    {"fraCleanup", 120, 480, 6360, 3720, 0, -1},
    // password
    {"lblPrompt(1)", 120, 120, 6120, 540, 1710, -1},
    {"lblPassword(0)", 120, 795, 1800, 255, 1711, 1},
    {"txtPassword(0)", 2040, 750, 2880, 315, 0, 2},
    {"fraNewPassword", 0, 1170, 6360, 780, 0, 3},
    {"lblPassword(1)", 120, 45, 1800, 255, 1712, 4},
    {"txtPassword(1)", 2040, 0, 2880, 315, 0, 5},
    {"lblPassword(2)", 120, 465, 1800, 255, 1713, 6},
    {"txtPassword(2)", 2040, 420, 2880, 315, 0, 7},
    {"cmdLogin", 120, 3180, 1575, 375, 1719, 8},
    {"cmdLoginChange", 1815, 3180, 2400, 375, 1717, 9},
    // database
    {"lblPrompt(2)", 120, 120, 6120, 300, 1720, -1},
    {"lblDatabase", 120, 720, 6120, 255, 1721, 10},
    {"txtShared", 120, 1020, 5640, 330, 0, 11},
    {"cmdSharedBrowse", 5820, 1005, 420, 360, 0, 12},
    {"cmdSharedOpen", 120, 1530, 1575, 375, 1728, 13},
    {"cmdSharedApply", 1815, 1530, 1575, 375, 1729, 14},
    {"cmdBackup", 120, 3180, 1575, 375, 1727, 15},
    {"cmdRestore", 1815, 3180, 1575, 375, 1726, 16},
    // clean-up
    {"lblPrompt(4)", 120, 120, 6120, 255, 1740, -1},
    {"optItems(0)", 120, 480, 1920, 285, 1741, 17},
    {"optItems(1)", 120, 810, 1920, 285, 1742, 18},
    {"optItems(2)", 120, 1140, 1920, 285, 1743, 19},
    {"optItems(3)", 120, 1470, 1920, 285, 1744, 20},
    {"lstItems", 2160, 480, 4080, 2580, 0, 21},
    {"fraEvents", 2160, 480, 4080, 900, 0, -1},
    {"lblCleanupEvents", 0, 0, 4080, 255, 1746, 22},
    {"dtpCleanupEvents", 0, 330, 2400, 330, 0, 23},
    {"cmdDelete", 4665, 3180, 1575, 375, 1749, 24},
    // window
    {"cmdClose", 5265, 4380, 1215, 375, 203, 25},
};

// The tabs: key, caption.
struct TabDesign {
    // Refers to one of the key constants above, which must therefore be defined before this table.
    const QString& key;
    int32_t caption;
};
const TabDesign kTabs[] = {{kPassword, 1701}, {kDatabase, 1702}, {kCleanup, 1704}};

// Returns a shared pointer of its own, so the root stays alive for the whole handler even if
// State().Root is replaced meanwhile. With no root it raises "object not set" in place of a null
// result, and callers use the result unchecked.
std::shared_ptr<PelmoraData::Root> requireRoot()
{
    std::shared_ptr<PelmoraData::Root> root = State().Root;
    if (!root)
        throw com::ComError(com::vbeObjectNotSet, kAppTitle, com::vbErrorText(com::vbeObjectNotSet));
    return root;
}

// A button's caption as a window title: the accelerator marks go ("&&" stays one "&").
QString withoutAccelerator(QString caption)
{
    // The doubled marks are parked as \x01 first, or the removal of single marks would take them
    // too: "A && &B" becomes "A \x01 &B", then "A \x01 B", then "A & B".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    return caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// A value that is not a string counts as no text, so a folder setting of another kind reads as an
// empty folder.
QString textOf(const com::Variant& v)
{
    return v.isString() ? v.stringValue() : QString();
}

// The override cursor's hourglass while it lives.
class Hourglass {
public:
    // Qt stacks override cursors, so each set needs exactly one restore; the destructor gives it
    // on an early return or an exception as well.
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time.
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

// The parent owns the new widget and deletes it, so the members filled from here are plain
// pointers without a delete.
template <class T>
T* make(QWidget* parent, const QString& name)
{
    T* w = new T(parent);
    w->setObjectName(name);
    return w;
}

// Passes a step's failure over (the timer, Browse, the clean-up of an earlier session).
template <class F>
void passOver(const char* what, F&& step)
{
    // An exception of any other type still leaves this function.
    try {
        step();
    } catch (const com::ComError& e) {
        Log(1, QStringLiteral("frmSetup.") + QLatin1String(what) + QStringLiteral(": ") + e.description());
    } catch (const std::exception& e) {
        Log(1, QStringLiteral("frmSetup.") + QLatin1String(what) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

frmSetup::frmSetup(QWidget* parent) : QDialog(parent)
{
    build();
}

// m_sink is a member: the lists must stop calling it before it is destroyed, even if something
// else still holds them.
frmSetup::~frmSetup()
{
    releaseLists();
}

void frmSetup::build()
{
    setObjectName(QStringLiteral("frmSetup"));
    tabSetup = make<FixedTabBar>(this, QStringLiteral("tabSetup"));
    for (const TabDesign& t : kTabs) {
        // The tab carries its caption number as text for now; layoutTabs replaces it with the
        // caption itself.
        const int i = tabSetup->addTab(QString::number(t.caption));
        tabSetup->setTabData(i, t.key);
    }
    fraPassword = make<QFrame>(this, QStringLiteral("fraPassword"));
    fraDatabase = make<QFrame>(this, QStringLiteral("fraDatabase"));
    fraCleanup = make<QFrame>(this, QStringLiteral("fraCleanup"));
    for (QFrame* f : {fraPassword, fraDatabase, fraCleanup})
        f->setFrameShape(QFrame::StyledPanel);

    // password
    lblPrompt[1] = make<QLabel>(fraPassword, QStringLiteral("lblPrompt(1)"));
    lblPassword[0] = make<QLabel>(fraPassword, QStringLiteral("lblPassword(0)"));
    txtPassword[0] = make<QLineEdit>(fraPassword, QStringLiteral("txtPassword(0)"));
    fraNewPassword = make<QFrame>(fraPassword, QStringLiteral("fraNewPassword"));
    for (int i = 1; i <= 2; ++i) {
        lblPassword[i] = make<QLabel>(fraNewPassword, QStringLiteral("lblPassword(%1)").arg(i));
        txtPassword[i] = make<QLineEdit>(fraNewPassword, QStringLiteral("txtPassword(%1)").arg(i));
    }
    for (int i = 0; i <= 2; ++i) {
        txtPassword[i]->setEchoMode(QLineEdit::Password);
        lblPassword[i]->setBuddy(txtPassword[i]);
    }
    // Hidden is also a state: cmdLoginChange_Click takes a press while this frame is hidden as the
    // request to show it, and the next press as the change.
    fraNewPassword->hide();
    cmdLogin = make<QPushButton>(fraPassword, QStringLiteral("cmdLogin"));
    cmdLoginChange = make<QPushButton>(fraPassword, QStringLiteral("cmdLoginChange"));

    // database
    lblPrompt[2] = make<QLabel>(fraDatabase, QStringLiteral("lblPrompt(2)"));
    lblDatabase = make<QLabel>(fraDatabase, QStringLiteral("lblDatabase"));
    txtShared = make<QLineEdit>(fraDatabase, QStringLiteral("txtShared"));
    lblDatabase->setBuddy(txtShared);
    cmdSharedBrowse = make<QToolButton>(fraDatabase, QStringLiteral("cmdSharedBrowse"));
    cmdSharedBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    cmdSharedOpen = make<QPushButton>(fraDatabase, QStringLiteral("cmdSharedOpen"));
    cmdSharedApply = make<QPushButton>(fraDatabase, QStringLiteral("cmdSharedApply"));
    cmdBackup = make<QPushButton>(fraDatabase, QStringLiteral("cmdBackup"));
    cmdRestore = make<QPushButton>(fraDatabase, QStringLiteral("cmdRestore"));

    // clean-up
    lblPrompt[4] = make<QLabel>(fraCleanup, QStringLiteral("lblPrompt(4)"));
    for (int i = 0; i < 4; ++i)
        optItems[i] = make<QRadioButton>(fraCleanup, QStringLiteral("optItems(%1)").arg(i));
    lstItems = make<QListWidget>(fraCleanup, QStringLiteral("lstItems"));
    // Each click toggles one row without touching the others; cmdDelete_Click removes the selected
    // rows.
    lstItems->setSelectionMode(QAbstractItemView::MultiSelection);
    fraEvents = make<QFrame>(fraCleanup, QStringLiteral("fraEvents"));
    lblCleanupEvents = make<QLabel>(fraEvents, QStringLiteral("lblCleanupEvents"));
    dtpCleanupEvents = make<QDateTimeEdit>(fraEvents, QStringLiteral("dtpCleanupEvents"));
    dtpCleanupEvents->setCalendarPopup(true);
    lblCleanupEvents->setBuddy(dtpCleanupEvents);
    fraEvents->hide();
    cmdDelete = make<QPushButton>(fraCleanup, QStringLiteral("cmdDelete"));

    cmdClose = make<QPushButton>(this, QStringLiteral("cmdClose"));
    tim0 = new QTimer(this);
    tim0->setObjectName(QStringLiteral("tim0"));
    tim0->setInterval(1000);

    lblPrompt[1]->setWordWrap(true);
    // The order counts: layoutTabs reads the window's width and the bar's position set here, and
    // the size is fixed only when both are done.
    PlaceDesign(this, kDesign, kWidth, kHeight, 1700);
    layoutTabs();
    setFixedSize(size());

    // Connected after the tabs were added, since adding the first tab makes it current and emits
    // currentChanged, which would run the handler on a half-built window.
    connect(tabSetup, &QTabBar::currentChanged, this, [this] { Guarded([this] { tabSetup_Click(); }); });
    connect(cmdLogin, &QPushButton::clicked, this, [this] { Guarded([this] { cmdLogin_Click(); }); });
    connect(cmdLoginChange, &QPushButton::clicked, this, [this] { Guarded([this] { cmdLoginChange_Click(); }); });
    connect(cmdSharedApply, &QPushButton::clicked, this, [this] { Guarded([this] { cmdSharedApply_Click(); }); });
    // Browse and the timer pass their failures over themselves, so they go without Guarded.
    connect(cmdSharedBrowse, &QToolButton::clicked, this, [this] { cmdSharedBrowse_Click(); });
    connect(cmdSharedOpen, &QPushButton::clicked, this, [this] { Guarded([this] { cmdSharedOpen_Click(); }); });
    connect(cmdBackup, &QPushButton::clicked, this, [this] { Guarded([this] { cmdBackup_Click(); }); });
    connect(cmdRestore, &QPushButton::clicked, this, [this] { Guarded([this] { cmdRestore_Click(); }); });
    // clicked comes from the user only, not from setChecked, so tabSetup_Click has to call
    // optItems_Click itself. Clicking the checked option again reloads its list.
    for (int i = 0; i < 4; ++i)
        connect(optItems[i], &QRadioButton::clicked, this, [this, i] { Guarded([this, i] { optItems_Click(i); }); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { Guarded([this] { cmdDelete_Click(); }); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { Guarded([this] { reject(); }); });
    connect(tim0, &QTimer::timeout, this, [this] { tim0_Timer(); });
}

void frmSetup::layoutTabs()
{
    // The tab strip fills the window's inner width; every tab gets the same fixed width.
    auto* bar = static_cast<FixedTabBar*>(tabSetup);
    // The left margin is repeated on the right.
    bar->setGeometry(bar->x(), bar->y(), width() - 2 * bar->x(), bar->height());
    // Whole pixels, remainder dropped: a bar of 432 with three tabs gives (432 - 4) / 3 = 142
    // each, with one tab 428. An empty bar gives 0 and avoids the division.
    bar->TabWidth = bar->count() > 0 ? (bar->width() - 4) / bar->count() : 0;
    for (int i = 0; i < bar->count(); ++i) {
        // Only text that is still a number is translated, so Execute can call this again after
        // removing tabs without disturbing finished captions.
        bool ok = false;
        const int id = bar->tabText(i).toInt(&ok);
        if (ok)
            bar->setTabText(i, AppText(id));
    }
    bar->updateGeometry();
    bar->update();
}

// Both tests are needed: the session object can still be there after the session itself has
// stopped running.
bool frmSetup::adminOpen() const
{
    return State().AdminSession && State().AdminSession->Running();
}

QString frmSetup::CurrentTab() const
{
    const int i = tabSetup->currentIndex();
    // With no tab selected the result is empty and matches none of the keys.
    return i < 0 ? QString() : tabSetup->tabData(i).toString();
}

// setCurrentIndex reaches tabSetup_Click through currentChanged, which Qt emits only on a real
// change; hence the direct call for the current tab. A key without a tab does nothing.
void frmSetup::SelectTab(const QString& Key)
{
    for (int i = 0; i < tabSetup->count(); ++i) {
        if (tabSetup->tabData(i).toString() != Key)
            continue;
        if (tabSetup->currentIndex() == i)
            Guarded([this] { tabSetup_Click(); }); // selecting the selected tab clicks it all the same
        else
            tabSetup->setCurrentIndex(i);
        return;
    }
}

// A LoginTag other than 0 offers all tabs and starts at the password. 0 leaves just the database
// tab and lifts the session requirement, as there is then no password tab to log in on. The
// removed tabs don't come back, so a window run with 0 keeps the single tab.
bool frmSetup::Execute(int32_t LoginTag)
{
    // Set to true at the very end of a successful cmdSharedApply_Click; closing the window in any
    // other way returns false.
    m_applied = false;
    Guarded([&] {
        m_loginTag = LoginTag;
        if (LoginTag != 0) {
            SelectTab(kPassword);
        } else {
            // Removing tabs changes the current one, which would run tabSetup_Click midway. The
            // blocker doesn't hinder SelectTab below: the remaining tab is already current, so the
            // handler is called directly and not by signal.
            const QSignalBlocker quiet(tabSetup);
            // Backwards, so that a removal doesn't shift the tabs still to be looked at: 2 goes, 1
            // (the database) stays, 0 goes.
            for (int i = tabSetup->count() - 1; i >= 0; --i)
                if (tabSetup->tabData(i).toString() != kDatabase)
                    tabSetup->removeTab(i);
            layoutTabs();
            SelectTab(kDatabase);
        }
        tim0->start();
        forms::ShowModal(*this);
        tim0->stop();
    });
    // Covers an exception that skipped the stop above; stopping a stopped timer does nothing.
    tim0->stop();
    releaseLists();
    return m_applied;
}

void frmSetup::tabSetup_Click()
{
    fraPassword->hide();
    fraDatabase->hide();
    fraCleanup->hide();
    const QString key = CurrentTab();
    // m_loginTag 0 has to count as allowed, or the database tab would refer to a password tab that
    // Execute removed.
    const bool allowed = adminOpen() || m_loginTag == 0;
    if (key == kPassword) {
        fraPassword->show();
        fraPassword->raise();
        cmdLogin->setDefault(true);
    } else if (key == kDatabase) {
        if (!allowed) {
            // Changing the tab runs this handler again for the password tab, so the outer call has
            // nothing left to do and returns.
            SelectTab(kPassword);
            return;
        }
        fraDatabase->show();
        fraDatabase->raise();
        PelmoraData::Registry settings;
        // Read afresh on every visit, so text typed but not applied is replaced by the saved
        // folder.
        State().SharedFolder = textOf(settings.Value(kSharedFolder));
        txtShared->setText(State().SharedFolder);
        // On the first call from Execute the window isn't shown yet, and the focus is left alone.
        if (txtShared->isVisible())
            txtShared->setFocus();
        // Set before TestOpen, which leaves this handler by exception when the folder can't be
        // used. If it passes, showStorageButtons decides again, with the storage taken into
        // account.
        cmdRestore->setVisible(adminOpen());
        TestOpen(State().SharedFolder);
        showStorageButtons();
        cmdSharedApply->setDefault(true);
    } else if (key == kCleanup) {
        if (!allowed) {
            SelectTab(kPassword);
            return;
        }
        fraCleanup->show();
        fraCleanup->raise();
        // Proposes the moment one quarter ago, for example 15 May on 15 August. It is set on every
        // visit, so an earlier choice is not kept.
        dtpCleanupEvents->setDateTime(common::toDateTime(common::DateAdd(QStringLiteral("q"), -1, common::Now())));
        optItems[0]->setChecked(true);
        optItems_Click(0);
    }
    cmdClose->raise();
}

// Returns a new database object opened from the folder's link file, or raises. It leaves State()
// and the root alone, so cmdSharedApply_Click can try a folder before giving up the current one;
// other callers drop the result and want just the failure.
Velkor::DatabasePtr frmSetup::TestOpen(const QString& Folder)
{
    const QFileInfo folder(Folder);
    QString file = QDir(Folder).filePath(kDataLinkFile);
    // The folder is appended in brackets, so the message for D:\Data ends in "(D:\Data)".
    const auto noDatabase = [&] {
        RaiseAppError(kErrNoDatabase, QString(), AppText(kErrNoDatabase) + QLatin1Char('(') + Folder + QLatin1Char(')'));
    };
    // The blank test comes first because a QDir of an empty path means the current directory,
    // where a link file might happen to lie.
    if (Folder.trimmed().isEmpty() || !folder.isDir() || !QFileInfo(file).isFile())
        noDatabase();
    auto db = std::make_shared<Velkor::Database>();
    db->ReadStorage(file);
    // A link file can exist without naming a source; that is reported as no database before any
    // connection is tried.
    const com::Variant source = db->Connection()->Property(QStringLiteral("Data Source"));
    if (source.isNothingLike() || com::CStr(source).trimmed().isEmpty())
        noDatabase();
    PelmoraData::Registry settings;
    const com::Variant password = settings.Value(PelmoraData::kSettingDatabasePassword);
    // Without a stored text the database object stays as ReadStorage left it.
    if (password.isString())
        db->setPassword(password.stringValue());
    // No work is done inside: being able to start and end a transaction is the test, and a failure
    // leaves as an exception.
    Velkor::TransactionPtr xact = db->StartTransaction(true, QStringLiteral("DatabaseConnection"));
    xact->Done(true, true);
    return db;
}

// The buttons need a root, a database and a storage for it, tested in that order so that no null
// is used. A ComError while asking counts as no storage and hides both buttons.
void frmSetup::showStorageButtons()
{
    bool storage = false;
    try {
        std::shared_ptr<PelmoraData::Root> root = State().Root;
        storage = root && root->Database() && root->Storage(com::Variant(root->Database())) != nullptr;
    } catch (const com::ComError&) {
        storage = false;
    }
    cmdBackup->setVisible(storage);
    // Restore overwrites the shared database: only inside an administrator session.
    cmdRestore->setVisible(storage && adminOpen());
}

void frmSetup::cmdLogin_Click()
{
    std::shared_ptr<PelmoraData::Root> root = requireRoot();
    Velkor::TransactionPtr xact = root->StartTransaction(true, QStringLiteral("Setup.Login"));
    // If this raises, Done and the lines after it are skipped: the button stays enabled and the
    // user can try another password.
    State().AdminSession = root->SuperUser(txtPassword[0]->text());
    xact->Done(true, false);
    // Stays off while this session serves; cmdSharedApply_Click turns it on again when another
    // database needs a new login.
    cmdLogin->setEnabled(false);
    SelectTab(kDatabase);
}

// Works in two presses: the first shows the new-password fields and returns, the second makes the
// change with what they hold.
void frmSetup::cmdLoginChange_Click()
{
    if (fraNewPassword->isHidden()) {
        cmdLoginChange->setText(AppText(1718));
        fraNewPassword->show();
        return;
    }
    std::shared_ptr<PelmoraData::Root> root = requireRoot();
    Velkor::TransactionPtr xact = root->StartTransaction(true, QStringLiteral("Setup.Login"));
    bool openedHere = false;
    try {
        // A running session is reused. openedHere records whether the handler has to take the
        // session away again on failure, for instance when the two new passwords differ.
        if (!adminOpen()) {
            State().AdminSession = root->SuperUser(txtPassword[0]->text());
            openedHere = true;
        }
        if (txtPassword[1]->text() != txtPassword[2]->text())
            RaiseAppError(kErrRepeatPassword);
        // A refused change is no change: the old password stays in force.
        if (!State().AdminSession->ChangePassword(txtPassword[0]->text(), txtPassword[1]->text()))
            RaiseAppError(kErrWrongPassword);
        xact->Done(true, false);
    } catch (...) {
        // A session started by this press goes with the press's unit of work.
        if (openedHere) {
            // A failure to end the session is only logged, so it can't take the place of the
            // exception rethrown below, and the reset still follows.
            passOver("cmdLoginChange", [] { State().AdminSession->End(); });
            State().AdminSession.reset();
        }
        throw;
    }
    fraNewPassword->hide();
    // The first field now holds the valid password, which a later cmdLogin press will send.
    txtPassword[0]->setText(txtPassword[1]->text());
    cmdLogin->setEnabled(false);
    cmdLoginChange->setEnabled(false);
    cmdLoginChange->setText(AppText(1717));
}

// The order limits what a failure can spoil: the folder is tested and the settings are checked
// while the current database is untouched; then the old session ends, the database is exchanged,
// Login() runs, and the folder is saved last.
void frmSetup::cmdSharedApply_Click()
{
    const QString folder = txtShared->text();
    Velkor::DatabasePtr tested = TestOpen(folder);

    // The folder is saved at the end: know now that the machine settings can take it.
    PelmoraData::Registry settings;
    // Asking for write access may not succeed, so the property is read back.
    settings.setReadWrite(true);
    if (!settings.ReadWrite()) {
        // Tries to write the folder held in State(), which is no new value. If the attempt raises,
        // that more exact error is reported; otherwise the general one below is.
        settings.setValueChecked(kSharedFolder, QString(), com::Variant(State().SharedFolder));
        RaiseAppError(0, QString(), QStringLiteral("The machine settings cannot be written (%1).").arg(settings.Name()));
    }

    // The administrator session ends below, so the password tab is made ready for a new login.
    // With m_loginTag 0 that tab doesn't exist.
    cmdLogin->setEnabled(true);
    fraNewPassword->hide();
    if (m_loginTag != 0)
        SelectTab(kPassword);

    std::shared_ptr<PelmoraData::Root> root = requireRoot();
    // Holds the previous database so that it can be put back if the login fails. It is null when
    // the root had none.
    const Velkor::DatabasePtr earlier = root->Database();
    if (earlier) {
        // The earlier database may be the unreachable one this window is here to replace.
        passOver("SharedApply.Old", [&] {
            Velkor::TransactionPtr xact = root->StartTransaction(true, QStringLiteral("Setup.SharedApply.Old"));
            if (State().AdminSession)
                State().AdminSession->End();
            State().AdminSession.reset();
            root->Logout();
            xact->Done(true, true);
        });
        // Repeats the reset for the case where the step above failed before reaching its own, for
        // example while starting the transaction on an unreachable database.
        State().AdminSession.reset();
    }
    // Must precede Login(), so that the root already has the tested database when the login runs.
    root->setDatabase(tested);
    if (!Login()) {
        // The earlier database comes back, and with it the session the main window runs on.
        root->setDatabase(earlier);
        // The administrator session is not reopened here; the user logs in again on the password
        // tab.
        if (earlier && m_loginTag != 0) {
            passOver("SharedApply.Relogin", [&] {
                Velkor::TransactionPtr xact = root->StartTransaction(true, QStringLiteral("Login"));
                root->Login(State().SessionTag);
                xact->Done(true, false);
            });
        }
        showStorageButtons();
        return;
    }
    // Comes after the login, so a refused login leaves the saved folder as it was. If the write
    // raises, State().SharedFolder and m_applied keep their values.
    settings.setValueChecked(kSharedFolder, QString(), com::Variant(folder));
    State().SharedFolder = folder;
    showStorageButtons();
    m_applied = true;
}

// The user picks the link file, but only its folder goes into the text box. Nothing is tested or
// saved until cmdSharedApply is pressed.
void frmSetup::cmdSharedBrowse_Click()
{
    passOver("cmdSharedBrowse", [this] {
        const QString preset = QDir(txtShared->text()).filePath(kDataLinkFile);
        const QString chosen =
            forms::GetOpenFileName(this, AppText(1722), preset, forms::QtFileFilter(AppText(1725)));
        const QFileInfo file(chosen);
        // Cancelling the dialog gives an empty name; the text box then stays unchanged.
        if (chosen.isEmpty() || !file.isFile())
            return;
        txtShared->setText(QDir::toNativeSeparators(file.absolutePath()));
    });
}

void frmSetup::cmdSharedOpen_Click()
{
    const QString file = QDir(txtShared->text()).filePath(kDataLinkFile);
    datalink::DataLinkEditor::Edit(file, this);
    // Tests the folder as it stands after the editor closes, whatever the user did there; a
    // failure reaches the user through Guarded.
    TestOpen(txtShared->text());
}

// Both directions use the same name, so a restore asks for what a backup stored under it. A
// database without storage ends the call quietly.
void frmSetup::backupOrRestore(bool restore)
{
    Hourglass wait;
    std::shared_ptr<PelmoraData::Root> root = requireRoot();
    TravinLib::ITravinStoragePtr storage = root->Storage(com::Variant(root->Database()));
    if (!storage)
        return;
    if (restore)
        storage->Restore(kSetupBackupName);
    else
        storage->Backup(kSetupBackupName);
}

void frmSetup::cmdBackup_Click()
{
    backupOrRestore(false);
}

void frmSetup::cmdRestore_Click()
{
    // Asked again although the button is hidden without a session, because the session may have
    // stopped since the button was last updated.
    if (!adminOpen())
        return;
    // The second button, No, is the default, so pressing Enter by habit doesn't overwrite the
    // database.
    const int32_t answer = forms::MsgBox(AppText(kTextRestoreQuestion),
                                         forms::vbYesNo + forms::vbQuestion + forms::vbDefaultButton2,
                                         withoutAccelerator(AppText(1726)), this);
    if (answer != forms::vbYes)
        return;
    backupOrRestore(true);
}

int frmSetup::optionIndex() const
{
    for (int i = 0; i < 4; ++i)
        if (optItems[i]->isChecked())
            return i;
    // Falls back to the first option, the one tabSetup_Click selects.
    return 0;
}

void frmSetup::ListSink::add(int32_t key, const QString& text)
{
    // Constructing the item with the list as parent appends it. The key travels in UserRole for
    // cmdDelete_Click; accounts are removed by the item's text, so that text must remain the name
    // as delivered.
    auto* item = new QListWidgetItem(text, form->lstItems);
    item->setData(Qt::UserRole, key);
}

void frmSetup::ListSink::OnClear()
{
    form->lstItems->clear();
}

// The OnAdd overloads differ in their trailing arguments, one form for each kind of list. The
// window needs just key and name.
void frmSetup::ListSink::OnAdd(int32_t Key, const QString& Name, int32_t, int32_t, int32_t)
{
    add(Key, Name);
}

void frmSetup::ListSink::OnAdd(int32_t Key, const QString& Name, int32_t, int32_t)
{
    add(Key, Name);
}

void frmSetup::ListSink::OnAdd(int32_t UserKey, const QString& UserName, int32_t, const com::Variant&)
{
    add(UserKey, UserName);
}

// Disconnects before letting go, since a list held elsewhere would go on calling m_sink. The casts
// pick the interface under which the sink was connected. Absent lists are skipped, so repeated
// calls do no harm.
void frmSetup::releaseLists()
{
    if (mNames)
        mNames->events().disconnect(static_cast<PelmoraData::NamesEvents*>(&m_sink));
    if (mTypes)
        mTypes->events().disconnect(static_cast<PelmoraData::TypesEvents*>(&m_sink));
    if (mAccounts)
        mAccounts->events().disconnect(static_cast<PelmoraData::AccountsEvents*>(&m_sink));
    mNames.reset();
    mTypes.reset();
    mAccounts.reset();
}

// Leaves at most one list object set, the one for Index; cmdDelete_Click relies on that. The sink
// is connected before the enumeration because the rows arrive as events during it. Index 3 has no
// list and shows the date field instead.
void frmSetup::fillItems(int Index)
{
    std::shared_ptr<PelmoraData::Root> root = requireRoot();
    Velkor::TransactionPtr xact = root->StartTransaction(false, QStringLiteral("Setup.FillItems"));
    releaseLists();
    switch (Index) {
    case 0:
        mNames = root->CreateNames();
        mNames->events().connect(&m_sink);
        mNames->EnumerateUnused();
        break;
    case 1:
        mTypes = root->CreateTypes();
        mTypes->events().connect(&m_sink);
        mTypes->EnumerateUnused();
        break;
    case 2:
        mAccounts = root->CreateAccounts();
        mAccounts->events().connect(&m_sink);
        mAccounts->Enumerate();
        break;
    default:
        break;
    }
    lstItems->setVisible(Index != 3);
    // isHidden tells the list's own state, whereas isVisible would also be false while the window
    // isn't shown yet.
    fraEvents->setVisible(lstItems->isHidden());
    xact->Done(false, false);
}

void frmSetup::optItems_Click(int Index)
{
    fillItems(Index);
}

void frmSetup::cmdDelete_Click()
{
    const int index = tabSetup->currentIndex();
    const QString title = index < 0 ? QString() : tabSetup->tabText(index);
    if (forms::MsgBox(AppText(1747), forms::vbYesNo + forms::vbQuestion, title, this) != forms::vbYes)
        return;
    std::shared_ptr<PelmoraData::Root> root = requireRoot();
    const int option = optionIndex();
    {
        // One transaction spans the whole press, so either all selected entries go or none.
        Velkor::TransactionPtr xact = root->StartTransaction(true, QStringLiteral("Cleanup.Delete"));
        try {
            if (option == 3) {
                root->CreateEvents()->RemoveBefore(common::fromDateTime(dtpCleanupEvents->dateTime()));
            } else {
                // i advances only past rows that stay. With A and B selected out of A, B, C: A
                // goes at 0, B moves to 0 and goes, C is then at 0 and stays, i becomes 1 and
                // equals the count.
                for (int i = 0; i < lstItems->count();) {
                    QListWidgetItem* item = lstItems->item(i);
                    if (!item->isSelected()) {
                        ++i;
                        continue;
                    }
                    const int32_t key = item->data(Qt::UserRole).toInt();
                    // The list object for this option exists because fillItems ran when the option
                    // was chosen.
                    if (option == 0)
                        mNames->Remove(key);
                    else if (option == 1)
                        mTypes->Remove(key);
                    else
                        mAccounts->Remove(item->text());
                    // takeItem hands the item over to the caller, who has to delete it; key and
                    // text must be read before this.
                    delete lstItems->takeItem(i); // the walk stays: the next item moved up
                }
            }
            xact->Done(true, false);
            return;
        } catch (...) {
            // Must come before fillItems, which starts a transaction of its own on the same root.
            xact.reset(); // rolled back: every deletion of this press is undone
            // The list shows the database again, not the items this press took out of it.
            if (option != 3)
                passOver("cmdDelete", [&] { fillItems(option); });
            // Passes on the original error; a failed reload was only logged and doesn't replace
            // it.
            throw;
        }
    }
}

void frmSetup::tim0_Timer()
{
    // The modal window keeps the main window's clock from running: the shared connection still
    // closes after its idle ticks.
    passOver("tim0", [] {
        // The window can be open before any database is set, and then there is nothing to tick.
        if (State().Root && State().Root->Database())
            State().Root->Database()->Tick();
    });
}

} // namespace PelmoraShell
