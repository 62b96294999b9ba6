// The message viewer in the recipient's session on both engines: where it opens, the counts,
// stepping, deleting, the kinds it shows, and no message at all; and its picture.
#include "data/Messages.h"
#include "data/tests/fixture.h"
#include "dialogs/messages/ShowMessage.h"
#include "dialogs/messages/ctlShowMessage.h"
#include "dialogs/operands.h"
#include "dialogs/tests/dlgtesthost.h"
#include "forms/widgetobject.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

using namespace PelmoraDlg;
using datatest::Engine;

// Combined by OR with the message kind in MsgFlags: 2 | kRead is a message of kind 2 that has been
// read, plain 2 is the same message still unread.
constexpr int32_t kRead = PelmoraData::kMessageReadMark;

class Viewer : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // start returns the reason why this engine cannot be used, empty when it is ready.
        // GTEST_SKIP leaves SetUp at once, so host is then still null in TearDown.
        const std::string skip = fx.start(GetParam());
        if (!skip.empty())
            GTEST_SKIP() << skip;
        // The unit left open by start is ended and dropped before useSession switches the session
        // that the host and the dialog will work under.
        fx.unit->Done(false, true);
        fx.unit.reset();
        // Cilla reads her own messages.
        fx.useSession(datatest::userSession());
        host = std::make_unique<dlgtest::TestHost>(fx.root);
    }
    void TearDown() override
    {
        // The host was built on fx.root and holds the dialog, so it goes before the fixture is
        // stopped. After a skip the reset does nothing.
        host.reset();
        fx.stop();
    }

    // Messages 1.. for Cilla from Bror with the given stored flags.
    void messages(std::initializer_list<int32_t> flags, int32_t to = datatest::kCilla)
    {
        int32_t id = 1;
        for (int32_t f : flags) {
            // arg replaces every occurrence of the lowest marker, so arg(id) fills all four %1 at
            // once: id 2 gives MsgID 2, 'Caller 2', '+45 3312 002' and 'Text 2'.
            fx.sdb->exec(QStringLiteral(R"(INSERT INTO "T_Messages" ("MsgID", "MsgTo", "MsgFrom", "MsgContact", "MsgPhone", "MsgFlags", "MsgText")
VALUES (%1, %2, 3, 'Caller %1', '+45 3312 00%1', %3, 'Text %1'))")
                             .arg(id)
                             .arg(to)
                             .arg(f));
            ++id;
        }
    }
    // Gives the command its operands before the control sees it, hands both to the host and shows
    // the window only when Load reports ready. An error raised on the way passes through to the
    // caller, which the refusal test relies on.
    bool load(int32_t nameId = datatest::kCilla)
    {
        cmd = std::make_shared<ShowMessage>();
        cmd->setOperation(TravinLib::ecoInsert);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
        cmd->setOperand(QStringLiteral("NameID"), com::Variant(nameId));
        auto object = forms::MakeWidgetObject<ctlShowMessage>();
        control = dynamic_cast<ctlShowMessage*>(object.get());
        const bool ready = host->Load(object, cmd);
        if (ready)
            host->show();
        return ready;
    }
    QString text(const char* name) { return host->find<QLabel>(QString::fromLatin1(name))->text(); }
    QString field(const char* name) { return host->find<QLineEdit>(QString::fromLatin1(name))->text(); }
    QPushButton* button(const char* name) { return host->find<QPushButton>(QString::fromLatin1(name)); }
    // "2 of 3, 0 new, 3 old"
    QString position()
    {
        return QStringLiteral("%1 of %2, %3 new, %4 old")
            .arg(text("lblActive"), text("lblAll"), text("lblUnread"), text("lblRead"));
    }
    // Reads the table instead of the dialog, so a test sees whether the viewer really stored the
    // mark.
    int32_t flagsOf(int32_t id)
    {
        return fx.scalar(QStringLiteral(R"(SELECT "MsgFlags" FROM "T_Messages" WHERE "MsgID" = %1)").arg(id));
    }
    QString stored()
    {
        QStringList ids;
        for (int32_t id : fx.column(QStringLiteral(R"(SELECT "MsgID" FROM "T_Messages" ORDER BY "MsgID")")))
            ids << QString::number(id);
        return ids.join(QLatin1Char(','));
    }

    datatest::CollectionFixture fx;
    std::unique_ptr<dlgtest::TestHost> host;
    std::shared_ptr<ShowMessage> cmd;
    ctlShowMessage* control = nullptr;
};

