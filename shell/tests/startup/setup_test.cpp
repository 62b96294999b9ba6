// The setup window on keyed SQLCipher databases made from the template and seeded: the tabs and
// their gate, the administrator login and the password change, Apply as one table, the clean-up
// list and its Delete walk, backup and restore, and the data-link editor.
#include "shell/startup/frmSetup.h"
#include "shell/tests/startup/startuptest.h"

#include "common/oledatetime.h"
#include "connection/transaction.h"
#include "data/Root.h"
#include "data/SuperUser.h"
#include "data/modWin32.h"
#include "data/tests/fixture.h"
#include "forms/tests/formstesting.h"

#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

using namespace PelmoraShell;
using startuptest::app;
using startuptest::StartupSession;

namespace {

// The cast is on a reference, so a dialog that is not a frmSetup throws std::bad_cast in the
// callback instead of handing the test a null pointer.
frmSetup& form(QDialog& d)
{
    return dynamic_cast<frmSetup&>(d);
}

// Gives the tabs' keys from left to right. They come from the tab data, not the captions, so the
// tests don't depend on the visible wording.
QStringList tabKeys(frmSetup& f)
{
    QStringList keys;
    for (int i = 0; i < f.tabSetup->count(); ++i)
        keys << f.tabSetup->tabData(i).toString();
    return keys;
}

// A seeded session logged in as the administrator alma, with the super-user password "secret".
class AdminSetup : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp early. GoogleTest then skips the test body but still runs
    // TearDown, which is why TearDown checks AdminSession before using it.
    void SetUp() override
    {
        ASSERT_EQ(s.skip, "");
        s.setSharedFolder(s.goodFolder());
        Velkor::TransactionPtr x = State().Root->StartTransaction(true, QStringLiteral("Test"));
        PelmoraData::StoreSuperUserPassword(*State().Root->Database(), com::Variant(QStringLiteral("secret")), false);
        // The session logs in under the same tag that the tests later hand to Execute. A window
        // run with tag 0 is the start-up form instead.
        State().Root->Login(State().SessionTag);
        x->Done(true, false);
    }
    // Ends the administrator session that a login in the window leaves running; closing the window
    // does not end it. PasswordChange also relies on this for the session it opens last.
    void TearDown() override
    {
        if (State().AdminSession) {
            Velkor::TransactionPtr x = State().Root->StartTransaction(true, QStringLiteral("Test"));
            State().AdminSession->End();
            x->Done(true, false);
        }
    }
    // Logs in as administrator inside the window.
    static void adminLogin(frmSetup& f, const QString& password = QStringLiteral("secret"))
    {
        f.txtPassword[0]->setText(password);
        f.cmdLogin->click();
    }

    // As a member, the session exists before SetUp and outlives TearDown, so its database is still
    // there when the administrator session is ended.
    StartupSession s{true, QStringLiteral("alma")};
};

// ---- Tabs

TEST(SetupTabs, TheStartUpFormShowsOnlyTheDatabaseTabAndCloseGivesFalse)
{
    StartupSession s(false);
    ASSERT_EQ(s.skip, "");
    s.setSharedFolder(s.goodFolder());
    QStringList keys;
    // Both flags start as the opposite of what is expected, so the test also fails if the callback
    // never runs.
    bool restoreShown = true, backupShown = false;
    s.modal.answer([&](QDialog& d) {
        frmSetup& f = form(d);
        keys = tabKeys(f);
        // isVisible is true only while the window is on screen, so both buttons have to be read
        // before Close is clicked.
        restoreShown = f.cmdRestore->isVisible();
        backupShown = f.cmdBackup->isVisible();
        EXPECT_EQ(f.txtShared->text(), s.machineSharedFolder());
        forms::testing::SavePicture(&d, QStringLiteral("frmSetup"));
        f.cmdClose->click();
    });
    frmSetup w;
    EXPECT_FALSE(w.Execute(0));
    EXPECT_EQ(keys, QStringList{QStringLiteral("DATABASE")});
    EXPECT_FALSE(restoreShown);
    EXPECT_TRUE(backupShown);
    EXPECT_TRUE(s.shown.empty());
}

