// The phone message and information-tag dialog on both engines: the kinds, storing a message,
// the names without a login, the default tag list, saving tags, moving and editing rows, the
// undo check, and its two pictures.
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Registry.h"
#include "data/resources/resources.h"
#include "data/tests/fixture.h"
#include "dialogs/frame/modPelmoraDlg.h"
#include "dialogs/messages/InfoMessage.h"
#include "dialogs/messages/ctlInfoMessage.h"
#include "dialogs/operands.h"
#include "dialogs/tests/dlgtesthost.h"
#include "forms/widgetobject.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace PelmoraDlg;
using datatest::Engine;

// The built-in table as the Danish pack would answer string 0.
class DanishResources : public TravinLib::IResources {
public:
    TravinLib::PicturePtr GetIcon(int32_t ID) override { return m_base->GetIcon(ID); }
    TravinLib::PicturePtr GetBitmap(int32_t ID) override { return m_base->GetBitmap(ID); }
    TravinLib::PicturePtr GetCursor(int32_t ID) override { return m_base->GetCursor(ID); }
    // String 0 selects the default tag list: "1030" leads to Info1030.txt, as the cases in
    // kDefaultCases show. Other strings come from the built-in table.
    QString GetString(int32_t ID) override { return ID == 0 ? QStringLiteral("1030") : m_base->GetString(ID); }
    int32_t LocaleID() override { return 1030; }

private:
    std::shared_ptr<PelmoraData::Resources> m_base = std::make_shared<PelmoraData::Resources>();
};

// A current folder of the test's own.
class ScopedCurrentFolder {
public:
    // The old folder is saved in the initializer, before the body changes it, so the destructor
    // can go back to it.
    explicit ScopedCurrentFolder(const QString& path) : m_saved(QDir::currentPath()) { QDir::setCurrent(path); }
    ~ScopedCurrentFolder() { QDir::setCurrent(m_saved); }

private:
    QString m_saved;
};

// Tests call start(), test IsSkipped(), seed rows with tags() where needed, and then call load().
// Seeding must come before load(), since the grid is filled from the stored tags at that point.
class InfoDialog : public ::testing::Test {
protected:
    void start(Engine engine, const datatest::TestSession& session = datatest::adminSession())
    {
        // Cleared here and again in TearDown, so a test neither inherits library resources from an
        // earlier one nor leaves its own behind.
        setLibraryResources(nullptr);
        const std::string skip = fx.start(engine);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        // The unit opened by the fixture is ended first, so that the enumeration below and the
        // dialog run in units of their own.
        fx.unit->Done(false, true);
        fx.unit.reset();
        fx.useSession(session);
        // The main window has enumerated the names it shows.
        auto xact = fx.root->StartTransaction(false, QStringLiteral("frmMain.Load"));
        fx.root->CreateGroups()->Enumerate();
        fx.root->CreateNames()->EnumerateAll();
        xact->Done(false, false);
        host = std::make_unique<dlgtest::TestHost>(fx.root);
    }
    void TearDown() override
    {
        host.reset();
        fx.stop();
        setLibraryResources(nullptr);
    }

    // Builds a new command and control and returns whether the dialog became ready. The host is
    // shown in either case, because isVisible() is true only when the parents are visible too, and
    // several tests ask for it.
    bool load(int32_t nameId, const QString& nameText, TravinLib::IResourcesPtr res = nullptr)
    {
        cmd = std::make_shared<InfoMessage>();
        cmd->setOperation(TravinLib::ecoInsert);
        cmd->setOperand(QStringLiteral("Root"), RootVariant(fx.root));
        cmd->setOperand(QStringLiteral("NameID"), com::Variant(nameId));
        cmd->setOperand(QStringLiteral("Name"), com::Variant(nameText));
        auto object = forms::MakeWidgetObject<ctlInfoMessage>();
        // Kept so that tests can call StartEdit, EndEdit and Editing directly, which the host's
        // interface doesn't offer through find().
        control = dynamic_cast<ctlInfoMessage*>(object.get());
        const bool ready = host->Load(object, cmd, std::move(res));
        host->show();
        return ready;
    }