TEST_P(Viewer, OpensOnTheFirstUnreadAndMarksItRead)
{
    messages({1 | kRead, 2, 3 | kRead});
    ASSERT_TRUE(load());
    // Message 2 is the first without the mark, so the viewer opens there. Showing it has already
    // marked it, hence 0 new and 3 old.
    EXPECT_EQ(position(), QStringLiteral("2 of 3, 0 new, 3 old"));
    EXPECT_EQ(field("txtContact"), QStringLiteral("Caller 2"));
    EXPECT_EQ(field("txtTlf"), QStringLiteral("+45 3312 002"));
    EXPECT_EQ(field("txtFrom"), QStringLiteral("Bror"));
    EXPECT_FALSE(field("txtDtg").isEmpty());
    EXPECT_EQ(host->find<QPlainTextEdit>(QStringLiteral("txtAbout"))->toPlainText(), QStringLiteral("Text 2"));
    // Kind 2 is the button with index 1, as the button array counts from 0.
    EXPECT_TRUE(host->find<QRadioButton>(QStringLiteral("optType(1)"))->isChecked());
    // Message 2 has a neighbour on both sides; at either end of the list the button pointing
    // outwards is disabled.
    EXPECT_TRUE(button("cmdPrev")->isEnabled());
    EXPECT_TRUE(button("cmdNext")->isEnabled());
    // The read mark is committed.
    EXPECT_EQ(flagsOf(2), 2 | kRead);
    EXPECT_EQ(host->dialog()->Name(), QStringLiteral("Message"));
    EXPECT_TRUE(host->errors.empty());
}

TEST_P(Viewer, AllReadOpensOnTheFirst)
{
    messages({1 | kRead, 2 | kRead, 3 | kRead});
    ASSERT_TRUE(load());
    EXPECT_EQ(position(), QStringLiteral("1 of 3, 0 new, 3 old"));
    EXPECT_EQ(field("txtContact"), QStringLiteral("Caller 1"));
    EXPECT_FALSE(button("cmdPrev")->isEnabled());
    EXPECT_TRUE(button("cmdNext")->isEnabled());
}

TEST_P(Viewer, SteppingOntoAnUnreadMessageLowersTheNewCount)
{
    messages({1 | kRead, 2, 3});
    ASSERT_TRUE(load());
    // Two of the three start unread. Opening shows message 2 and marks it, which leaves 1 new and
    // 2 old.
    EXPECT_EQ(position(), QStringLiteral("2 of 3, 1 new, 2 old"));
    button("cmdNext")->click();
    EXPECT_EQ(position(), QStringLiteral("3 of 3, 0 new, 3 old"));
    EXPECT_FALSE(button("cmdNext")->isEnabled());
    EXPECT_EQ(flagsOf(3), 3 | kRead);
    // Going back crosses messages that are already marked, so only the position changes, not the
    // counts.
    button("cmdPrev")->click();
    button("cmdPrev")->click();
    EXPECT_EQ(position(), QStringLiteral("1 of 3, 0 new, 3 old"));
    EXPECT_EQ(field("txtContact"), QStringLiteral("Caller 1"));
    button("cmdClose")->click();
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(stored(), QStringLiteral("1,2,3"));
    EXPECT_TRUE(host->errors.empty());
}

TEST_P(Viewer, KindsOutsideOneToThreeShowRemember)
{
    // Kind 4 would reach index 3 just by counting from 0. Kind 9 has no button of its own and
    // shows that other values land on the last button too.
    messages({4, 9});
    ASSERT_TRUE(load());
    auto* remember = host->find<QRadioButton>(QStringLiteral("optType(3)"));
    EXPECT_TRUE(remember->isChecked());
    EXPECT_EQ(text("lblType4"), QStringLiteral("Remember"));
    button("cmdNext")->click();
    EXPECT_TRUE(remember->isChecked());
    button("cmdPrev")->click();
    EXPECT_TRUE(remember->isChecked());
}

TEST_P(Viewer, NoMessageIsNotReady)
{
    // The row exists but is addressed to Bror, while load asks for Cilla's messages, so there are
    // none to show.
    messages({1}, datatest::kBror);
    EXPECT_FALSE(load());
}