// Four readings of the current tab: on opening, after selecting DATABASE, after selecting CLEANUP,
// and after a failed login followed by CLEANUP again. Each has to be PASSWORD.
TEST_F(AdminSetup, WithoutTheAdministratorDatabaseAndCleanupSelectPassword)
{
    QStringList seen;
    s.modal.answer([&](QDialog& d) {
        frmSetup& f = form(d);
        seen << f.CurrentTab();
        f.SelectTab(QStringLiteral("DATABASE"));
        seen << f.CurrentTab();
        f.SelectTab(QStringLiteral("CLEANUP"));
        seen << f.CurrentTab();
        adminLogin(f, QStringLiteral("wrong"));
        f.SelectTab(QStringLiteral("CLEANUP"));
        seen << f.CurrentTab();
        f.cmdClose->click();
    });
    frmSetup w;
    EXPECT_FALSE(w.Execute(State().SessionTag));
    EXPECT_EQ(seen, QStringList({"PASSWORD", "PASSWORD", "PASSWORD", "PASSWORD"}));
    // Exactly one message is expected, from the wrong password. Being sent back to the password
    // tab shows none.
    EXPECT_EQ(s.shownNumbers(), std::vector<int32_t>{app(903)});
    EXPECT_FALSE(State().AdminSession);
}

TEST_F(AdminSetup, TheAdministratorLoginOpensTheDatabaseTabWithRestore)
{
    s.modal.answer([&](QDialog& d) {
        frmSetup& f = form(d);
        adminLogin(f);
        // No SelectTab comes before this, so the login itself has to switch to the database tab.
        EXPECT_EQ(f.CurrentTab(), QStringLiteral("DATABASE"));
        EXPECT_FALSE(f.cmdLogin->isEnabled());
        EXPECT_TRUE(f.cmdRestore->isVisible());
        f.cmdClose->click();
    });
    frmSetup w;
    w.Execute(State().SessionTag);
    // Checked after the window has closed: the administrator session belongs to State(), not to
    // the form.
    EXPECT_TRUE(State().AdminSession && State().AdminSession->Running());
    EXPECT_TRUE(s.shown.empty());
}

// ---- Password change

struct ChangeCase {
    // Becomes part of the test's name, so GoogleTest allows only letters, digits and underscores
    // here, and each case needs its own.
    const char* name;
    QString current, first, repeat;
    // The full list of expected message numbers over both presses, in order; empty means that
    // nothing may be shown.
    std::vector<int32_t> shown;
    // Decides the expected state of the buttons, whether an administrator session runs afterwards,
    // and which password is tried at the end.
    bool changed;
};

class PasswordChange : public AdminSetup, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PasswordChange, TheSecondPressChanges)
{
    const ChangeCase& c = GetParam();
    bool revealedOnly = false;
    bool buttonsOff = false;
    s.modal.answer([&](QDialog& d) {
        frmSetup& f = form(d);
        f.txtPassword[0]->setText(c.current);
        // The first press only uncovers the fields for the new password and turns the button into
        // Apply. This also holds for WrongCurrent: the frame opens although "wrong" is in the
        // first field.
        f.cmdLoginChange->click();
        revealedOnly = !f.fraNewPassword->isHidden() && f.cmdLoginChange->text() == QStringLiteral("&Apply") &&
                       !State().AdminSession;
        f.txtPassword[1]->setText(c.first);
        f.txtPassword[2]->setText(c.repeat);
        f.cmdLoginChange->click();
        // Both buttons go off only after a successful change, which also logs the administrator
        // in. After a mismatch or a wrong current password this stays false.
        buttonsOff = !f.cmdLogin->isEnabled() && !f.cmdLoginChange->isEnabled();
        if (c.changed) {
            EXPECT_TRUE(f.fraNewPassword->isHidden());
            // After a success the new password has moved up into the first field: with "Success"
            // it holds n3w, no longer secret.
            EXPECT_EQ(f.txtPassword[0]->text(), c.first);
            EXPECT_EQ(f.cmdLoginChange->text(), QStringLiteral("&Change password"));
        }
        f.cmdClose->click();
    });
    frmSetup w;
    w.Execute(State().SessionTag);
    EXPECT_TRUE(revealedOnly);
    EXPECT_EQ(buttonsOff, c.changed);
    EXPECT_EQ(s.shownNumbers(), c.shown);
    EXPECT_EQ(State().AdminSession != nullptr, c.changed);
    // Which password opens a session now.
    if (State().AdminSession) {
        // The session opened by the change is ended and released first, so that the login below
        // starts from none.
        Velkor::TransactionPtr x = State().Root->StartTransaction(true, QStringLiteral("Test"));
        State().AdminSession->End();
        x->Done(true, false);
        State().AdminSession.reset();
    }
    const QString works = c.changed ? c.first : QStringLiteral("secret");
    Velkor::TransactionPtr x = State().Root->StartTransaction(true, QStringLiteral("Test"));
    // Kept in State() so that TearDown ends it. For "Mismatch" the password used is still secret,
    // for "Success" it is n3w.
    State().AdminSession = State().Root->SuperUser(works);
    x->Done(true, false);
}

