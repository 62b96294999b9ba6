// Login and the first-use window on keyed SQLCipher databases made from the template: an unknown
// login opens the window, another failure is a notice; the window's table of databases and
// choices, what it lists, and the refusals (letter case, a second user without the right to make
// the first group).
#include "shell/startup/frmCreate.h"
#include "shell/startup/login.h"
#include "shell/tests/startup/startuptest.h"

#include "connection/tests/velkortest.h"
#include "data/Root.h"
#include "data/tests/fixture.h"
#include "forms/tests/formstesting.h"
#include "platform/registry/usersettings.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>

using namespace PelmoraShell;
using startuptest::app;
using startuptest::StartupSession;

namespace {

// The cast to a reference throws std::bad_cast when the scripted dialog is some other window, so a
// test cannot go on pressing buttons in the wrong form.
frmCreate& form(QDialog& d)
{
    return dynamic_cast<frmCreate&>(d);
}

// "none" is the default handed back when nothing is stored, which lets a test tell a missing
// setting from a stored group number such as "4".
QString savedGroup()
{
    return registry::GetSetting(kAppTitle, QStringLiteral("Main"), QStringLiteral("Group"), QStringLiteral("none"));
}

// ---- Login

TEST(Login, AnUnknownLoginOpensTheFirstUseWindow)
{
    StartupSession s(false);
    ASSERT_EQ(s.skip, "");
    QString caption;
    // The answer has to be scripted before Login is called, because the window is modal and Login
    // does not return until a button is pressed. The caption is copied out here since the window
    // is not at hand afterwards.
    s.modal.answer([&](QDialog& d) {
        caption = d.windowTitle();
        form(d).cmdCancel->click();
    });
    EXPECT_FALSE(Login());
    EXPECT_EQ(s.modal.shown(), std::vector<QString>{QStringLiteral("frmCreate")});
    EXPECT_EQ(caption, QStringLiteral("Pel Mora Update(eve)"));
    EXPECT_TRUE(s.boxes.requests().empty());
    EXPECT_TRUE(s.shown.empty());
}

TEST(Login, AKnownLoginLogsInWithoutAWindow)
{
    StartupSession s(true, QStringLiteral("alma"));
    ASSERT_EQ(s.skip, "");
    EXPECT_TRUE(Login());
    EXPECT_EQ(State().Root->UserName(), datatest::kAlma);
    // Read from the table and not from Root, so the check covers what the login stored and not
    // just what it keeps in memory.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT \"UserSession\" FROM \"T_Users\" WHERE \"UserName\" = 'alma'")), 7);
}

TEST(Login, AnotherFailureIsAModalNoticeAndFalse)
{
    StartupSession s(true, QStringLiteral("alma"));
    ASSERT_EQ(s.skip, "");
    // The hook gets the name of each database step and throws at "Open", which stands for a server
    // that cannot be reached. Wrapping the step in QByteArray compares the text; comparing the two
    // char pointers would compare addresses.
    Velkor::DatabaseTestAccess::setStepHook(*State().Root->Database(), [](const char* step) {
        if (QByteArray(step) == "Open")
            throw com::ComError(0x80004005, QStringLiteral("Test"), QStringLiteral("The server went away."));
    });
    QString notice;
    s.modal.answer([&](QDialog& d) {
        // If the window has no txtError the notice stays empty and the check after Login fails
        // with a message, where an unchecked pointer would crash the test.
        if (const auto* text = d.findChild<QPlainTextEdit*>(QStringLiteral("txtError")))
            notice = text->toPlainText();
        d.accept();
    });
    EXPECT_FALSE(Login());
    // The failure comes through the message window and not through a message box, so the box list
    // stays empty while the modal list gets one entry.
    EXPECT_TRUE(s.boxes.requests().empty());
    ASSERT_EQ(s.modal.shown().size(), 1u); // the message window's notice
    EXPECT_NE(notice.indexOf(QStringLiteral("The server went away.")), -1) << notice.toStdString();
}

// The login's unit of work must be committed: a login whose commit fails is no login.
TEST(Login, AFailedCommitOfTheLoginIsAModalNoticeAndFalse)
{
    StartupSession s(true, QStringLiteral("alma"));
    ASSERT_EQ(s.skip, "");
    // Throwing at "CommitTrans" lets the steps before it succeed, so this covers a login that
    // fails at its very last step.
    Velkor::DatabaseTestAccess::setStepHook(*State().Root->Database(), [](const char* step) {
        if (QByteArray(step) == "CommitTrans")
            throw com::ComError(0x80004005, QStringLiteral("Test"), QStringLiteral("The disk is full."));
    });
    QString notice;
    s.modal.answer([&](QDialog& d) {
        if (const auto* text = d.findChild<QPlainTextEdit*>(QStringLiteral("txtError")))
            notice = text->toPlainText();
        d.accept();
    });
    EXPECT_FALSE(Login());
    ASSERT_EQ(s.modal.shown().size(), 1u);
    EXPECT_NE(notice.indexOf(QStringLiteral("The disk is full.")), -1) << notice.toStdString();
    // Takes the hook off while Root and its database still exist, so a later commit on this
    // database does not meet the failure.
    Velkor::DatabaseTestAccess::setStepHook(*State().Root->Database(), nullptr);
}

TEST(Login, SessionTagZeroOnlyLoadsTheSharedSettings)
{
    StartupSession s(false);
    ASSERT_EQ(s.skip, "");
    // The name eve has no account in this unseeded database and would open the first-use window.
    // With tag 0 Login answers True with no user logged in (UserName 0) and no window.
    State().SessionTag = 0;
    EXPECT_TRUE(Login());
    EXPECT_EQ(State().Root->UserName(), 0);
    EXPECT_TRUE(s.modal.shown().empty());
}

// ---- The first-use window: one table of (database, choice)

enum class Choice { OkTyped, OkListed, Cancel };

// One row of the table: the starting database, what the user does in the window, and what must be
// in the tables and settings afterwards. The counts are differences between before and after
// Login, so they do not depend on what the template already holds.
struct CreateCase {
    const char* name;
    bool seeded;
    bool otherAccountFirst; // another user already took the first account
    Choice choice;
    bool result;
    int32_t newGroups;       // groups made
    int32_t newTypes;        // types made
    bool mapped;             // the user's name is in the group it got
    // "none" is the default of savedGroup, so that value means the setting was never written.
    QString group;           // "Main"/"Group": "new" for the group made, else the text
    // Compared with whether the user's name is mapped to group 1.
    bool admin;              // the account is an administrator
    // The numbers of the errors displayed, in order; empty when the login must pass without any.
    std::vector<int32_t> shown;
};

class FirstUse : public ::testing::TestWithParam<CreateCase> {};

// Takes counts, scripts the window, runs Login and compares. For FreshTemplateOK the group and
// type counts each rise by one and "Main"/"Group" holds the new group's number. For Cancel no
// count moves and the setting still reads "none".
TEST_P(FirstUse, StoresTheLoginAndTheFirstGroup)
{
    const CreateCase& c = GetParam();
    StartupSession s(c.seeded);
    ASSERT_EQ(s.skip, "");
    // Ann logs in under her own login name, which holds only inside this block; after it the
    // session's eve is the current login again. The transaction is ended before Root is replaced.
    if (c.otherAccountFirst) {
        win32::ScopedLoginName ann(QStringLiteral("ann"));
        Velkor::TransactionPtr x = State().Root->StartTransaction(true, QStringLiteral("Test"));
        State().Root->Login(3, com::Variant(QStringLiteral("Ann")));
        x->Done(true, true);
        // The old Root has Ann logged in. A new one on a new database object makes the Login under
        // test start without a user, as another process would.
        State().Root = PelmoraData::Root::create();
        State().Root->setDatabase(s.sdb->newDatabase());
    }
    // Counted after Ann's login, so whatever her account added is not taken for eve's.
    const int32_t groupsBefore = s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Groups\""));
    const int32_t typesBefore = s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Types\""));
    const int32_t namesBefore = s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Names\""));
    s.modal.answer([&](QDialog& d) {
        frmCreate& f = form(d);
        if (c.choice == Choice::OkListed) {
            // Picks an existing name from the list instead of keeping the typed login, so the
            // account must be tied to Dorte and no new name is needed. A failed ASSERT here leaves
            // the lambda only, not the test.
            const int i = f.cboNames->findText(QStringLiteral("Dorte"));
            ASSERT_GE(i, 0);
            f.cboNames->setCurrentIndex(i);
            EXPECT_EQ(f.ChosenNameID(), datatest::kDorte);
        }
        (c.choice == Choice::Cancel ? f.cmdCancel : f.cmdOK)->click();
    });
    EXPECT_EQ(Login(), c.result);
    EXPECT_EQ(s.shownNumbers(), c.shown);

    const auto account = s.select(QStringLiteral("SELECT \"NameID\" FROM \"T_Users\" WHERE \"UserName\" = 'eve'"));
    // Both a missing row and a row without a NameID count as not stored: an account without a name
    // is no finished first use.
    const bool stored = !account.empty() && !account[0][0].isNull();
    EXPECT_EQ(stored, c.result);
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Groups\"")) - groupsBefore, c.newGroups);
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Types\"")) - typesBefore, c.newTypes);
    if (!c.result) {
        // A refused or cancelled first use must leave no name behind either. The test returns here
        // because the checks below need the account's NameID.
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Names\"")), namesBefore);
        EXPECT_EQ(savedGroup(), c.group);
        return;
    }
    const int32_t nameId = com::CLng(account[0][0]);
    // A listed choice reuses the existing name. A typed one makes a new name whose text is the
    // login, and the query asks for that number and text together, so a link to some other name
    // gives 0.
    if (c.choice == Choice::OkListed)
        EXPECT_EQ(nameId, datatest::kDorte);
    else
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Names\" WHERE \"NameID\" = %1 AND \"NameText\" = 'eve'")
                               .arg(nameId)),
                  1);
    if (c.group == QStringLiteral("new")) {
        const int32_t group = s.scalar(QStringLiteral("SELECT \"GroupID\" FROM \"T_Groups\" WHERE \"GroupText\" = 'Personale'"));
        EXPECT_EQ(savedGroup(), QString::number(group));
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT \"GroupOwner\" FROM \"T_Groups\" WHERE \"GroupID\" = %1").arg(group)), 3);
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT \"Pos\" FROM \"T_MapNames\" WHERE \"GroupID\" = %1 AND \"NameID\" = %2")
                               .arg(group)
                               .arg(nameId)),
                  1);
        // The join gives just the types mapped to the new group. One row therefore shows that the
        // group got a single type, and the ASSERT on the size protects the indexing that follows.
        const auto type = s.select(QStringLiteral("SELECT t.\"TypeText\", t.\"TypeColor\", t.\"TypeOwner\", m.\"Pos\" FROM "
                                                  "\"T_Types\" t JOIN \"T_MapTypes\" m ON m.\"TypeID\" = t.\"TypeID\" "
                                                  "WHERE m.\"GroupID\" = %1")
                                       .arg(group));
        ASSERT_EQ(type.size(), 1u);
        EXPECT_EQ(com::CStr(type[0][0]), QStringLiteral("Aktivitet 1"));
        EXPECT_EQ(com::CLng(type[0][1]), 255);
        EXPECT_EQ(com::CLng(type[0][2]), 3);
        EXPECT_EQ(com::CLng(type[0][3]), 1);
    } else {
        EXPECT_EQ(savedGroup(), c.group);
    }
    if (!c.mapped) {
        // Groups 1 to 3 are left out of the count. A typed name must be in none of the others (0),
        // while Dorte keeps the one mapping she had before (1).
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_MapNames\" WHERE \"NameID\" = %1 AND \"GroupID\" > 3")
                               .arg(nameId)),
                  c.choice == Choice::OkListed ? 1 : 0); // Dorte stays in Team, where she was
    }
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_MapNames\" WHERE \"NameID\" = %1 AND \"GroupID\" = 1")
                           .arg(nameId)) > 0,
              c.admin);
}