TEST_P(Viewer, AnotherNamesMessagesAreRefused)
{
    messages({1}, datatest::kBror);
    // The same row, but NameID now asks for Bror's messages in Cilla's session. That must raise an
    // error, not merely come back as not ready.
    EXPECT_EQ(datatest::CollectionFixture::errorOf([&] { load(datatest::kBror); }),
              com::appErrorNumber(PelmoraData::kMessagesNotAuthorized));
}

INSTANTIATE_TEST_SUITE_P(Messages, Viewer, datatest::allEngines(), datatest::engineParamName);

struct DeleteCase {
    const char* name;
    int count;      // messages, all read
    int steps;      // Next presses before Delete
    const char* done;
    const char* shown; // contact shown afterwards, "" when the dialog ended
    // Active and total count after the delete; not looked at when shown is "".
    const char* position;
    const char* left;
};

class ViewerDelete : public ::testing::TestWithParam<std::tuple<Engine, DeleteCase>> {};

TEST_P(ViewerDelete, ShowsTheNeighbourOrEnds)
{
    const auto& [engineParam, c] = GetParam();
    datatest::CollectionFixture fx;
    const std::string skip = fx.start(engineParam);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    fx.unit->Done(false, true);
    fx.unit.reset();
    fx.useSession(datatest::userSession());
    // All rows carry the read mark, so the viewer opens on message 1 and steps counts from there:
    // 2 steps in three messages reach message 3.
    for (int id = 1; id <= c.count; ++id)
        fx.sdb->exec(QStringLiteral(R"(INSERT INTO "T_Messages" ("MsgID", "MsgTo", "MsgFrom", "MsgContact", "MsgFlags", "MsgText")
VALUES (%1, 4, 3, 'Caller %1', %2, 'Text %1'))")
                         .arg(id)
                         .arg(1 | kRead));
    {
        // The enclosing block ends the host and its dialog before fx.stop() runs.
        dlgtest::TestHost host(fx.root);
        auto cmd = std::make_shared<ShowMessage>();
        cmd->setOperation(TravinLib::ecoInsert);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
        cmd->setOperand(QStringLiteral("NameID"), com::Variant(datatest::kCilla));
        ASSERT_TRUE(host.Load(forms::MakeWidgetObject<ctlShowMessage>(), cmd));
        for (int i = 0; i < c.steps; ++i)
            host.find<QPushButton>(QStringLiteral("cmdNext"))->click();
        host.find<QPushButton>(QStringLiteral("cmdDelete"))->click();
        // gtest evaluates the streamed text only when the check fails, so front() is not reached
        // on an empty list.
        EXPECT_TRUE(host.errors.empty()) << host.errors.front().description.toStdString();
        EXPECT_EQ(host.done.join(QLatin1Char(',')), QString::fromLatin1(c.done));
        if (*c.shown) {
            EXPECT_EQ(host.find<QLineEdit>(QStringLiteral("txtContact"))->text(), QString::fromLatin1(c.shown));
            const auto label = [&](const char* n) { return host.find<QLabel>(QString::fromLatin1(n))->text(); };
            EXPECT_EQ(QStringLiteral("%1 of %2").arg(label("lblActive"), label("lblAll")), QString::fromLatin1(c.position));
            // Every message was read from the start, so the old count must follow the total down.
            EXPECT_EQ(label("lblRead"), label("lblAll"));
        }
        QStringList ids;
        for (int32_t id : fx.column(QStringLiteral(R"(SELECT "MsgID" FROM "T_Messages" ORDER BY "MsgID")")))
            ids << QString::number(id);
        const QString left = ids.join(QLatin1Char(','));
        EXPECT_EQ(left, QString::fromLatin1(c.left));
        // The undo check.
        EXPECT_TRUE(host.executor().CanUndo());
        // The executor counts the delete as undoable, yet both calls report false and the ids in
        // the table must stay as they are.
        EXPECT_FALSE(host.Undo());
        EXPECT_FALSE(host.Redo());
        QStringList after;
        for (int32_t id : fx.column(QStringLiteral(R"(SELECT "MsgID" FROM "T_Messages" ORDER BY "MsgID")")))
            after << QString::number(id);
        EXPECT_EQ(after.join(QLatin1Char(',')), left);
    }
    fx.stop();
}