// In "Mismatch" the two entries differ only in case, n3w against N3w, so the comparison has to be
// case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordChange,
    ::testing::Values(ChangeCase{"Success", "secret", "n3w", "n3w", {}, true},
                      ChangeCase{"Mismatch", "secret", "n3w", "N3w", {app(1790)}, false},
                      ChangeCase{"WrongCurrent", "wrong", "n3w", "n3w", {app(903)}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Apply

enum class Folder { Missing, Unreachable, Good, Unwritable, GoodLoginFails };

struct ApplyCase {
    const char* name;
    Folder folder;
    bool oldUnreachable; // the start-up form with the old data link's database gone
    // The expected result of Execute, and also whether the machine setting, State().SharedFolder
    // and Root's database change. They change together or not at all.
    bool applied;
    // The test compares only whether this list is empty, so a 0 means that some message is
    // expected, not that its number is 0.
    std::vector<int32_t> shown;
};

// Not built on AdminSetup, because the user, the old folder and the login all depend on the case.
class Apply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(Apply, ChangesRootAndTheSettingOnlyForAWorkingFolder)
{
    const ApplyCase& c = GetParam();
    StartupSession s(true, c.folder == Folder::GoodLoginFails ? QStringLiteral("eve") : QStringLiteral("alma"));
    ASSERT_EQ(s.skip, "");
    const QString before = c.oldUnreachable ? s.unreachableFolder() : s.goodFolder();
    s.setSharedFolder(before);
    if (c.oldUnreachable) {
        // Gives Root a database read from the data link in the unreachable folder. Nothing can be
        // stored in it, so the password and the login are set up only in the other branch.
        Velkor::DatabasePtr gone = std::make_shared<Velkor::Database>();
        QString file = QDir(before).filePath(QStringLiteral("Pelmora.udl"));
        gone->ReadStorage(file);
        State().Root->setDatabase(gone);
    } else {
        Velkor::TransactionPtr x = State().Root->StartTransaction(true, QStringLiteral("Test"));
        PelmoraData::StoreSuperUserPassword(*State().Root->Database(), com::Variant(QStringLiteral("secret")), false);
        // eve is left without a login here, so that the one made by Apply is her first and can
        // fail.
        if (c.folder != Folder::GoodLoginFails)
            State().Root->Login(State().SessionTag);
        x->Done(true, false);
    }
    // Holding this pointer keeps the old database alive, so a new one cannot get the same address
    // and the comparisons at the end are reliable.
    const Velkor::DatabasePtr earlier = State().Root->Database();
    QString target;
    switch (c.folder) {
    case Folder::Missing: target = QStringLiteral("/no/such/folder"); break;
    case Folder::Unreachable: target = s.unreachableFolder(); break;
    default: target = s.goodFolder(); break;
    }
    // Refuses each settings write, whatever the name, to act out a machine where the setting can't
    // be stored.
    if (c.folder == Folder::Unwritable)
        PelmoraData::SetRegistryWriteCheck([](const QString&) { return false; });
    const int32_t tag = c.oldUnreachable ? 0 : State().SessionTag;
    if (c.oldUnreachable)
        State().SessionTag = 0;
    s.modal.answer([&](QDialog& d) {
        frmSetup& f = form(d);
        // With a session the database tab lies behind the administrator login; the start-up form,
        // with tag 0, shows it without one.
        if (tag != 0 && c.folder != Folder::GoodLoginFails) {
            f.txtPassword[0]->setText(QStringLiteral("secret"));
            f.cmdLogin->click();
        }
        f.txtShared->setText(target);
        f.cmdSharedApply->click();
        // Close is clicked whatever Apply did. Execute's result therefore tells whether Apply
        // worked, not how the window was left.
        f.cmdClose->click();
    });
    if (c.folder == Folder::GoodLoginFails)
        s.modal.answer([](QDialog& d) { d.reject(); }); // the first-use window that Apply's login opens
    frmSetup w;
    EXPECT_EQ(w.Execute(tag), c.applied);
    // The write check outlives the window, so it is cleared here; otherwise later tests would be
    // refused their writes too.
    PelmoraData::SetRegistryWriteCheck({});
    EXPECT_EQ(s.shownNumbers().empty(), c.shown.empty())
        << (s.shown.empty() ? std::string() : s.shown.size() > 1 ? (s.shown[1].description() + QString::number(s.shown[1].number(), 16)).toStdString() : (s.shown[0].description() + QStringLiteral(" #") + QString::number(s.shown[0].number(), 16) + s.shown[0].source()).toStdString());
    if (c.applied) {
        EXPECT_EQ(s.machineSharedFolder(), target);
        EXPECT_EQ(State().SharedFolder, target);
        EXPECT_NE(State().Root->Database(), earlier);
    } else {
        EXPECT_EQ(s.machineSharedFolder(), before);
        EXPECT_EQ(State().Root->Database(), earlier);
    }
}

// Two rows are easy to misread. "OldDatabaseUnreachableAtStartUp" shows a message and is still
// applied, while "LoginFails" is not applied and shows none, since the user merely dismissed the
// first-use window.
INSTANTIATE_TEST_SUITE_P(
    Table, Apply,
    ::testing::Values(ApplyCase{"BadFolder", Folder::Missing, false, false, {app(900)}},
                      ApplyCase{"UnreachableDatabase", Folder::Unreachable, false, false, {0}},
                      ApplyCase{"SettingsNotWritable", Folder::Unwritable, false, false, {0}},
                      ApplyCase{"GoodFolder", Folder::Good, false, true, {}},
                      ApplyCase{"OldDatabaseUnreachableAtStartUp", Folder::Good, true, true, {0}},
                      ApplyCase{"LoginFails", Folder::GoodLoginFails, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Clean-up

TEST_F(AdminSetup, DeleteRemovesAdjacentSelectedItemsAndThePickerStartsAQuarterBack)
{
    for (const char* n : {"Spare one", "Spare two", "Spare three"})
        s.exec(QStringLiteral("INSERT INTO \"T_Names\" (\"NameText\", \"NameOwner\", \"NameColor\") VALUES ('%1', 2, -1)")
                   .arg(QLatin1String(n)));
    QStringList before, after;
    QDateTime picker;
    s.boxes.answer(forms::vbYes);
    s.modal.answer([&](QDialog& d) {
        frmSetup& f = form(d);
        adminLogin(f);
        f.SelectTab(QStringLiteral("CLEANUP"));
        picker = f.dtpCleanupEvents->dateTime();
        for (int i = 0; i < f.lstItems->count(); ++i)
            before << f.lstItems->item(i)->text();
        forms::testing::SavePicture(&d, QStringLiteral("frmSetup-cleanup"));
        // Rows 0 and 1 are neighbours on purpose. Once row 0 is removed, the old row 1 becomes row
        // 0, and a walk that simply counted upwards would skip it. Only the third item may remain.
        f.lstItems->item(0)->setSelected(true);
        f.lstItems->item(1)->setSelected(true);
        f.cmdDelete->click();
        for (int i = 0; i < f.lstItems->count(); ++i)
            after << f.lstItems->item(i)->text();
        f.cmdClose->click();
    });
    frmSetup w;
    w.Execute(State().SessionTag);
    EXPECT_TRUE(s.shown.empty());
    // The expected date is a literal, so it holds only while the session's present moment is
    // fixed.
    EXPECT_EQ(picker, QDateTime(QDate(2024, 2, 15), QTime(10, 0)));
    ASSERT_EQ(before.size(), 3);
    EXPECT_EQ(after, QStringList{before[2]});
    // Counts in the database as well, because the list alone could lose its rows without anything
    // being deleted.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Names\" WHERE \"NameText\" LIKE 'Spare%'")), 1);
    ASSERT_EQ(s.boxes.requests().size(), 1u);
    EXPECT_EQ(s.boxes.requests()[0].prompt, QStringLiteral("Do you want to delete all selected items ?"));
}

TEST_F(AdminSetup, OptionThreeHandsThePickersDateToRemoveBefore)
{
    // Event dates are stored as day numbers, so whole days can be added and taken off. With the
    // cut at 1 March 2024, event 1 runs from 20 to 21 February and events 2 and 3 from 2 to 3
    // March. Midnight keeps the number whole, which arg() prints exactly; its default six digits
    // would cut off a time of day.
    const double cut = common::fromDateTime(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    s.exec(QStringLiteral("UPDATE \"T_Events\" SET \"EvtStart\" = %1, \"EvtStop\" = %2 WHERE \"EvtID\" = 1").arg(cut - 10).arg(cut - 9));
    s.exec(QStringLiteral("UPDATE \"T_Events\" SET \"EvtStart\" = %1, \"EvtStop\" = %2 WHERE \"EvtID\" IN (2, 3)").arg(cut + 1).arg(cut + 2));
    s.boxes.answer(forms::vbYes);
    bool listHidden = false;
    s.modal.answer([&](QDialog& d) {
        frmSetup& f = form(d);
        adminLogin(f);
        f.SelectTab(QStringLiteral("CLEANUP"));
        f.optItems[3]->click();
        // The third option swaps the item list for the frame with the date picker.
        listHidden = f.lstItems->isHidden() && !f.fraEvents->isHidden();
        f.dtpCleanupEvents->setDateTime(common::toDateTime(cut));
        f.cmdDelete->click();
        f.cmdClose->click();
    });
    frmSetup w;
    w.Execute(State().SessionTag);
    EXPECT_TRUE(listHidden);
    EXPECT_TRUE(s.shown.empty());
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Events\" WHERE \"EvtID\" = 1")), 0);
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Events\" WHERE \"EvtID\" IN (2, 3)")), 2);
}

