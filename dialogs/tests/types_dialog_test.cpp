// The activity-type editor on both engines: the silent stop on an empty text, 23096, the red
// default and black from the palette (also across an executor event), the insert list and its
// refresh, update and delete, and the undo check.
#include "common/olecolor.h"
#include "data/Groups.h"
#include "data/tests/suite.h"
#include "dialogs/operands.h"
#include "dialogs/tests/dlgtesthost.h"
#include "dialogs/types/EditTypes.h"
#include "dialogs/types/ctlEditTypes.h"
#include "forms/widgetobject.h"
#include "platform/ado/tests/testserver.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace PelmoraDlg;
using datatest::Engine;
using datatest::err;

// A test may call load several times on the one host. The helpers therefore look up the control
// and its widgets afresh on each call instead of keeping pointers to an earlier dialog.
class TypesDialog : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
        ASSERT_EQ(fx.start(GetParam()), "");
        fx.unit->Done(false, true);
        fx.unit.reset();
        // Types owned by the managers' group, which alma sees; one with key 0 that is never listed.
        for (const char* row : {"(6, 'Training', 2, 32768)", "(7, 'Workshop', 2, 16711680)", "(8, 'Sick leave', 2, 8421504)",
                                "(9, 'Conference', 2, 33023)", "(0, 'Nothing', 2, 0)"})
            fx.sdb->exec(QStringLiteral(R"(INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeOwner", "TypeColor") VALUES %1)")
                             .arg(QString::fromLatin1(row)));
        // Rows inserted with explicit keys do not advance a PostgreSQL sequence. Set to 20, it
        // hands out 21 next, clear of the keys 6 to 9 used above.
        if (fx.postgres())
            fx.sdb->exec(QStringLiteral(R"(SELECT setval(pg_get_serial_sequence('"T_Types"', 'TypeID'), 20))"));
        fx.useSession(datatest::adminSession());
        // The main window has listed the groups, as at every start.
        auto xact = fx.root->StartTransaction(false, QStringLiteral("test.Groups"));
        fx.root->CreateGroups()->Enumerate();
        xact->Done(false, false);
        host = std::make_unique<dlgtest::TestHost>(fx.root);
    }
    void TearDown() override
    {
        host.reset();
        // root is null when SetUp stopped before the fixture was started; there is nothing to stop
        // then.
        if (fx.root)
            fx.stop();
    }
    bool load(int32_t operation, int32_t group, int32_t typeId = 0)
    {
        cmd = std::make_shared<EditTypes>();
        cmd->setOperation(operation);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
        // The keys go straight into the command's fields; a typeId of 0 opens the editor with no
        // type chosen.
        cmd->GroupID = group;
        cmd->TypeID = typeId;
        return host->Load(forms::MakeWidgetObject<ctlEditTypes>(), cmd);
    }
    ctlEditTypes* editor() { return dynamic_cast<ctlEditTypes*>(host->control()); }
    QListWidget* list() { return host->find<QListWidget>(QStringLiteral("lstTypes")); }
    QLineEdit* text() { return host->find<QLineEdit>(QStringLiteral("txtType")); }
    std::vector<int32_t> keys()
    {
        std::vector<int32_t> out;
        for (int i = 0; i < list()->count(); ++i)
            out.push_back(list()->item(i)->data(Qt::UserRole).toInt());
        return out;
    }
    int rowOf(int32_t key)
    {
        for (int i = 0; i < list()->count(); ++i)
            if (list()->item(i)->data(Qt::UserRole).toInt() == key)
                return i;
        return -1;
    }
    // Selects by type key, not by row, because the order of the list is not fixed here. A key that
    // is not listed fails the test and leaves the selection alone.
    void pick(int32_t key)
    {
        const int r = rowOf(key);
        ASSERT_GE(r, 0) << key;
        list()->setCurrentRow(r);
    }
    void press(const char* button) { host->find<QPushButton>(QString::fromLatin1(button))->click(); }
    // Gives 0 both for no row and for a null, so a stored 0 cannot be told from a missing row by
    // this alone.
    int32_t scalar(const QString& q)
    {
        const auto rows = fx.sdb->select(q);
        return rows.empty() || rows[0][0].isNull() ? 0 : com::CLng(rows[0][0]);
    }
    // One line per type and per group mapping, cells joined by colons. The fixed order makes two
    // snapshots equal whenever these columns hold the same data.
    QStringList snapshot()
    {
        QStringList out;
        for (const char* q : {R"(SELECT "TypeID", "TypeText", "TypeColor" FROM "T_Types" ORDER BY "TypeID")",
                              R"(SELECT "TypeID", "GroupID", "Pos" FROM "T_MapTypes" ORDER BY "TypeID", "GroupID")"})
            for (const auto& r : fx.sdb->select(QString::fromLatin1(q))) {
                QStringList cells;
                for (const auto& v : r)
                    cells << com::CStr(v);
                out << cells.join(u':');
            }
        return out;
    }
    // To be called after a stored change: the executor must offer undo, while Undo and Redo both
    // report false and leave the tables alone.
    void undoCheck()
    {
        ASSERT_TRUE(host->executor().CanUndo());
        const QStringList before = snapshot();
        EXPECT_FALSE(host->Undo());
        EXPECT_FALSE(host->Redo());
        EXPECT_EQ(snapshot(), before);
    }
    // The types of a group in their stored order; TypeID settles equal positions so that the
    // result is stable.
    std::vector<int32_t> offers(int32_t group)
    {
        std::vector<int32_t> out;
        for (const auto& r : fx.sdb->select(
                 QStringLiteral(R"(SELECT "TypeID" FROM "T_MapTypes" WHERE "GroupID" = %1 ORDER BY "Pos", "TypeID")").arg(group)))
            out.push_back(com::CLng(r[0]));
        return out;
    }

    datatest::CollectionFixture fx;
    std::unique_ptr<dlgtest::TestHost> host;
    std::shared_ptr<EditTypes> cmd;
};