    QTabBar* tabs() { return host->find<QTabBar>(QStringLiteral("tabInfoMsg")); }
    // Reads the key stored with the tab rather than its caption, so the checks don't depend on the
    // language.
    QString tabKey() { return tabs()->tabData(tabs()->currentIndex()).toString(); }
    QTableWidget* grid() { return host->find<QTableWidget>(QStringLiteral("grdEditInfo")); }
    QPlainTextEdit* edit() { return host->find<QPlainTextEdit>(QStringLiteral("txtEdit")); }
    void press(const char* button) { host->find<QPushButton>(QString::fromLatin1(button))->click(); }
    // sendEvent delivers at once and doesn't take ownership, so the event can live on the stack
    // and its effects can be checked right after the call. The text matters for typed characters;
    // arrow and function keys are sent without one.
    void key(QWidget* w, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString())
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
        QApplication::sendEvent(w, &event);
    }
    // Tab 0 is MESSAGE and tab 1 is INFO.
    void showInfo() { tabs()->setCurrentIndex(1); }
    // "tag=value" per data row of the grid, the empty last row as "=".
    QString rows()
    {
        QStringList out;
        // Row 0 holds the headings, so data starts at row 1. Column 1 is the tag and column 2 the
        // value.
        for (int r = 1; r < grid()->rowCount(); ++r) {
            // A cell without an item reads as empty text instead of being dereferenced.
            const auto text = [&](int c) { return grid()->item(r, c) ? grid()->item(r, c)->text() : QString(); };
            out << text(1) + QLatin1Char('=') + text(2);
        }
        return out.join(QLatin1Char('|'));
    }
    // Writes tags straight to the table, past the data layer and its rights. Positions count from
    // 0 in the order given, so {Phone, Room} is stored at 0 and 1.
    void tags(int32_t name, std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        int pos = 0;
        for (const auto& [tag, value] : pairs)
            fx.sdb->exec(QStringLiteral(R"(INSERT INTO "T_NameInfo" ("InfoName", "InfoTag", "InfoValue", "InfoPos") VALUES (%1, '%2', '%3', %4))")
                             .arg(name)
                             .arg(QString::fromUtf8(tag), QString::fromUtf8(value))
                             .arg(pos++));
    }
    // "tag=value@position" of each stored tag, in position order. A null value reads like an empty
    // one.
    QString stored(int32_t name)
    {
        QStringList out;
        for (const auto& r : fx.sdb->select(QStringLiteral(R"(SELECT "InfoTag", "InfoValue", "InfoPos" FROM "T_NameInfo" WHERE "InfoName" = %1 ORDER BY "InfoPos", "InfoTag")")
                                                .arg(name)))
            out << QStringLiteral("%1=%2@%3").arg(com::CStr(r[0]), r[1].isNull() ? QString() : com::CStr(r[1])).arg(com::CLng(r[2]));
        return out.join(QLatin1Char('|'));
    }
    // "to<from:contact:phone:flags:text" of each message, oldest key first. Null contact or phone
    // is spelled "null", so an expected "4<3:::1:" also proves that empty strings were stored and
    // not nulls.
    QString messages()
    {
        QStringList out;
        for (const auto& r : fx.sdb->select(QStringLiteral(
                 R"(SELECT "MsgTo", "MsgFrom", "MsgContact", "MsgPhone", "MsgFlags", "MsgText" FROM "T_Messages" ORDER BY "MsgID")")))
            out << QStringLiteral("%1<%2:%3:%4:%5:%6")
                       .arg(com::CLng(r[0]))
                       .arg(com::CLng(r[1]))
                       .arg(r[2].isNull() ? QStringLiteral("null") : com::CStr(r[2]),
                            r[3].isNull() ? QStringLiteral("null") : com::CStr(r[3]))
                       .arg(com::CLng(r[4]))
                       .arg(com::CStr(r[5]));
        return out.join(QLatin1Char('|'));
    }
    // Takes a function rather than a text because the state has to be read again after undo and
    // redo. Undo is offered, yet both calls must answer False and leave the rows as they were.
    void undoCheck(const std::function<QString()>& state)
    {
        const QString before = state();
        EXPECT_TRUE(host->executor().CanUndo());
        EXPECT_FALSE(host->Undo());
        EXPECT_FALSE(host->Redo());
        EXPECT_EQ(state(), before);
    }

    datatest::CollectionFixture fx;
    std::unique_ptr<dlgtest::TestHost> host;
    std::shared_ptr<InfoMessage> cmd;
    // Not owned: it points into the object handed to the host by load(), so it is valid from
    // load() until the host is reset.
    ctlInfoMessage* control = nullptr;
};