// ---- Backup, restore, editor

TEST_F(AdminSetup, RestoreAfterYesGivesTheEarlierRowsBack)
{
    // The answers are used up in order: No for the first press of Restore, Yes for the second.
    s.boxes.answer(forms::vbNo);
    s.boxes.answer(forms::vbYes);
    s.modal.answer([&](QDialog& d) {
        frmSetup& f = form(d);
        adminLogin(f);
        // The backup is made before the row "Later" is inserted, so a real restore has to make
        // that row vanish.
        f.cmdBackup->click();
        s.exec(QStringLiteral("INSERT INTO \"T_Names\" (\"NameText\", \"NameOwner\", \"NameColor\") VALUES ('Later', 2, -1)"));
        f.cmdRestore->click(); // No
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Names\" WHERE \"NameText\" = 'Later'")), 1);
        f.cmdRestore->click(); // Yes
        f.cmdClose->click();
    });
    frmSetup w;
    w.Execute(State().SessionTag);
    EXPECT_TRUE(s.shown.empty()) << (s.shown.empty() ? "" : (s.shown[0].description() + QStringLiteral(" #") + QString::number(s.shown[0].number(), 16) + s.shown[0].source()).toStdString());
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Names\" WHERE \"NameText\" = 'Later'")), 0);
    // Both questions come from Restore; making the backup asks nothing.
    ASSERT_EQ(s.boxes.requests().size(), 2u);
    EXPECT_EQ(s.boxes.requests()[0].defaultIndex(), 1);
    // The question's title is the button's caption without its accelerator mark.
    EXPECT_EQ(s.boxes.requests()[0].title, QStringLiteral("Restore"));
}