TEST_P(TypesDialog, EmptyTextStopsSilentlyDeleteWithoutTypeRaises)
{
    const QStringList seeded = snapshot();
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kBoard));
    EXPECT_EQ(host->dialog()->Name(), QStringLiteral("Activity Types"));
    press("cmdOk");
    EXPECT_TRUE(host->errors.empty());
    EXPECT_FALSE(host->executor().CanUndo());
    // The same command is still in place: a stopped OK does not move on to a successor.
    EXPECT_EQ(editor()->Cmnd(), cmd);
    ASSERT_TRUE(load(TravinLib::ecoUpdate, datatest::kTeam));
    pick(datatest::kMeeting);
    EXPECT_EQ(text()->text(), QStringLiteral("Meeting"));
    EXPECT_TRUE(text()->isEnabled());
    text()->clear();
    press("cmdOk");
    EXPECT_TRUE(host->errors.empty());
    EXPECT_FALSE(host->executor().CanUndo());
    ASSERT_TRUE(load(TravinLib::ecoDelete, datatest::kTeam));
    // No type has been picked, so TypeID is 0 and validate raises instead of stopping silently.
    press("cmdOk");
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].number, err(23096));
    EXPECT_EQ(host->errors[0].description, QStringLiteral("You must select an activity type to delete."));
    EXPECT_EQ(snapshot(), seeded);
}

TEST_P(TypesDialog, NewTypeIsRedUnlessBlackIsPickedEvenAcrossAnExecutorEvent)
{
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kBoard));
    EXPECT_EQ(editor()->Cmnd()->TypeColor(), common::RGB(255, 0, 0));
    EXPECT_EQ(host->find<QLabel>(QStringLiteral("lblTypeName"))->text(), QStringLiteral("&New activity type:"));
    text()->setText(QStringLiteral("Night shift"));
    press("cmdOk");
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    // Red is the lowest byte of the colour value, so RGB(255, 0, 0) is stored as 255.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "TypeColor" FROM "T_Types" WHERE "TypeText" = 'Night shift')")), 255);
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT "TypeOwner" FROM "T_Types" WHERE "TypeText" = 'Night shift')")), 3);
    undoCheck();
    EXPECT_TRUE(text()->text().isEmpty());
    // Black from the palette, then the main window publishes operands before OK.
    text()->setText(QStringLiteral("Standby"));
    // Index 3 is the fourth palette entry, RGB(0, 0, 0). Its value 0 is a real choice and must not
    // be mistaken for "no colour yet".
    host->find<PaletteSquare>(QStringLiteral("lblColor(3)"))->clicked();
    EXPECT_EQ(editor()->Cmnd()->TypeColor(), 0);
    // Publishing the operands must refresh neither the colour back to red nor the text to empty.
    host->executor().Operands(editor()->Cmnd());
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(editor()->Cmnd()->TypeColor(), 0);
    EXPECT_EQ(text()->text(), QStringLiteral("Standby"));
    press("cmdOk");
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    // Counting rows with colour 0 proves that the row exists, which scalar on the colour itself
    // would not.
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Types" WHERE "TypeText" = 'Standby' AND "TypeColor" = 0)")), 1);
    const int32_t night = scalar(QStringLiteral(R"(SELECT "TypeID" FROM "T_Types" WHERE "TypeText" = 'Night shift')"));
    const int32_t standby = scalar(QStringLiteral(R"(SELECT "TypeID" FROM "T_Types" WHERE "TypeText" = 'Standby')"));
    // Each new type is placed at the end of the group, so the order is the order of adding.
    EXPECT_EQ(offers(datatest::kBoard), (std::vector<int32_t>{datatest::kTravel, night, standby}));
    undoCheck();
}

