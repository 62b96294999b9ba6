// The group editor on both engines: each operation with a click or none and OK, double click or
// Cancel, the rows afterwards, the data layer's refusals, and the undo check.
#include "data/tests/fixture.h"
#include "dialogs/groups/EditGroups.h"
#include "dialogs/operands.h"
#include "dialogs/groups/ctlEditGroups.h"
#include "dialogs/tests/dlgtesthost.h"
#include "forms/widgetobject.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace PelmoraDlg;
using datatest::Engine;

// How a case ends its dialog. DoubleClick is sent to the row named by the case's clicked key, so
// such a case must have one that is listed.
enum class Action { OK, DoubleClick, Cancel };

// A test calls start(), tests IsSkipped(), then calls load(). Before load() there is no dialog,
// and list(), text() and press() have nothing to find.
class GroupsDialog : public ::testing::Test {
protected:
    // GTEST_SKIP returns from this method and not from the test that called it. The caller
    // therefore has to test IsSkipped() itself, or it would go on with a null host.
    void start(Engine engine)
    {
        const std::string skip = fx.start(engine);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        // The dialog opens its own units of work, as in the program.
        fx.unit->Done(false, true);
        fx.unit.reset();
        fx.useSession(datatest::adminSession());
        host = std::make_unique<dlgtest::TestHost>(fx.root);
    }
    void TearDown() override
    {
        // The host was built on fx.root, so it goes before the fixture that owns the collection is
        // stopped.
        host.reset();
        fx.stop();
    }

    // A fresh command per call keeps operands of an earlier load out of the next one. The result
    // is the host's answer on whether the dialog became ready; an operation it doesn't serve gives
    // false.
    bool load(int32_t operation, int32_t groupId)
    {
        cmd = std::make_shared<EditGroups>();
        cmd->setOperation(operation);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
        cmd->setOperand(QStringLiteral("GroupID"), com::Variant(groupId));
        return host->Load(forms::MakeWidgetObject<ctlEditGroups>(), cmd);
    }

    QListWidget* list() { return host->find<QListWidget>(QStringLiteral("lstGroups")); }
    QLineEdit* text() { return host->find<QLineEdit>(QStringLiteral("txtName")); }
    // Finds a row by the group key kept in its user data, so the lookup still works when texts
    // change or repeat. A group that isn't listed gives nullptr.
    QListWidgetItem* row(int32_t key)
    {
        for (int i = 0; i < list()->count(); ++i)
            if (list()->item(i)->data(Qt::UserRole).toInt() == key)
                return list()->item(i);
        return nullptr;
    }
    void click(int32_t key)
    {
        QListWidgetItem* item = row(key);
        ASSERT_NE(item, nullptr) << key;
        list()->setCurrentItem(item);
        // Setting the current item doesn't emit itemClicked in Qt, so the signal is sent by hand
        // after the row has become current.
        emit list()->itemClicked(item);
    }
    void press(const char* button) { host->find<QPushButton>(QString::fromLatin1(button))->click(); }

    // "id:text:owner" of every group, by key.
    QStringList rows()
    {
        QStringList out;
        // The fixed order by key lets two snapshots be compared as whole lists.
        for (const auto& r : fx.sdb->select(QStringLiteral(
                 R"(SELECT "GroupID", "GroupText", "GroupOwner" FROM "T_Groups" ORDER BY "GroupID")")))
            out << QStringLiteral("%1:%2:%3").arg(com::CLng(r[0])).arg(com::CStr(r[1])).arg(com::CLng(r[2]));
        return out;
    }

    datatest::CollectionFixture fx;
    std::unique_ptr<dlgtest::TestHost> host;
    std::shared_ptr<EditGroups> cmd;
};

struct GroupCase {
    const char* name;
    int32_t operation;
    // The GroupID operand. It is the group acted on when no row is clicked; a click overrides it.
    int32_t factoryGroup;
    int32_t clicked; // 0: no click
    const char* typed; // nullptr: leave the text
    Action action;
    const char* done;   // "" when the dialog stays open
    const char* before; // a row as it must be gone, "" for none
    const char* after;  // a row as it must be there, "" for none
};

class GroupsTable : public GroupsDialog,
                    public ::testing::WithParamInterface<std::tuple<Engine, GroupCase>> {};