// Two dialogs are nested here. The first answer goes to the setup window, whose click opens the
// editor; the second answer goes to the editor, and Close is clicked only after that has ended.
TEST_F(AdminSetup, TheEditorsFileTestOpensAndHoldsNoPassword)
{
    s.modal.answer([&](QDialog& d) {
        frmSetup& f = form(d);
        adminLogin(f);
        f.cmdSharedOpen->click();
        f.cmdClose->click();
    });
    QString link;
    s.modal.answer([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("DataLinkEditor"));
        forms::testing::SavePicture(&d, QStringLiteral("DataLinkEditor"));
        d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    frmSetup w;
    w.Execute(State().SessionTag);
    EXPECT_TRUE(s.shown.empty()) << (s.shown.empty() ? "" : (s.shown[0].description() + QStringLiteral(" #") + QString::number(s.shown[0].number(), 16) + s.shown[0].source()).toStdString());
    QFile file(QDir(s.machineSharedFolder()).filePath(QStringLiteral("Pelmora.udl")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // The file is UTF-16 behind a two-byte order mark. The mark is skipped and the remaining bytes
    // are halved to get code units: 202 bytes give 100 characters.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2), (raw.size() - 2) / 2);
    EXPECT_FALSE(text.contains(QStringLiteral("assword"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_FALSE(text.contains(datatest::SessionDatabase::key())) << text.toStdString();
    // The link still has to open although the key is not in it, so the key must come from
    // somewhere other than this file.
    EXPECT_NO_THROW(frmSetup::TestOpen(s.machineSharedFolder()));
}

} // namespace