TEST_P(TypesDialog, InsertListsNonMembersAndDropsTheTypeJustAdded)
{
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kBoard));
    const std::vector<int32_t> listed = keys();
    EXPECT_EQ(rowOf(0), -1) << "key 0 is never listed";
    EXPECT_EQ(rowOf(datatest::kTravel), -1) << "already offered in Board";
    ASSERT_GE(rowOf(datatest::kHoliday), 0);
    EXPECT_GE(rowOf(7), 0);
    pick(datatest::kHoliday);
    EXPECT_EQ(editor()->Cmnd()->TypeID, datatest::kHoliday);
    // In insert mode an existing type is only mapped to the group, so its text and colour are
    // locked.
    EXPECT_FALSE(host->find<QFrame>(QStringLiteral("fraEdit"))->isEnabled());
    EXPECT_EQ(host->find<QLabel>(QStringLiteral("lblTypeName"))->text(), QStringLiteral("&Edit activity type:"));
    // A double click stores at once, without the OK button.
    emit list()->itemDoubleClicked(list()->currentItem());
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(rowOf(datatest::kHoliday), -1);
    EXPECT_EQ(keys().size(), listed.size() - 1);
    EXPECT_EQ(offers(datatest::kBoard), (std::vector<int32_t>{datatest::kTravel, datatest::kHoliday}));
    // The successor starts without a type. If it kept the key, the next OK would map Holiday again
    // instead of adding a new type.
    EXPECT_EQ(editor()->Cmnd()->TypeID, 0);
    undoCheck();
}

TEST_P(TypesDialog, UpdateAndDelete)
{
    ASSERT_TRUE(load(TravinLib::ecoUpdate, datatest::kTeam, datatest::kMeeting));
    EXPECT_EQ(list()->currentRow(), rowOf(datatest::kMeeting));
    EXPECT_EQ(text()->maxLength(), 50);
    text()->setText(QStringLiteral("Team meeting"));
    // Index 14 is the fifteenth palette entry, RGB(173, 100, 255), stored as 173 + 100 * 256 + 255
    // * 65536 = 16737453.
    host->find<PaletteSquare>(QStringLiteral("lblColor(14)"))->clicked();
    press("cmdOk");
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Types" WHERE "TypeID" = 1 AND "TypeText" = 'Team meeting' AND "TypeColor" = %1)")
                         .arg(common::RGB(173, 100, 255))),
              1);
    // The successor has TypeID 0, so no row stays selected after the update.
    EXPECT_EQ(list()->currentRow(), -1);
    undoCheck();
    ASSERT_TRUE(load(TravinLib::ecoDelete, datatest::kTeam));
    // isHidden tests the frame's own state; isVisible would also be false just because a parent is
    // not shown.
    EXPECT_TRUE(host->find<QFrame>(QStringLiteral("fraEdit"))->isHidden());
    pick(datatest::kMeeting);
    press("cmdOk");
    ASSERT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(offers(datatest::kTeam), (std::vector<int32_t>{datatest::kHoliday, datatest::kTravel}));
    EXPECT_EQ(rowOf(datatest::kMeeting), -1);
    undoCheck();
    press("cmdCancel");
    // Storing with OK has added no entry to done: the editor stays open until it is cancelled.
    EXPECT_EQ(host->done, QStringList{QStringLiteral("Cancel")});
}

INSTANTIATE_TEST_SUITE_P(Types, TypesDialog, datatest::allEngines(), datatest::engineParamName);

// gtest expands the parameters when the test program starts, so this test runs too although it
// stands below the instantiation.
TEST_P(TypesDialog, ScreenOfInsertMode)
{
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "one picture is enough";
    ASSERT_TRUE(load(TravinLib::ecoInsert, datatest::kBoard));
    EXPECT_GE(list()->count(), 5);
    text()->setText(QStringLiteral("Night shift"));
    host->find<PaletteSquare>(QStringLiteral("lblColor(10)"))->clicked();
    dlgtest::SaveScreen(host.get(), QStringLiteral("ctlEditTypes"));
}

} // namespace