TEST_P(GroupsTable, RowsAfterTheAction)
{
    start(std::get<0>(GetParam()));
    if (IsSkipped())
        return;
    const GroupCase& c = std::get<1>(GetParam());
    // Taken before the dialog loads, as the base for the comparisons at the end.
    const QStringList seeded = rows();
    ASSERT_TRUE(load(c.operation, c.factoryGroup));
    // The operand's group is not selected in the list, even though OK without a click will act on
    // it.
    EXPECT_EQ(list()->selectedItems().size(), 0);
    if (c.operation != TravinLib::ecoInsert) {
        EXPECT_EQ(list()->count(), 3); // Team, Board, Secret (Project is hidden from alma); never 1-3
    }
    if (c.clicked) {
        click(c.clicked);
        // A click copies the row's name into the text box, where a typed name then replaces it.
        EXPECT_EQ(text()->text(), row(c.clicked)->text());
    }
    // An empty string is not the same as nullptr here: it clears the box, and
    // InsertEmptyNamePassedOn expects the empty name to be stored.
    if (c.typed)
        text()->setText(QString::fromUtf8(c.typed));
    switch (c.action) {
    case Action::OK:
        press("cmdOK");
        break;
    case Action::Cancel:
        press("cmdCancel");
        break;
    case Action::DoubleClick:
        emit list()->itemDoubleClicked(row(c.clicked));
        break;
    }
    // The streamed part is evaluated only when the expectation fails, so front() isn't called on
    // an empty list.
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(host->done.join(QLatin1Char(',')), QString::fromLatin1(c.done));
    const QStringList now = rows();
    if (*c.before) {
        // Proves that the row was there to begin with; otherwise its absence afterwards would say
        // nothing.
        EXPECT_TRUE(seeded.contains(QString::fromUtf8(c.before)));
        EXPECT_FALSE(now.contains(QString::fromUtf8(c.before))) << now.join(u' ').toStdString();
    }
    if (*c.after) {
        EXPECT_TRUE(now.contains(QString::fromUtf8(c.after))) << now.join(u' ').toStdString();
    }
    // With neither row given, nothing may have changed. With only an after row, the case is an
    // insert and the table must have grown by exactly one.
    if (!*c.before && !*c.after) {
        EXPECT_EQ(now, seeded);
    } else if (!*c.before) {
        EXPECT_EQ(now.size(), seeded.size() + 1);
    }

    // The undo check after every executed command: undo and redo answer False and change nothing.
    if (host->done == QStringList{QStringLiteral("OK")}) {
        EXPECT_TRUE(host->executor().CanUndo());
        EXPECT_FALSE(host->Undo());
        EXPECT_FALSE(host->Redo());
        EXPECT_EQ(rows(), now);
    }
}

// Operation 1 inserts, 2 deletes and 3 updates. In UpdateClickedGroup the operand is 5 but row 6
// is clicked, so "6:Secret:1" becomes "6:Secret 2:1": the click decides the group and the owner
// stays. Inserts expect key 8 and owner 3.
const GroupCase kGroupCases[] = {
    {"InsertOK", 1, 0, 0, "Sales", Action::OK, "OK", "", "8:Sales:3"},
    {"InsertEmptyNamePassedOn", 1, 0, 0, "", Action::OK, "OK", "", "8::3"},
    {"InsertCancel", 1, 0, 0, "Sales", Action::Cancel, "Cancel", "", ""},
    {"UpdateFactoryGroup", 3, 5, 0, "Board 2", Action::OK, "OK", "5:Board:2", "5:Board 2:2"},
    {"UpdateClickedGroup", 3, 5, 6, "Secret 2", Action::OK, "OK", "6:Secret:1", "6:Secret 2:1"},
    {"UpdateDoubleClickDoesNothing", 3, 5, 6, nullptr, Action::DoubleClick, "", "", ""},
    {"UpdateCancel", 3, 5, 6, "Other", Action::Cancel, "Cancel", "", ""},
    {"DeleteFactoryGroup", 2, 5, 0, nullptr, Action::OK, "OK", "5:Board:2", ""},
    {"DeleteClickedByOK", 2, 5, 6, nullptr, Action::OK, "OK", "6:Secret:1", ""},
    {"DeleteDoubleClick", 2, 5, 4, nullptr, Action::DoubleClick, "OK", "4:Team:3", ""},
    {"DeleteCancel", 2, 5, 4, nullptr, Action::Cancel, "Cancel", "", ""},
};