// --- messages -----------------------------------------------------------------------------------

class InfoKinds : public InfoDialog, public ::testing::WithParamInterface<std::tuple<Engine, std::pair<int, int32_t>>> {};

// Kinds 0 to 3 are stored as flags one higher, so kind 2 gives "4<3:::3:Call back". Kind 7 is
// stored as 1, like kind 0.
TEST_P(InfoKinds, TheChosenKindGivesTheStoredFlags)
{
    start(std::get<0>(GetParam()), datatest::managerSession());
    if (IsSkipped())
        return;
    const auto [kind, flags] = std::get<1>(GetParam());
    ASSERT_TRUE(load(datatest::kCilla, QStringLiteral("Cilla")));
    // There are radio buttons for the first four kinds only; another value can be set just on the
    // command itself.
    if (kind < 4)
        host->find<QRadioButton>(QStringLiteral("optType(%1)").arg(kind))->click();
    else
        cmd->TypeID = kind;
    // A message without this text is refused, so it is filled in for every kind.
    host->find<QPlainTextEdit>(QStringLiteral("txtAbout"))->setPlainText(QStringLiteral("Call back"));
    press("cmdOk");
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(messages(), QStringLiteral("4<3:::%1:Call back").arg(flags));
}

INSTANTIATE_TEST_SUITE_P(Messages, InfoKinds,
                         ::testing::Combine(datatest::allEngines(),
                                            ::testing::Values(std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 3},
                                                              std::pair{3, 4}, std::pair{7, 1})),
                         [](const auto& info) {
                             return datatest::engineName(std::get<0>(info.param)) + "_Kind" +
                                    std::to_string(std::get<1>(info.param).first);
                         });

class InfoEngines : public InfoDialog, public ::testing::WithParamInterface<Engine> {};

TEST_P(InfoEngines, ANameWithALoginOpensOnMessageAndOkStoresIt)
{
    start(GetParam(), datatest::managerSession());
    if (IsSkipped())
        return;
    ASSERT_TRUE(load(datatest::kCilla, QStringLiteral("Cilla")));
    EXPECT_EQ(tabKey(), QStringLiteral("MESSAGE"));
    EXPECT_EQ(host->dialog()->Name(), QStringLiteral("Cilla"));
    EXPECT_TRUE(host->find<QRadioButton>(QStringLiteral("optType(0)"))->isChecked());
    EXPECT_EQ(host->find<QLineEdit>(QStringLiteral("txtContact"))->maxLength(), 50);
    EXPECT_EQ(host->find<QLineEdit>(QStringLiteral("txtTlf"))->maxLength(), 50);
    host->find<QPlainTextEdit>(QStringLiteral("txtAbout"))->setPlainText(QStringLiteral("The order is late.\nPlease call."));
    press("cmdOk");
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    // Empty contact and phone, kind 1, the session's name as sender, the line break kept.
    EXPECT_EQ(messages(), QStringLiteral("4<3:::1:The order is late.\nPlease call."));
    // Reads the whole message table around undo and redo, so a removed or doubled message would
    // show.
    undoCheck([&] { return messages(); });
}

TEST_P(InfoEngines, ANameWithoutALoginOpensOnInfoAndRefusesMessage)
{
    start(GetParam());
    if (IsSkipped())
        return;
    ASSERT_TRUE(load(datatest::kDorte, QStringLiteral("Dorte")));
    EXPECT_EQ(tabKey(), QStringLiteral("INFO"));
    EXPECT_TRUE(grid()->isVisible());
    // The switch is refused from within the tab change: one error is raised and the bar goes back
    // to INFO, with the grid still showing and the message fields hidden.
    tabs()->setCurrentIndex(0);
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].number, com::appErrorNumber(22591));
    EXPECT_EQ(host->errors[0].source, QStringLiteral("PelmoraDlg"));
    EXPECT_EQ(tabKey(), QStringLiteral("INFO"));
    EXPECT_TRUE(grid()->isVisible());
    EXPECT_FALSE(host->find<QPlainTextEdit>(QStringLiteral("txtAbout"))->isVisible());
}