// The next message takes the place of the deleted one; only the last falls back to the one before.
// Deleting 2 of 1, 2, 3 shows Caller 3 as "2 of 2", deleting 3 shows Caller 2, also as "2 of 2".
const DeleteCase kDeleteCases[] = {
    {"TheOnlyOne", 1, 0, "OK", "", "", ""},
    {"TheLastOfThree", 3, 2, "", "Caller 2", "2 of 2", "1,2"},
    {"TheMiddleOne", 3, 1, "", "Caller 3", "2 of 2", "1,3"},
    {"TheFirstOne", 3, 0, "", "Caller 2", "1 of 2", "2,3"},
};

INSTANTIATE_TEST_SUITE_P(Messages, ViewerDelete, ::testing::Combine(datatest::allEngines(), ::testing::ValuesIn(kDeleteCases)),
                         [](const auto& info) {
                             // gtest needs unique names made of letters, digits and underscores,
                             // so the case names in the table must keep to that.
                             return datatest::engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

TEST(ViewerScreen, MessageTwoOfThree)
{
    datatest::CollectionFixture fx;
    ASSERT_EQ(fx.start(Engine::Sqlite), "");
    fx.unit->Done(false, true);
    fx.unit.reset();
    fx.useSession(datatest::userSession());
    // The flags 32769 and 32772 are 32768 + 1 and 32768 + 4. Row 2 has a plain 2 without the high
    // bit, so it is the first unread and the viewer opens on it.
    const char* rows[] = {
        R"((1, 4, 3, 'Mette Sørensen', '+45 2211 4455', 32769, 'Invoice 2231 is paid.'))",
        R"((2, 4, 3, 'Jens Hansen, Nordhavn ApS', '+45 3312 8890', 2, 'About the delivery on Friday:
the crane must be booked before noon.'))",
        R"((3, 4, 2, 'Karin Ek', '', 32772, 'Meeting moved to Thursday.'))",
    };
    for (const char* r : rows)
        fx.sdb->exec(QStringLiteral(R"(INSERT INTO "T_Messages" ("MsgID", "MsgTo", "MsgFrom", "MsgContact", "MsgPhone", "MsgFlags", "MsgText") VALUES )") +
                     QString::fromUtf8(r));
    {
        dlgtest::TestHost host(fx.root);
        auto cmd = std::make_shared<ShowMessage>();
        cmd->setOperation(TravinLib::ecoInsert);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
        cmd->setOperand(QStringLiteral("NameID"), com::Variant(datatest::kCilla));
        ASSERT_TRUE(host.Load(forms::MakeWidgetObject<ctlShowMessage>(), cmd));
        host.setWindowTitle(host.dialog()->Name());
        EXPECT_EQ(host.find<QLabel>(QStringLiteral("lblActive"))->text(), QStringLiteral("2"));
        dlgtest::SaveScreen(&host, QStringLiteral("ctlShowMessage"));
    }
    fx.stop();
}

TEST(ShowMessageCommand, OperandsAndDialogClass)
{
    ShowMessage c;
    c.setOperand(QStringLiteral("NameID"), com::Variant(QStringLiteral("4")));
    c.setOperand(QStringLiteral("Contact"), com::Variant(QStringLiteral("Jens")));
    // Operand names are case-sensitive: this one matches nothing and is ignored, so NameID keeps
    // the 4 set above.
    c.setOperand(QStringLiteral("nameid"), com::Variant(9));
    EXPECT_EQ(com::CLng(c.Operand(QStringLiteral("NameID"))), 4);
    EXPECT_EQ(com::CStr(c.Operand(QStringLiteral("Contact"))), QStringLiteral("Jens"));
    EXPECT_TRUE(c.Operand(QStringLiteral("MsgID")).isEmpty());
    // Text that is no number raises error 13 (type mismatch) on assignment, so the conversion
    // happens in setOperand and not on reading.
    EXPECT_EQ(datatest::CollectionFixture::errorOf([&] { c.setOperand(QStringLiteral("NameID"), com::Variant(QStringLiteral("x"))); }), 13);
    EXPECT_EQ(c.DialogClass(), QStringLiteral("PelmoraDlg.ctlShowMessage"));
    EXPECT_TRUE(c.Prepare());
}

} // namespace