INSTANTIATE_TEST_SUITE_P(
    Groups, GroupsTable, ::testing::Combine(datatest::allEngines(), ::testing::ValuesIn(kGroupCases)),
    [](const auto& info) {
        // Test names must be unique and made of letters, digits and underscores, which binds the
        // name field of a new case too.
        return datatest::engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

class GroupsEngines : public GroupsDialog, public ::testing::WithParamInterface<Engine> {};

TEST_P(GroupsEngines, RefusalsReachOnErrorAndTheDialogStaysOpen)
{
    start(GetParam());
    if (IsSkipped())
        return;
    const QStringList seeded = rows();
    // A standard group is never deleted (4192).
    ASSERT_TRUE(load(TravinLib::ecoDelete, 2));
    press("cmdOK");
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].number, com::appErrorNumber(4192));
    EXPECT_TRUE(host->done.isEmpty());
    // isVisibleTo asks whether the control would show if the host did, so the check works without
    // the host on screen.
    EXPECT_TRUE(host->control()->isVisibleTo(host.get()));
    // The last group is never deleted (4195).
    fx.sdb->exec(QStringLiteral(R"(DELETE FROM "T_Groups" WHERE "GroupID" IN (5, 6))"));
    // The host keeps errors across loads; without this the count below would be 2.
    host->errors.clear();
    ASSERT_TRUE(load(TravinLib::ecoDelete, 4));
    // With 5 and 6 gone, 4 is the one group left of the three listed. Here the refusal is reached
    // by double click instead of OK.
    emit list()->itemDoubleClicked(row(4));
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].number, com::appErrorNumber(4195));
    EXPECT_TRUE(host->done.isEmpty());
    // The two rows missing are those removed by the statement above; neither refused delete took
    // one.
    EXPECT_EQ(rows().size(), seeded.size() - 2);
}

TEST_P(GroupsEngines, UnservedOperationIsNotReady)
{
    start(GetParam());
    if (IsSkipped())
        return;
    const QStringList seeded = rows();
    // Copy is refused while loading, before a button could be pressed.
    EXPECT_FALSE(load(TravinLib::ecoCopy, 5));
    EXPECT_EQ(rows(), seeded);
}

INSTANTIATE_TEST_SUITE_P(Groups, GroupsEngines, datatest::allEngines(), datatest::engineParamName);

TEST_F(GroupsDialog, OperandsAndTheirConversions)
{
    auto c = std::make_shared<EditGroups>();
    c->setOperand(QStringLiteral("GroupID"), com::Variant(QStringLiteral("12")));
    c->setOperand(QStringLiteral("GroupName"), com::Variant(QStringLiteral("Sales")));
    // Operand names are case-sensitive. The misspelt name raises no error, and GroupID still reads
    // 12 afterwards.
    c->setOperand(QStringLiteral("groupid"), com::Variant(99));
    EXPECT_EQ(com::CLng(c->Operand(QStringLiteral("GroupID"))), 12);
    EXPECT_EQ(com::CStr(c->Operand(QStringLiteral("GroupName"))), QStringLiteral("Sales"));
    EXPECT_TRUE(c->Operand(QStringLiteral("groupname")).isEmpty());
    EXPECT_EQ(datatest::CollectionFixture::errorOf([&] { c->setOperand(QStringLiteral("GroupID"), com::Variant(QStringLiteral("x"))); }), 13);
    // 1e12 is a number but doesn't fit 32 bits, so it gives a different error from the text "x"
    // above.
    EXPECT_EQ(datatest::CollectionFixture::errorOf([&] { c->setOperand(QStringLiteral("GroupID"), com::Variant(1e12)); }), 6);
    EXPECT_EQ(c->DialogClass(), QStringLiteral("PelmoraDlg.ctlEditGroups"));
}

TEST_F(GroupsDialog, ScreenOfUpdateWithSixGroups)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    fx.sdb->exec(QStringLiteral(R"(INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (8, 'Sales', 3, 5))"));
    fx.sdb->exec(QStringLiteral(R"(INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (9, 'Support', 3, 6))"));
    fx.sdb->exec(QStringLiteral(R"(INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos") VALUES (10, 'Workshop', 3, 7))"));
    ASSERT_TRUE(load(TravinLib::ecoUpdate, 5));
    // The three groups alma sees from the seed plus the three inserted above.
    EXPECT_EQ(list()->count(), 6);
    EXPECT_EQ(text()->text(), QStringLiteral("Board"));
    EXPECT_EQ(text()->maxLength(), 50);
    EXPECT_EQ(host->dialog()->Name(), QStringLiteral("Group"));
    dlgtest::SaveScreen(host.get(), QStringLiteral("ctlEditGroups"));
}

} // namespace