// The refusal must cost the user nothing: the dialog stays open, and the contact typed before
// remains both in its box and in the command.
TEST_P(InfoEngines, AnEmptyConcerningIsRefusedAndNothingIsStored)
{
    start(GetParam());
    if (IsSkipped())
        return;
    ASSERT_TRUE(load(datatest::kCilla, QStringLiteral("Cilla")));
    host->find<QLineEdit>(QStringLiteral("txtContact"))->setText(QStringLiteral("Jens Hansen"));
    press("cmdOk");
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0].number, com::appErrorNumber(22590));
    EXPECT_EQ(host->errors[0].description, QStringLiteral("Text box 'Concerning' is required"));
    EXPECT_TRUE(host->done.isEmpty());
    EXPECT_EQ(messages(), QString());
    EXPECT_EQ(host->find<QLineEdit>(QStringLiteral("txtContact"))->text(), QStringLiteral("Jens Hansen"));
    EXPECT_EQ(cmd->Contact, QStringLiteral("Jens Hansen"));
}

// --- tags ---------------------------------------------------------------------------------------

TEST_P(InfoEngines, StoredTagsThenOneEmptyRow)
{
    start(GetParam());
    if (IsSkipped())
        return;
    tags(datatest::kDorte, {{"Phone", "555 1234"}, {"Room", "B12"}});
    ASSERT_TRUE(load(datatest::kDorte, QStringLiteral("Dorte")));
    // The trailing "=" is the empty row for a new tag, which follows the stored ones.
    EXPECT_EQ(rows(), QStringLiteral("Phone=555 1234|Room=B12|="));
    EXPECT_EQ(grid()->item(0, 1)->text(), QStringLiteral("Name"));
    EXPECT_EQ(grid()->item(0, 2)->text(), QStringLiteral("Value"));
}

// One save: the edits made to Bror's three tags, and either the list expected in the table or the
// error expected instead.
struct SaveCase {
    const char* name;
    bool user; // else the administrator
    // Cell 42 means row 4, column 2. Rows count from 1 because row 0 is the heading, and row 4 is
    // the empty one after the three seeded tags.
    std::vector<std::pair<int, const char*>> edits; // (row * 10 + column, text)
    const char* stored;
    // 0 when the save succeeds. With an error, the stored field isn't looked at, because the table
    // must equal its earlier state.
    int32_t error;
};

class InfoSaves : public InfoDialog, public ::testing::WithParamInterface<std::tuple<Engine, SaveCase>> {};

TEST_P(InfoSaves, OkReplacesTheWholeList)
{
    const SaveCase& c = std::get<1>(GetParam());
    start(std::get<0>(GetParam()), c.user ? datatest::userSession() : datatest::adminSession());
    if (IsSkipped())
        return;
    // Bror's tags; Cilla may not edit Bror.
    tags(datatest::kBror, {{"Phone", "555 1234"}, {"Room", "B12"}, {"Car", "AB 12 345"}});
    // Kept for the refused case, where the table must be exactly as it was.
    const QString before = stored(datatest::kBror);
    ASSERT_TRUE(load(datatest::kBror, QStringLiteral("Bror")));
    // Goes to the tag grid whichever tab the dialog opened on.
    showInfo();
    for (const auto& [cell, text] : c.edits) {
        grid()->setCurrentCell(cell / 10, cell % 10);
        // The null character starts the edit without a typed one. The text is then replaced as a
        // whole, and EndEdit(false) keeps it in the cell.
        control->StartEdit(QChar());
        edit()->setPlainText(QString::fromUtf8(text));
        control->EndEdit(false);
    }
    // Read before OK, to show that a refused save leaves the user's edits in the grid.
    const QString edited = rows();
    press("cmdOk");
    if (c.error) {
        ASSERT_EQ(host->errors.size(), 1u);
        EXPECT_EQ(host->errors[0].number, com::appErrorNumber(c.error));
        EXPECT_TRUE(host->done.isEmpty());
        EXPECT_EQ(stored(datatest::kBror), before);
        EXPECT_EQ(rows(), edited);
        return;
    }
    EXPECT_TRUE(host->errors.empty()) << host->errors.front().description.toStdString();
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    // A successful save is compared with positions included, since gaps between them are part of
    // the expected result.
    EXPECT_EQ(stored(datatest::kBror), QString::fromUtf8(c.stored));
    undoCheck([&] { return stored(datatest::kBror); });
}