// In a seeded database nothing is made and group 4 is saved, whether the name is typed or listed.
// In the unseeded one the first user gets a new group, but when Ann came first eve is refused with
// 4190 and nothing of hers is stored.
INSTANTIATE_TEST_SUITE_P(
    Table, FirstUse,
    ::testing::Values(
        CreateCase{"FreshTemplateOK", false, false, Choice::OkTyped, true, 1, 1, true, QStringLiteral("new"), true, {}},
        CreateCase{"SeededTyped", true, false, Choice::OkTyped, true, 0, 0, false, QStringLiteral("4"), false, {}},
        CreateCase{"SeededListed", true, false, Choice::OkListed, true, 0, 0, false, QStringLiteral("4"), false, {}},
        CreateCase{"Cancel", true, false, Choice::Cancel, false, 0, 0, false, QStringLiteral("none"), false, {}},
        CreateCase{"SecondUserOnStandardGroups", false, true, Choice::OkTyped, false, 0, 0, false,
                   QStringLiteral("none"), false, {app(4190)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstUseList, LeavesOutNamesWithALoginAndTheSuperUserAndTakesAtMost255Characters)
{
    StartupSession s(true);
    ASSERT_EQ(s.skip, "");
    // The super user's name in a group of its own without an account: the list still leaves it out.
    s.exec(QStringLiteral("INSERT INTO \"T_MapNames\" (\"GroupID\", \"NameID\", \"Pos\") VALUES (4, 1, 9)"));
    QStringList listed;
    bool okWhenBlank = true;
    int maxLength = 0;
    s.modal.answer([&](QDialog& d) {
        frmCreate& f = form(d);
        for (int i = 0; i < f.cboNames->count(); ++i)
            listed << f.cboNames->itemText(i);
        // The window opens with the login already typed. That text is no list item, so
        // ChosenNameID is 0, and OK can be pressed at once.
        EXPECT_EQ(f.cboNames->currentText(), QStringLiteral("eve"));
        EXPECT_EQ(f.ChosenNameID(), 0);
        EXPECT_TRUE(f.cmdOK->isEnabled());
        forms::testing::SavePicture(&d, QStringLiteral("frmCreate"));
        // Blanks alone are no name, so OK must go off. This comes after the picture, which is to
        // show the window as it opens.
        f.cboNames->setEditText(QStringLiteral("   "));
        okWhenBlank = f.cmdOK->isEnabled();
        maxLength = f.cboNames->lineEdit()->maxLength();
        f.cmdCancel->click();
    });
    EXPECT_FALSE(Login());
    EXPECT_EQ(listed, QStringList{QStringLiteral("Dorte")});
    EXPECT_FALSE(okWhenBlank);
    EXPECT_EQ(maxLength, 255);
}

TEST(FirstUseList, ATextThatDiffersFromTheItemIsANewName)
{
    StartupSession s(true);
    ASSERT_EQ(s.skip, "");
    s.modal.answer([&](QDialog& d) {
        frmCreate& f = form(d);
        // Selects Dorte first and then edits the text. The text decides, not the earlier
        // selection: ChosenNameID falls back to 0, or the account would be tied to Dorte instead
        // of to the new name "Dorte B".
        f.cboNames->setCurrentIndex(f.cboNames->findText(QStringLiteral("Dorte")));
        f.cboNames->setEditText(QStringLiteral("Dorte B"));
        EXPECT_EQ(f.ChosenNameID(), 0);
        f.cmdOK->click();
    });
    EXPECT_TRUE(Login());
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Names\" n JOIN \"T_Users\" u ON u.\"NameID\" = n.\"NameID\" "
                                      "WHERE u.\"UserName\" = 'eve' AND n.\"NameText\" = 'Dorte B'")),
              1);
}

TEST(FirstUseList, ALoginThatDiffersOnlyInLetterCaseIsRefused)
{
    // The seeded account is "alma". "Alma" must not log in as her, and must not get an account of
    // its own beside hers either, so the number of accounts stays the same.
    StartupSession s(true, QStringLiteral("Alma"));
    ASSERT_EQ(s.skip, "");
    const int32_t users = s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Users\""));
    s.modal.answer([](QDialog& d) { form(d).cmdOK->click(); });
    EXPECT_FALSE(Login());
    EXPECT_EQ(s.shownNumbers(), std::vector<int32_t>{app(4090)});
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM \"T_Users\"")), users);
}

} // namespace