// Positions follow the grid rows, and a dropped row leaves its gap: clearing cell 21 removes Room
// and leaves Phone at 0 and Car at 2. Changing cell 31 to "Phone" makes two such tags; row 1 is
// dropped and "Phone=AB 12 345" stays at 2. The forty-character tag is cut after "exact", its 32nd
// character, and is stored although its value is empty.
const SaveCase kSaveCases[] = {
    {"Unchanged", false, {}, "Phone=555 1234@0|Room=B12@1|Car=AB 12 345@2", 0},
    {"ClearedTagGoes", false, {{21, ""}}, "Phone=555 1234@0|Car=AB 12 345@2", 0},
    {"LaterOfTwoSameTagsWins", false, {{31, "Phone"}}, "Room=B12@1|Phone=AB 12 345@2", 0},
    {"NewRowAtTheEnd", false, {{41, "Mobile"}, {42, "20 30 40 50"}}, "Phone=555 1234@0|Room=B12@1|Car=AB 12 345@2|Mobile=20 30 40 50@3", 0},
    {"LongTagCutTo32", false, {{41, "A tag of forty characters, exactly......"}},
     "Phone=555 1234@0|Room=B12@1|Car=AB 12 345@2|A tag of forty characters, exact=@3", 0},
    {"UserWithoutTheRight", true, {{12, "555 9999"}}, "", 4291},
};

INSTANTIATE_TEST_SUITE_P(Tags, InfoSaves, ::testing::Combine(datatest::allEngines(), ::testing::ValuesIn(kSaveCases)),
                         [](const auto& info) {
                             return datatest::engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// Runs every InfoEngines test, the one on stored tags included, despite the Messages prefix.
INSTANTIATE_TEST_SUITE_P(Messages, InfoEngines, datatest::allEngines(), datatest::engineParamName);

// --- the grid -----------------------------------------------------------------------------------

TEST_F(InfoDialog, MovingRows)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    tags(datatest::kDorte, {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}});
    ASSERT_TRUE(load(datatest::kDorte, QStringLiteral("Dorte")));
    // Row 2 is B. The button moves it to row 4, the last filled row, and not past the empty row 5.
    grid()->setCurrentCell(2, 1);
    press("cmdDownDown");
    EXPECT_EQ(rows(), QStringLiteral("A=1|C=3|D=4|B=2|="));
    // The selection travels with the moved row and keeps its column, so repeated moves act on the
    // same tag.
    EXPECT_EQ(grid()->currentRow(), 4);
    EXPECT_EQ(grid()->currentColumn(), 1);
    // After the first move the order is A, C, D, B, so row 3 is D, and it goes up to row 1.
    grid()->setCurrentCell(3, 2);
    press("cmdUpUp");
    EXPECT_EQ(rows(), QStringLiteral("D=4|A=1|C=3|B=2|="));
    EXPECT_EQ(grid()->currentRow(), 1);
    EXPECT_EQ(grid()->currentColumn(), 2);
    // D is already in the first data row. Alt+Up must not carry it into the heading row.
    key(grid(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(rows(), QStringLiteral("D=4|A=1|C=3|B=2|="));
    EXPECT_EQ(grid()->currentRow(), 1);
    // One step down swaps D with A; End and Home below then take D to row 4 and back to row 1.
    key(grid(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(rows(), QStringLiteral("A=1|D=4|C=3|B=2|="));
    key(grid(), Qt::Key_End, Qt::AltModifier);
    EXPECT_EQ(rows(), QStringLiteral("A=1|C=3|B=2|D=4|="));
    key(grid(), Qt::Key_Home, Qt::AltModifier);
    EXPECT_EQ(rows(), QStringLiteral("D=4|A=1|C=3|B=2|="));
    // Without Alt the keys do nothing at all.
    for (int code : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home}) {
        // Set again for each key, so that every one starts from row 2 and a move by one can't hide
        // another.
        grid()->setCurrentCell(2, 1);
        key(grid(), code);
        EXPECT_EQ(grid()->currentRow(), 2) << code;
    }
    EXPECT_EQ(rows(), QStringLiteral("D=4|A=1|C=3|B=2|="));
    EXPECT_TRUE(host->errors.empty());
}

TEST_F(InfoDialog, EditingInPlace)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    tags(datatest::kDorte, {{"Phone", "555 1234"}});
    ASSERT_TRUE(load(datatest::kDorte, QStringLiteral("Dorte")));
    // The one text box serves the whole grid; outside an edit it is hidden and disabled.
    EXPECT_FALSE(edit()->isVisible());
    EXPECT_FALSE(edit()->isEnabled());

    // A click starts editing the cell, its text selected from the start.
    grid()->setCurrentCell(1, 2);
    // setCurrentCell doesn't emit cellClicked, so the click is sent by hand.
    emit grid()->cellClicked(1, 2);
    ASSERT_TRUE(control->Editing());
    EXPECT_TRUE(edit()->isEnabled());
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("555 1234"));
    EXPECT_EQ(edit()->textCursor().selectedText(), QStringLiteral("555 1234"));
    // Cancel while editing restores the cell and keeps the dialog open.
    edit()->setPlainText(QStringLiteral("999"));
    press("cmdCancel");
    EXPECT_FALSE(control->Editing());
    EXPECT_EQ(rows(), QStringLiteral("Phone=555 1234|="));
    EXPECT_TRUE(host->done.isEmpty());

    // A typed character replaces the text; in the last row it adds a further empty row.
    grid()->setCurrentCell(2, 1);
    // With one stored tag, row 2 is the empty last row. Its text box starts with the typed letter
    // alone.
    key(grid(), Qt::Key_R, Qt::NoModifier, QStringLiteral("R"));
    ASSERT_TRUE(control->Editing());
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("R"));
    edit()->setPlainText(QStringLiteral("Room"));
    // OK while editing only ends the edit.
    press("cmdOk");
    EXPECT_FALSE(control->Editing());
    EXPECT_TRUE(host->done.isEmpty());
    EXPECT_EQ(rows(), QStringLiteral("Phone=555 1234|Room=|="));
    // Ending an edit changes the grid, not the table; "Room" is stored by the later OK.
    EXPECT_EQ(stored(datatest::kDorte), QStringLiteral("Phone=555 1234@0"));

    // F2 edits; a value takes line breaks and its row grows with them.
    grid()->setCurrentCell(2, 2);
    key(grid(), Qt::Key_F2);
    ASSERT_TRUE(control->Editing());
    // Measured while the cell holds a single line, as the base for the comparison after the line
    // break is set.
    const int oneLine = grid()->rowHeight(2);
    edit()->setPlainText(QStringLiteral("B12\nsecond floor"));
    EXPECT_GT(grid()->rowHeight(2), oneLine);
    // Up away from the start of the text and Right with no column further right stay in the
    // box; Down at the end of the text leaves for the row below.
    QTextCursor end = edit()->textCursor();
    end.movePosition(QTextCursor::End);
    // textCursor() returns a copy, so moving it has no effect on the box until it is set back.
    edit()->setTextCursor(end);
    key(edit(), Qt::Key_Right);
    EXPECT_TRUE(control->Editing());
    key(edit(), Qt::Key_Up);
    EXPECT_TRUE(control->Editing());
    // Up may have moved the cursor off the end, and Down leaves the box only from there.
    edit()->setTextCursor(end);
    key(edit(), Qt::Key_Down);
    EXPECT_FALSE(control->Editing());
    EXPECT_EQ(grid()->currentRow(), 3);
    EXPECT_EQ(rows(), QStringLiteral("Phone=555 1234|Room=B12\nsecond floor|="));
    // No edit is open now, so this OK saves and closes, unlike the one above that just ended an
    // edit.
    press("cmdOk");
    EXPECT_EQ(host->done, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(stored(datatest::kDorte), QStringLiteral("Phone=555 1234@0|Room=B12\nsecond floor@1"));
}

TEST_F(InfoDialog, TabInATagGoesOnToItsValue)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    tags(datatest::kDorte, {{"Room", "B12"}});
    ASSERT_TRUE(load(datatest::kDorte, QStringLiteral("Dorte")));
    grid()->setCurrentCell(2, 1);
    key(grid(), Qt::Key_P, Qt::NoModifier, QStringLiteral("P"));
    ASSERT_TRUE(control->Editing());
    // Inserted at the cursor, which must stand after the typed "P" for the tag to become "Phone".
    edit()->insertPlainText(QStringLiteral("hone"));
    // Tab ends the tag's edit and moves to column 2 of the same row. It must not end up as a
    // character in the tag.
    key(edit(), Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_FALSE(control->Editing()) << "the tag's edit goes on";
    EXPECT_EQ(grid()->currentRow(), 2);
    EXPECT_EQ(grid()->currentColumn(), 2);
    // Filling the last row has already added a new empty one below it, before the value is typed.
    EXPECT_EQ(rows(), QStringLiteral("Room=B12|Phone=|="));
    // What the user types next is the value.
    key(grid(), Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    ASSERT_TRUE(control->Editing());
    edit()->insertPlainText(QStringLiteral("55-1234"));
    // The first OK ends the value's edit and the second one saves, so both are needed before the
    // table is read.
    press("cmdOk");
    EXPECT_EQ(rows(), QStringLiteral("Room=B12|Phone=555-1234|="));
    press("cmdOk");
    EXPECT_EQ(stored(datatest::kDorte), QStringLiteral("Room=B12@0|Phone=555-1234@1"));
    EXPECT_TRUE(host->errors.empty());
}

// --- the default tag list -----------------------------------------------------------------------

struct DefaultCase {
    const char* name;
    // When false, load() gets no resources and the built-in ones apply, which lead to
    // Info1033.txt.
    bool danish;       // string 0 is 1030
    const char* sharedFile; // in the shared folder, "" for none
    const char* currentFile; // "Info1033.txt" in the current folder, "" for none
    // Written to the file unchanged, so a case controls its encoding, byte order mark and line
    // ends.
    QByteArray bytes;
    const char* rows;
};

class InfoDefaults : public InfoDialog, public ::testing::WithParamInterface<DefaultCase> {};

// Dorte has no stored tags here, so the grid is filled from a text file: a tag per line, with
// empty values. The cases vary where the file lies, how it is encoded and whether it exists.
TEST_P(InfoDefaults, ANameWithoutTagsStartsFromTheDefaultList)
{
    start(Engine::Sqlite);
    if (IsSkipped())
        return;
    const DefaultCase& c = GetParam();
    QTemporaryDir shared;
    QTemporaryDir current;
    // Declared after the temporary folders and so destroyed before them: the process leaves the
    // folder before it is deleted.
    ScopedCurrentFolder inCurrent(current.path());
    {
        PelmoraData::Registry registry;
        registry.setReadWrite(true);
        // Has to be set before load(), which looks for the list in this folder.
        registry.setValue(QStringLiteral("SharedFolder"), com::Variant(shared.path()));
    }
    const auto write = [&](const QString& path) {
        // A folder under the file's name exists but can't be read as a file. The dialog must treat
        // that like a missing list and raise no error.
        if (QString::fromLatin1(c.name).contains(QLatin1String("Unreadable"))) {
            QDir().mkpath(path);
            return;
        }
        QFile f(path);
        // ASSERT_TRUE returns from the lambda, not from the test, and needs the lambda to return
        // void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
    };
    if (*c.sharedFile)
        write(QDir(shared.path()).filePath(QString::fromLatin1(c.sharedFile)));
    if (*c.currentFile)
        write(QDir(current.path()).filePath(QString::fromLatin1(c.currentFile)));
    TravinLib::IResourcesPtr res;
    if (c.danish)
        res = std::make_shared<DanishResources>();
    ASSERT_TRUE(load(datatest::kDorte, QStringLiteral("Dorte"), res));
    EXPECT_EQ(rows(), QString::fromUtf8(c.rows));
    EXPECT_TRUE(host->errors.empty());
}

// The list ends at the first empty line: "Ikke med" is left out, and a file that begins with one
// gives no tags. Bytes that aren't valid UTF-8 are read as Windows-1252, where F8 is ø and 80 is
// €. A leading UTF-8 mark doesn't become part of the first tag. The literals are split before
// "dselsdag" because the hex escape would otherwise take in the d.
const DefaultCase kDefaultCases[] = {
    {"DanishInTheSharedFolder", true, "Info1030.txt", "Info1033.txt", "Telefon\r\nLokale\r\n\r\nIkke med\r\n", "Telefon=|Lokale=|="},
    {"Utf8WithCrLf", true, "Info1030.txt", "", "F\xC3\xB8" "dselsdag\r\n\xC3\xA6\xC3\xB8\xC3\xA5\r\n", "Fødselsdag=|æøå=|="},
    {"Utf8WithItsMark", true, "Info1030.txt", "", "\xEF\xBB\xBF\xC3\xA6\xC3\xB8\xC3\xA5\nBil\n", "æøå=|Bil=|="},
    {"Windows1252WithCrLf", true, "Info1030.txt", "", "F\xF8" "dselsdag\r\n\xE6\xF8\xE5 \x80\r\n", "Fødselsdag=|æøå €=|="},
    {"EnglishFallsBackToTheCurrentFolder", false, "", "Info1033.txt", "Phone\nRoom\n", "Phone=|Room=|="},
    {"NoFileAtAll", true, "", "", "", "="},
    {"FirstLineEmpty", true, "Info1030.txt", "", "\r\nTelefon\r\n", "="},
    {"UnreadableIsMissing", true, "Info1030.txt", "", "", "="},
};

INSTANTIATE_TEST_SUITE_P(Tags, InfoDefaults, ::testing::ValuesIn(kDefaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- members and pictures -----------------------------------------------------------------------

TEST(InfoMessageCommand, OperandsAndTheTagList)
{
    InfoMessage c;
    c.setOperand(QStringLiteral("NameID"), com::Variant(QStringLiteral("5")));
    c.setOperand(QStringLiteral("Name"), com::Variant(QStringLiteral("Dorte")));
    // Tlf holds text, so a number is converted and reads back as "12345".
    c.setOperand(QStringLiteral("Tlf"), com::Variant(12345));
    c.setOperand(QStringLiteral("name"), com::Variant(QStringLiteral("x")));
    EXPECT_EQ(com::CLng(c.Operand(QStringLiteral("NameID"))), 5);
    EXPECT_EQ(com::CStr(c.Operand(QStringLiteral("Name"))), QStringLiteral("Dorte"));
    EXPECT_EQ(com::CStr(c.Operand(QStringLiteral("Tlf"))), QStringLiteral("12345"));
    // TypeID is a member of the command but not an operand, so asking for it by name gives an
    // empty variant and no error.
    EXPECT_TRUE(c.Operand(QStringLiteral("TypeID")).isEmpty());
    EXPECT_EQ(datatest::CollectionFixture::errorOf([&] { c.setOperand(QStringLiteral("NameID"), com::Variant(1e12)); }), 6);
    EXPECT_EQ(c.DialogClass(), QStringLiteral("PelmoraDlg.ctlInfoMessage"));
    // An empty list becomes an empty variant, not an array without elements.
    EXPECT_TRUE(InfoListVariant({}).isEmpty());
    const std::vector<InfoTag> list{{QStringLiteral("Phone"), QStringLiteral("1")}, {QStringLiteral("Room"), QString()}};
    const com::Variant v = InfoListVariant(list);
    ASSERT_TRUE(v.isArray());
    EXPECT_EQ(v.array().dims(), 2);
    // The first index picks tag or value and the second picks the entry, so (0, 1) is the tag of
    // the second entry.
    EXPECT_EQ(com::CStr(v.array().at(0, 1)), QStringLiteral("Room"));
    // The round trip must also bring back Room's empty value.
    EXPECT_EQ(InfoListOf(v), list);
}

TEST_F(InfoDialog, ScreensOfBothTabs)
{
    start(Engine::Sqlite, datatest::managerSession());
    if (IsSkipped())
        return;
    tags(datatest::kCilla, {{"Phone", "+45 3312 4411"}, {"Mobile", "+45 2020 1188"}, {"Room", "B12, second floor"},
                            {"Car", "AB 12 345"}, {"Birthday", "14 March"}});
    ASSERT_TRUE(load(datatest::kCilla, QStringLiteral("Cilla Holm")));
    host->setWindowTitle(host->dialog()->Name());
    host->find<QLineEdit>(QStringLiteral("txtContact"))->setText(QStringLiteral("Jens Hansen, Nordhavn ApS"));
    host->find<QLineEdit>(QStringLiteral("txtTlf"))->setText(QStringLiteral("+45 3312 8890"));
    host->find<QRadioButton>(QStringLiteral("optType(1)"))->click();
    host->find<QPlainTextEdit>(QStringLiteral("txtAbout"))
        ->setPlainText(QStringLiteral("About the delivery on Friday:\nthe crane must be booked before noon."));
    // The radio button writes to the command at once, without waiting for OK.
    EXPECT_EQ(cmd->TypeID, 1);
    dlgtest::SaveScreen(host.get(), QStringLiteral("ctlInfoMessage"));
    showInfo();
    // The heading, five tags and the empty last row.
    EXPECT_EQ(grid()->rowCount(), 7);
    dlgtest::SaveScreen(host.get(), QStringLiteral("ctlInfoMessage-Info"));
}

} // namespace
