// The drag state: snapping, the press classification, the outlines of a drag and the commands it
// becomes, on a real block grid, with recording commands under the dialog library's identifiers
// and a seeded database for the permission to add activities.
#include "shell/commands/clsBulkCommand.h"
#include "shell/mainwindow/clsDragState.h"
#include "shell/commands/clsNullCommand.h"
#include "shell/modPelmoraShell.h"
#include "shell/tests/shelltest.h"

#include "data/tests/fixture.h"
#include "platform/com/classregistry.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"
#include "timegrid/varnettactl.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

using namespace PelmoraShell;
using com::Variant;
using VarnettaLib::BlockPtr;

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the global
// namespace, where QString lives. Without it a failed comparison would print the string as a
// container of characters.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Monday 8 January 2024, 00:00: the window a drag starts in.
const double D = static_cast<double>(com::oleDayNumber(2024, 1, 8));
// A step of 15 minutes as a fraction of a day, 15/1440. With this resolution a third of a step,
// the reach of a block's edge, is 5 minutes.
constexpr double kQuarterHour = 1.0 / 96;
constexpr int32_t kGroup = datatest::kTeam;
constexpr int32_t kType = datatest::kMeeting;

// Turns minutes after midnight into the grid's unit, a fraction of a day in single precision:
// 10:30 is 630 minutes and gives 0.4375. Expected positions are built with the same function, so
// they carry the same rounding and can be compared exactly.
float at(int minutes)
{
    return static_cast<float>(minutes / 1440.0);
}

constexpr int hm(int h, int m = 0)
{
    return h * 60 + m;
}

// "hh:mm" of a span in days, with its sign; hours run past 24.
QString clock(double days)
{
    // Rounding to whole minutes hides the error of single-precision positions. The sign is taken
    // off first, so that quotient and remainder both come out positive: minus 90 minutes reads
    // "-01:30", and 36 hours reads "36:00".
    const long minutes = std::lround(days * 1440);
    const long a = std::labs(minutes);
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QStringLiteral("-") : QString())
        .arg(a / 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'));
}

// A command of the dialog library that keeps its operation and every operand set, in order.
class RecordingCommand : public TravinLib::IAppCommand {
public:
    explicit RecordingCommand(QString cls) : ClassName(std::move(cls)) {}
    QString DialogClass() override { return ClassName; }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override
    {
        // The operation is kept twice: as a number for the getter, and in the list of sets, so
        // that its place among the operands shows in the recorded text.
        m_operation = NewOp;
        sets.push_back({QStringLiteral("Operation"), Variant(NewOp)});
    }
    Variant Operand(const QString& OpName) override
    {
        // Searches from the newest entry back, so an operand set twice reads as its last value,
        // while the list still holds both sets. A name that was not set gives an Empty variant.
        for (auto it = sets.rbegin(); it != sets.rend(); ++it)
            if (it->first == OpName)
                return it->second;
        return Variant();
    }
    void setOperand(const QString& OpName, const Variant& RHS) override { sets.push_back({OpName, RHS}); }
    bool Prepare() override { return true; }
    bool Execute() override { return true; }
    bool Undo() override { return false; }
    bool Redo() override { return false; }

    QString ClassName;
    std::vector<std::pair<QString, Variant>> sets;

private:
    int32_t m_operation = 0;
};

// The commands created since the last clear, in order of creation. The registered factories
// outlive a single test and need a list that does too, hence the static. It shares ownership, so a
// command can still be read after the code under test has let go of it.
std::vector<std::shared_ptr<RecordingCommand>>& made()
{
    static std::vector<std::shared_ptr<RecordingCommand>> commands;
    return commands;
}

void registerRecordingCommands()
{
    for (const char* cls : {"EditEvents", "MoveEvents"}) {
        const QString name = QString::fromLatin1(cls);
        // The factory captures the name by value because it runs long after this loop has ended.
        // Each creation is also entered in made(), which is how a test sees commands that are held
        // inside a composite.
        com::ClassRegistry::instance().registerClass(QStringLiteral("PelmoraDlg.") + name, QString(), [name] {
            auto c = std::make_shared<RecordingCommand>(name);
            made().push_back(c);
            return c;
        });
    }
}

// Runs the function and gives the number of the ComError it raised, or 0 when it returned
// normally. Other exceptions pass through and fail the test. The caught error is copied out on
// request for checks of its source and description.
int32_t errorOf(const std::function<void()>& fn, com::ComError* caught = nullptr)
{
    try {
        fn();
    } catch (const com::ComError& e) {
        if (caught)
            *caught = e;
        return e.number();
    }
    return 0;
}

// The grid of a day window (ScaleLeft 0, one day wide) with ten rows, the drag state of its owner
// and a seeded database with Cilla's session.
class DragStateTest : public ::testing::Test {
protected:
    // The grid is a widget of the fixture, made before SetUp runs.
    static void SetUpTestSuite() { shelltest::app(); }
    void SetUp() override
    {
        // A fatal failure here ends SetUp and keeps the test body from running, so no test goes on
        // without its database.
        const std::string skip = fx.start(datatest::Engine::Sqlite);
        ASSERT_TRUE(skip.empty()) << skip;
        fx.useSession(datatest::userSession());
        // The program-wide session, as distinct from the drag state's own Root below. One
        // MakeOperands test clears the latter and expects this one in its place.
        State().Root = fx.root;
        registerRecordingCommands();
        made().clear();

        ctl.resize(480, 200);
        ctl.InitProperties();
        ctl.Rows(10);
        ctl.TopRow(1);
        ctl.RowHeight(300);
        // With the left edge at 0 and a width of one day, a position in the grid is simply the
        // fraction of the day, so at() serves for blocks and pointer alike.
        ctl.ScaleLeft(0);
        ctl.ScaleWidth(1);

        st.Root = fx.root;
        // Start is the beginning of the window shown now, BlockStart the beginning of the window
        // the blocks' Left values count from. They agree until a test scrolls the window, and the
        // scroll tests move them apart on purpose.
        st.Start = D;
        st.BlockStart = D;
        st.Resolution = kQuarterHour;
        st.GroupID = kGroup;
        st.TypeID = kType;
    }
    void TearDown() override
    {
        // Recorded commands hold the session in their Root operand. They are dropped first, then
        // the two Root pointers, so that these references are gone when the fixture stops.
        made().clear();
        State().Root.reset();
        st.Root.reset();
        fx.stop();
    }

    // The key has the form "~event~instance", and the commands take their operands from it:
    // "~13~1" becomes EventID 13 and Instance 1. From and to are minutes after midnight, and the
    // grid is handed a start and a width.
    BlockPtr block(const QString& key, int32_t row, int from, int to)
    {
        const float width = at(to - from);
        return ctl.AddItem(key, row, at(from), width, key);
    }
    clsDragState::SelectionPtr selection() const { return ctl.SelectedItems(); }
    // Lists the keys in the order of the selection, which need not be the order of rows or times.
    // The MakeOperands test relies on that.
    QStringList selectedKeys() const
    {
        QStringList keys;
        for (const BlockPtr& b : selection()->NewEnum())
            keys << b->Key();
        return keys;
    }
    // "key rRow left+width" of every bound outline, in the grid's order.
    QString outlines()
    {
        QStringList out;
        for (int32_t i = 0; i < ctl.OutlineCount(); ++i) {
            const VarnettaLib::Outline& o = ctl.OutlineAt(i);
            // Outlines without a tag are not bound to a block and are passed over. Top counts from
            // 0 while rows count from 1, hence the added one: Top 4 is printed as r5.
            if (!o.Tag.isEmpty())
                out << QStringLiteral("%1 r%2 %3+%4").arg(o.Tag).arg(o.Top + 1).arg(clock(o.Left)).arg(clock(o.Width));
        }
        return out.join(QStringLiteral(", "));
    }
    // Writes a value so that its type shows as well. Dates are given as the span since Monday
    // 00:00, so Tuesday noon is "@36:00". The session is recognised by identity, and a type not
    // foreseen here gets a leading "?", which makes the comparison fail with readable text.
    QString value(const Variant& v) const
    {
        switch (v.type()) {
        case com::VarType::Empty:
            return QStringLiteral("Empty");
        case com::VarType::Long:
            return QString::number(v.longValue());
        case com::VarType::Date:
            return QStringLiteral("@") + clock(v.dateValue() - D);
        case com::VarType::Object:
            return v.objectValue() == fx.root ? QStringLiteral("Root") : QStringLiteral("Object");
        default:
            return QStringLiteral("?") + v.debugText();
        }
    }
    // "Class name=value ..." of a recorded command, in the order of setting.
    QString text(const RecordingCommand& c) const
    {
        QStringList parts{c.ClassName};
        for (const auto& [name, v] : c.sets)
            parts << name + QLatin1Char('=') + value(v);
        return parts.join(QLatin1Char(' '));
    }
    QStringList madeTexts() const
    {
        QStringList out;
        for (const auto& c : made())
            out << text(*c);
        return out;
    }
    // A press on a block that the owner classifies with HitMode, then the drag.
    void pressOn(const BlockPtr& b, int minute, int32_t row, int32_t name)
    {
        // The row, the name and the snapped position of the press are stored before the drag
        // begins. HitMode gets the position unsnapped, because its edge test works in parts of a
        // step: 10:02 snaps to 10:00, and the two minutes would be lost.
        st.R0 = row;
        st.NameID = name;
        st.X0(at(minute));
        st.HitMode(b, at(minute), row);
    }

    // Members are destroyed in reverse order, so the drag state goes before the grid whose blocks
    // it refers to, and the database fixture goes last.
    datatest::CollectionFixture fx;
    ScopedShellState state;
    shelltest::EmptyPluginPath plugins;
    VarnettaLib::VarnettaCtl ctl;
    clsDragState st;
};

// ---- Snapping and the press

struct SnapCase {
    const char* name;
    // The raw pointer position as a fraction of a day. It may be negative, left of the window's
    // start.
    double x;
    double expected;
};

void PrintTo(const SnapCase& c, std::ostream* os) { *os << c.name; }

class DragStateSnap : public ::testing::TestWithParam<SnapCase> {};

// The expected value goes through single precision because the snapped position does. A plain
// double of 41/96 would differ from it in the last digits.
TEST_P(DragStateSnap, ToTheNearestStepInSinglePrecisionAndHalfwayToTheLaterOne)
{
    clsDragState st;
    st.Resolution = kQuarterHour;
    st.X0(GetParam().x);
    EXPECT_EQ(st.X0(), static_cast<double>(static_cast<float>(GetParam().expected)));
    // T0 counts from the start shown at the press.
    st.Start = D;
    // A drag without a selection is enough to settle T0, and it begins with X1 at the snapped
    // press.
    st.Drag(nullptr);
    EXPECT_EQ(st.T0(), D + st.X0());
    EXPECT_EQ(st.X1(), st.X0());
}

// In steps of 1/96 day, 0.4321 is about 41.48 and goes down to 41, which is 10:15. 0.4322917 is
// about 41.5 and goes up to 42, which is 10:30. 10:08 is about 40.53 and goes up to 41. Before the
// window, -0.3 is -28.8 steps and becomes -29, so the nearest step is found there too, not the one
// towards zero.
INSTANTIATE_TEST_SUITE_P(DragState, DragStateSnap,
                         ::testing::Values(SnapCase{"Down_10_22_13_To_10_15", 0.4321, 41.0 / 96},
                                           SnapCase{"Halfway_10_22_30_To_10_30", 0.4322917, 0.4375},
                                           SnapCase{"Up_10_08_To_10_15", 10 / 24.0 + 8 / 1440.0, 41.0 / 96},
                                           SnapCase{"BeforeTheWindow", -0.3, -29.0 / 96}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DragState, SnappingWithoutAResolutionRaises11AndKeepsThePress)
{
    clsDragState st;
    st.Resolution = kQuarterHour;
    // Noon is exactly 48 steps, so snapping leaves 0.5 unchanged and the later comparison can be
    // exact. The failed call must raise before it stores anything.
    st.X0(0.5);
    st.Resolution = 0;
    EXPECT_EQ(errorOf([&] { st.X0(0.25); }), com::vbeDivByZero);
    EXPECT_EQ(st.X0(), 0.5);
}

struct HitCase {
    const char* name;
    int blockFrom, blockTo; // minutes of the block in row 3
    // Where the press falls, in minutes after midnight and not snapped. The block stands in row 3,
    // so a press in another row misses it whatever the minute.
    int minute;
    int32_t row;
    int32_t mode;
};

void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class DragStateHitMode : public ::testing::TestWithParam<HitCase> {
protected:
    static void SetUpTestSuite() { shelltest::app(); }
};

// The reach of an edge is 5 minutes here, and it extends outside the block as well as inside. The
// start is tested before the end, which decides the blocks so narrow that both edges are in reach.
TEST_P(DragStateHitMode, EdgesWithinAThirdOfAStepTheStartFirst)
{
    const HitCase& c = GetParam();
    VarnettaLib::VarnettaCtl ctl;
    ctl.InitProperties();
    ctl.Rows(5);
    const float width = at(c.blockTo - c.blockFrom);
    const BlockPtr b = ctl.AddItem(QStringLiteral("~1~0"), 3, at(c.blockFrom), width);
    clsDragState st;
    st.Resolution = kQuarterHour;
    EXPECT_EQ(st.HitMode(b, at(c.minute), c.row), c.mode);
    EXPECT_EQ(st.Mode(), c.mode);
    EXPECT_EQ(st.Block(), b); // kept whatever the result
}

// For the block 10:00-11:00, 10:02 and 10:58 lie 2 minutes from an edge and take it. 11:03 is past
// the end but within 5 minutes, so it still takes the end, while 11:10 is 10 minutes off and hits
// nothing. In the block 10:00-10:08 a press at 10:04 is 4 minutes from both edges, and the start
// wins.
INSTANTIATE_TEST_SUITE_P(
    DragState, DragStateHitMode,
    ::testing::Values(HitCase{"StartEdge_10_02", hm(10), hm(11), hm(10, 2), 3, edmStartEdge},
                      HitCase{"EndEdge_10_58", hm(10), hm(11), hm(10, 58), 3, edmEndEdge},
                      HitCase{"Inside_10_30", hm(10), hm(11), hm(10, 30), 3, edmMove},
                      HitCase{"PastTheEndStillTheEdge_11_03", hm(10), hm(11), hm(11, 3), 3, edmEndEdge},
                      HitCase{"Outside_11_10", hm(10), hm(11), hm(11, 10), 3, edmNone},
                      HitCase{"AnotherRow", hm(10), hm(11), hm(10, 30), 4, edmNone},
                      HitCase{"NarrowBlockTakenByItsStart", hm(10), hm(10, 8), hm(10, 4), 3, edmStartEdge}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DragState, HitModeWithoutABlockIsNoneAndForgetsTheBlock)
{
    shelltest::app();
    VarnettaLib::VarnettaCtl ctl;
    ctl.InitProperties();
    ctl.Rows(5);
    const float width = at(60);
    clsDragState st;
    st.Resolution = kQuarterHour;
    st.HitMode(ctl.AddItem(QStringLiteral("~1~0"), 3, at(hm(10)), width), at(hm(10, 30)), 3);
    ASSERT_EQ(st.Mode(), edmMove);
    // Duplicate switches between move and copy in both directions, so it can follow a key pressed
    // and released during one drag.
    st.Duplicate(true);
    EXPECT_EQ(st.Mode(), edmCopy);
    EXPECT_TRUE(st.Duplicate());
    st.Duplicate(false);
    EXPECT_EQ(st.Mode(), edmMove);
    EXPECT_EQ(st.HitMode(nullptr, at(hm(10, 30)), 3), edmNone);
    EXPECT_EQ(st.Block(), nullptr);
    // Duplicate changes only a move or a copy.
    st.Duplicate(true);
    EXPECT_EQ(st.Mode(), edmNone);
}

// ---- One table of drags: outlines while dragging, then the command

struct BlockSpec {
    // The grid key "~event~instance", from which the expected EventID and Instance of the command
    // are read.
    const char* key;
    int32_t row;
    int from, to;
};

// How the edit begins. Hit classifies the press and drags the selection, HitThenCopy turns that
// move into a copy first, New draws a placeholder, and Edit and Delete involve no drag.
enum class Press { Hit, HitThenCopy, New, Edit, Delete };

struct DragCase {
    const char* name;
    std::vector<BlockSpec> blocks; // all selected, in this order
    Press press;
    size_t pressed;     // the block pressed on
    int pressMinute;
    int32_t pressRow;
    // The name of the row pressed on. It becomes N0 of the command when the edit changes the name,
    // and N1 is then the name at the drop.
    int32_t nameAtPress;
    int32_t mode;       // after the press
    int dragMinute;     // no drag when dragRow is 0
    int32_t dragRow;
    int32_t nameAtDrop;
    const char* outlines;
    std::vector<const char*> commands; // a composite hands "Root" on to each held command last
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class DragStateDrags : public DragStateTest, public ::testing::WithParamInterface<DragCase> {};

// Goes through one edit from press to command. The outlines are compared before MakeCommand,
// because a successful MakeCommand ends the edit and clears the selection.
TEST_P(DragStateDrags, OutlinesFollowThePointerAndTheCommandCarriesTheEdit)
{
    const DragCase& c = GetParam();
    std::vector<BlockPtr> blocks;
    for (const BlockSpec& s : c.blocks)
        blocks.push_back(block(QString::fromLatin1(s.key), s.row, s.from, s.to));
    st.R0 = c.pressRow;
    st.NameID = c.nameAtPress;
    st.X0(at(c.pressMinute));
    switch (c.press) {
    case Press::Hit:
    case Press::HitThenCopy:
        // The blocks are selected in the order of the table. That order decides which command is
        // made first.
        for (const BlockPtr& b : blocks)
            b->Selected(true);
        st.HitMode(blocks.at(c.pressed), at(c.pressMinute), c.pressRow);
        if (c.press == Press::HitThenCopy)
            st.Duplicate(true);
        st.Drag(selection());
        break;
    // The press is classified without a block, and a placeholder of no width is put at the snapped
    // position. DragNew takes it as the block of the edit, and Dragged then gives its outline a
    // width.
    case Press::New: {
        const float none = 0;
        st.HitMode(nullptr, at(c.pressMinute), c.pressRow);
        st.DragNew(selection(), ctl.AddItem(QStringLiteral("New"), c.pressRow, static_cast<float>(st.X0()), none));
        break;
    }
    // The block is handed over directly, with nothing selected beforehand, unlike in the delete
    // case below.
    case Press::Edit:
        st.Edit(selection(), blocks.at(c.pressed));
        break;
    case Press::Delete:
        for (const BlockPtr& b : blocks)
            b->Selected(true);
        st.Delete(selection());
        break;
    }
    EXPECT_EQ(st.Mode(), c.mode);
    // A drag row of 0 marks the cases without a drag. Their outlines must stand where the blocks
    // are.
    if (c.dragRow > 0) {
        st.TargetNameID = c.nameAtDrop;
        st.Dragged(at(c.dragMinute), c.dragRow);
        EXPECT_EQ(st.R1(), c.dragRow);
    }
    EXPECT_EQ(outlines(), QString::fromLatin1(c.outlines));

    const TravinLib::IAppCommandPtr cmd = st.MakeCommand();
    ASSERT_NE(cmd, nullptr);
    QStringList expected;
    for (const char* e : c.commands)
        expected << QString::fromLatin1(e);
    // Compares the whole list of created commands, so a surplus command or another order fails as
    // surely as a wrong operand.
    EXPECT_EQ(madeTexts(), expected);
    EXPECT_EQ(st.Mode(), edmNone);
    EXPECT_TRUE(selectedKeys().isEmpty());
}

// Moving from 10:30 to 11:30 and row 3 to 5 shifts the blocks by an hour and two rows. Blocks of
// two rows move in time but keep rows and names, so N0 and N1 stay Empty. For the start edge 10:02
// counts as 10:00 and 12:05 as 12:00, while the end at 14:00 holds. For the end edge 12:10 counts
// as 12:15. A new activity dragged from 14:00 back to 12:00 is outlined from 12:00, yet its
// command carries T0 14:00 and T1 12:00, in the order of the pointer.
INSTANTIATE_TEST_SUITE_P(
    DragState, DragStateDrags,
    ::testing::Values(
        DragCase{"ThreeBlocksOfOneRowTwoRowsDown",
                 {{"~11~0", 3, hm(8), hm(9)}, {"~12~0", 3, hm(10), hm(11)}, {"~13~1", 3, hm(12), hm(12, 30)}},
                 Press::Hit, 1, hm(10, 30), 3, 103, edmMove, hm(11, 30), 5, 105,
                 "~11~0 r5 09:00+01:00, ~12~0 r5 11:00+01:00, ~13~1 r5 13:00+00:30",
                 {"MoveEvents Operation=3 T0=@09:00 T1=@10:00 N0=103 N1=105 GroupID=4 TypeID=1 Root=Root "
                  "EventID=11 Instance=0 Root=Root",
                  "MoveEvents Operation=3 T0=@11:00 T1=@12:00 N0=103 N1=105 GroupID=4 TypeID=1 Root=Root "
                  "EventID=12 Instance=0 Root=Root",
                  "MoveEvents Operation=3 T0=@13:00 T1=@13:30 N0=103 N1=105 GroupID=4 TypeID=1 Root=Root "
                  "EventID=13 Instance=1 Root=Root"}},
        DragCase{"BlocksOfTwoRowsKeepTheirRowsAndNames",
                 {{"~21~0", 2, hm(8), hm(9)}, {"~22~0", 4, hm(10), hm(11)}},
                 Press::Hit, 1, hm(10, 30), 4, 104, edmMove, hm(12), 6, 106,
                 "~21~0 r2 09:30+01:00, ~22~0 r4 11:30+01:00",
                 {"MoveEvents Operation=3 T0=@09:30 T1=@10:30 N0=Empty N1=Empty GroupID=4 TypeID=1 Root=Root "
                  "EventID=21 Instance=0 Root=Root",
                  "MoveEvents Operation=3 T0=@11:30 T1=@12:30 N0=Empty N1=Empty GroupID=4 TypeID=1 Root=Root "
                  "EventID=22 Instance=0 Root=Root"}},
        DragCase{"StartEdgeTwoHoursLater",
                 {{"~31~0", 3, hm(10), hm(14)}},
                 Press::Hit, 0, hm(10, 2), 3, 103, edmStartEdge, hm(12, 5), 5, 105,
                 "~31~0 r3 12:00+02:00",
                 {"MoveEvents Operation=3 T0=@12:00 T1=@14:00 N0=Empty N1=Empty GroupID=4 TypeID=1 Root=Root "
                  "EventID=31 Instance=0"}},
        DragCase{"EndEdge",
                 {{"~41~2", 3, hm(10), hm(11)}},
                 Press::Hit, 0, hm(10, 58), 3, 103, edmEndEdge, hm(12, 10), 3, 103,
                 "~41~2 r3 10:00+02:15",
                 {"MoveEvents Operation=3 T0=@10:00 T1=@12:15 N0=Empty N1=Empty GroupID=4 TypeID=1 Root=Root "
                  "EventID=41 Instance=2"}},
        DragCase{"CopyToAnotherRow",
                 {{"~51~3", 3, hm(10), hm(11)}},
                 Press::HitThenCopy, 0, hm(10, 30), 3, 103, edmCopy, hm(14, 30), 6, 106,
                 "~51~3 r6 14:00+01:00",
                 {"MoveEvents Operation=4 T0=@14:00 T1=@15:00 N0=103 N1=106 GroupID=4 TypeID=1 Root=Root "
                  "EventID=51 Instance=3"}},
        DragCase{"NewActivityDraggedLeftOfThePress", {},
                 Press::New, 0, hm(14), 4, datatest::kCilla, edmNew, hm(12), 4, datatest::kCilla,
                 "New r4 12:00+02:00",
                 {"EditEvents Operation=1 T0=@14:00 T1=@12:00 N0=4 GroupID=4 TypeID=1 Root=Root"}},
        DragCase{"Edit",
                 {{"~71~0", 3, hm(10), hm(11)}},
                 Press::Edit, 0, hm(10, 30), 3, 103, edmEdit, 0, 0, 0,
                 "~71~0 r3 10:00+01:00",
                 {"EditEvents Operation=3 GroupID=4 TypeID=1 Root=Root EventID=71 Instance=0"}},
        DragCase{"Delete",
                 {{"~81~5", 3, hm(10), hm(11)}},
                 Press::Delete, 0, hm(10, 30), 3, 103, edmDelete, 0, 0, 0,
                 "~81~5 r3 10:00+01:00",
                 {"EditEvents Operation=2 GroupID=4 TypeID=1 Root=Root EventID=81 Instance=5"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Dragged and Refresh

TEST_F(DragStateTest, RefreshDrawsTheOutlinesAgainAgainstTheWindowShownNow)
{
    const BlockPtr b = block(QStringLiteral("~5~0"), 3, hm(10), hm(11));
    b->Selected(true);
    pressOn(b, hm(10, 30), 3, 103);
    st.Drag(selection());
    // The pointer went from 10:30 to 12:30, two hours, so the block at 10:00 is outlined at 12:00.
    st.Dragged(at(hm(12, 30)), 3);
    EXPECT_EQ(outlines(), "~5~0 r3 12:00+01:00");
    // The window scrolled an hour forward with the pointer held still: an hour further.
    st.Start = D + 1.0 / 24;
    // Only Start has moved. BlockStart remains at Monday 00:00 because the block's Left still
    // counts from there.
    st.Refresh();
    EXPECT_EQ(outlines(), "~5~0 r3 13:00+01:00");
    // X1 is the position within the window, so scrolling under a still pointer leaves it as it
    // was.
    EXPECT_EQ(st.X1(), static_cast<double>(at(hm(12, 30))));
}

TEST_F(DragStateTest, ARowOffsetBeyond32BitsRaises6AndChangesNothing)
{
    const BlockPtr b = block(QStringLiteral("~5~0"), 3, hm(10), hm(11));
    b->Selected(true);
    pressOn(b, hm(10, 30), 3, 103);
    // Set after the press was classified in row 3, so the hit is a normal one. The offset of a
    // drag is the target row less R0: row 3 gives 8, while the largest 32-bit row less -5 no
    // longer fits.
    st.R0 = -5;
    st.Drag(selection());
    st.Dragged(at(hm(11)), 3);
    const QString before = outlines();
    EXPECT_EQ(errorOf([&] { st.Dragged(at(hm(12)), std::numeric_limits<int32_t>::max()); }), com::vbeOverflow);
    // Row, position and outlines are those of the last good drag, so the offset has to be worked
    // out before any of them is stored.
    EXPECT_EQ(st.R1(), 3);
    EXPECT_EQ(st.X1(), static_cast<double>(at(hm(11))));
    EXPECT_EQ(outlines(), before);
}

// ---- MakeCommand

TEST_F(DragStateTest, MakeCommandWithoutSelectedBlocksGivesNone)
{
    // Having nothing to do is no error: the result is null both before any drag and after a drag
    // of an empty selection. Blocks selected without an edit are another matter and raise 5.
    EXPECT_EQ(st.MakeCommand(), nullptr);
    st.Drag(selection());
    EXPECT_EQ(st.MakeCommand(), nullptr);
    EXPECT_TRUE(made().empty());
}

TEST_F(DragStateTest, MakeCommandOfOneBlockIsThatBlocksOwnCommand)
{
    const BlockPtr b = block(QStringLiteral("~5~0"), 3, hm(10), hm(11));
    b->Selected(true);
    pressOn(b, hm(10, 30), 3, 103);
    st.Drag(selection());
    const TravinLib::IAppCommandPtr cmd = st.MakeCommand();
    ASSERT_EQ(made().size(), 1u);
    // The very command the factory made, without a composite around it. This is also why a single
    // block's command has Root set once and not twice.
    EXPECT_EQ(cmd, made().front());
}

TEST_F(DragStateTest, MakeCommandOfTwoBlocksIsACompositeUnderTheirKeysAndClearsTheEditLastBlockFirst)
{
    const BlockPtr first = block(QStringLiteral("~5~0"), 3, hm(10), hm(11));
    // Earlier in the day than the first block but selected after it, so the order of the commands
    // can be told to follow the selection and not the time.
    const BlockPtr second = block(QStringLiteral("~6~2"), 3, hm(8), hm(9));
    first->Selected(true);
    second->Selected(true);
    pressOn(first, hm(10, 30), 3, 103);
    st.Drag(selection());
    QStringList deselected;
    QObject listener;
    // Notes a block when its click signal arrives with the selection already gone, which makes the
    // order of deselecting visible. The listener object bounds the connection: it is destroyed
    // before the list that the lambda writes to.
    QObject::connect(&ctl, &VarnettaLib::VarnettaCtl::ItemClick, &listener, [&](const BlockPtr& b) {
        if (!b->Selected())
            deselected << b->Key();
    });

    const TravinLib::IAppCommandPtr cmd = st.MakeCommand();
    auto bulk = std::dynamic_pointer_cast<clsBulkCommand>(cmd);
    ASSERT_NE(bulk, nullptr);
    ASSERT_EQ(bulk->Count(), 2);
    ASSERT_EQ(made().size(), 2u);
    // The composite holds each command under the key of its block in the grid, and also by
    // position, counted from 1.
    EXPECT_EQ(bulk->Item(Variant("~5~0")), made()[0]);
    EXPECT_EQ(bulk->Item(Variant("~6~2")), made()[1]);
    EXPECT_EQ(bulk->Item(Variant(int32_t{1})), made()[0]);
    EXPECT_EQ(bulk->Root, fx.root);

    EXPECT_EQ(deselected, QStringList({"~6~2", "~5~0"}));
    EXPECT_EQ(st.Mode(), edmNone);
    EXPECT_EQ(st.Block(), nullptr);
    // The selection is dropped: selecting again in the grid makes no command of this edit.
    first->Selected(true);
    st.Refresh();
    EXPECT_EQ(st.MakeCommand(), nullptr);
}

// What a failed MakeCommand must leave: the mode, the block and the selected blocks.
struct Kept {
    int32_t mode;
    BlockPtr block;
    QStringList keys;
};

TEST_F(DragStateTest, AFailingPluginReachesTheCallerAndKeepsTheEdit)
{
    const BlockPtr first = block(QStringLiteral("~5~0"), 3, hm(10), hm(11));
    const BlockPtr second = block(QStringLiteral("~6~0"), 3, hm(12), hm(13));
    first->Selected(true);
    second->Selected(true);
    pressOn(first, hm(10, 30), 3, 103);
    st.Drag(selection());
    const Kept before{st.Mode(), st.Block(), selectedKeys()};
    // Names a class that is not registered as the plug-in for MoveEvents, so making the command
    // fails inside MakeCommand.
    fx.settings->store().setString(datatest::kMachineKey + QStringLiteral("\\Plugins"), QStringLiteral("MoveEvents"),
                                   QStringLiteral("ShellTestPlugins.Missing"));

    EXPECT_EQ(errorOf([&] { st.MakeCommand(); }), com::vbeCantCreate);
    // The edit may be cleared only after the commands have been made. Otherwise a failure here
    // would cost the user the drag and leave nothing to try again.
    EXPECT_EQ(st.Mode(), before.mode);
    EXPECT_EQ(st.Block(), before.block);
    EXPECT_EQ(selectedKeys(), before.keys);

    // Once the plug-in can be made, the same edit becomes its command.
    fx.settings->store().setString(datatest::kMachineKey + QStringLiteral("\\Plugins"), QStringLiteral("MoveEvents"),
                                   QString());
    EXPECT_NE(st.MakeCommand(), nullptr);
}

TEST_F(DragStateTest, MakeCommandWithBlocksSelectedAndNoEditRaises5AndKeepsThem)
{
    const BlockPtr b = block(QStringLiteral("~5~0"), 3, hm(10), hm(11));
    b->Selected(true);
    // The block ends at 11:00 and the press is at 14:00, so the mode is none although the block is
    // selected. MakeCommand then has blocks but no edit to make of them.
    st.HitMode(b, at(hm(14)), 3); // off the block
    st.Drag(selection());
    EXPECT_EQ(errorOf([&] { st.MakeCommand(); }), com::vbeInvalidCall);
    EXPECT_EQ(selectedKeys(), QStringList({"~5~0"}));
    EXPECT_TRUE(made().empty());
}

TEST_F(DragStateTest, ANewActivityForANameTheSessionMayNotAddForRaises4590AndMakesNothing)
{
    st.R0 = 3;
    st.NameID = datatest::kBror; // Cilla's groups do not own Bror
    st.X0(at(hm(9)));
    const float none = 0;
    const BlockPtr placeholder = ctl.AddItem(QStringLiteral("New"), 3, at(hm(9)), none);
    // DragNew selects the placeholder, which is why "New" is expected among the selected keys
    // after the failure.
    st.DragNew(selection(), placeholder);
    st.Dragged(at(hm(10)), 3);
    const QString drawn = outlines();

    // Filled in by errorOf. The starting values differ from the expected ones, so the checks below
    // cannot pass without a caught error.
    com::ComError e(0, QString(), QString());
    EXPECT_EQ(errorOf([&] { st.MakeCommand(); }, &e), com::appErrorNumber(4590));
    EXPECT_EQ(e.source(), "Pelmora");
    EXPECT_EQ(e.description(), "You are not authorized to add new activity-bars.");
    // The permission is checked before a command is created. The refusal leaves mode, placeholder,
    // selection and outlines alone, and the edit is still there.
    EXPECT_TRUE(made().empty());
    EXPECT_EQ(st.Mode(), edmNew);
    EXPECT_EQ(st.Block(), placeholder);
    EXPECT_EQ(selectedKeys(), QStringList({"New"}));
    EXPECT_EQ(outlines(), drawn);
}

// ---- MakeOperands

TEST_F(DragStateTest, MakeOperandsCarriesTheSelectedActivitiesInSelectionOrder)
{
    st.NameID = 103;
    st.Root.reset(); // the operands carry the program's session
    block(QStringLiteral("~1300~2"), 2, hm(8), hm(9));
    block(QStringLiteral("~1200~0"), 3, hm(10), hm(11));
    // Selected in the opposite order to that of adding and of the rows, so the Events operand can
    // be seen to follow the selection.
    ctl.Item(Variant("~1200~0"))->Selected(true);
    ctl.Item(Variant("~1300~2"))->Selected(true);

    const TravinLib::IAppCommandPtr ops = st.MakeOperands(selection());
    // The operands travel in a null command, which serves here as a carrier of values. No command
    // is created through the registry for it.
    ASSERT_NE(std::dynamic_pointer_cast<clsNullCommand>(ops), nullptr);
    EXPECT_EQ(TravinLib::EventsFromOperand(ops->Operand(QStringLiteral("Events"))),
              (std::vector<TravinLib::EventRef>{{1200, 0}, {1300, 2}}));
    const Variant events = ops->Operand(QStringLiteral("Events"));
    ASSERT_TRUE(events.isArray());
    // The elements must be of type Long and not merely convertible, so the type is checked beside
    // the decoded pairs.
    EXPECT_EQ(events.array().at(0, 0).type(), com::VarType::Long);
    // EventID and Instance are those of the first selected activity, 1200 and 0, for a reader that
    // handles one activity.
    EXPECT_EQ(ops->Operand(QStringLiteral("EventID")), Variant(int32_t{1200}));
    EXPECT_EQ(ops->Operand(QStringLiteral("Instance")), Variant(int32_t{0}));
    EXPECT_EQ(ops->Operand(QStringLiteral("GroupID")), Variant(kGroup));
    EXPECT_EQ(ops->Operand(QStringLiteral("NameID")), Variant(int32_t{103}));
    EXPECT_EQ(ops->Operand(QStringLiteral("TypeID")), Variant(kType));
    // The date is zero although Start is set to the Monday: the window's start is not passed on as
    // DtgStart.
    EXPECT_EQ(ops->Operand(QStringLiteral("DtgStart")), Variant(com::OleDate{0}));
    EXPECT_EQ(ops->Operand(QStringLiteral("Root")).objectValue(), fx.root);
    // The selection itself is left as it is.
    EXPECT_EQ(selectedKeys(), QStringList({"~1200~0", "~1300~2"}));
}

TEST_F(DragStateTest, MakeOperandsOfNoOrAnEmptySelectionHasNoEvents)
{
    // A null pointer and an empty selection must give the same result: Events is Empty, EventID is
    // 0, and the group is still passed on.
    for (const clsDragState::SelectionPtr& sel : {clsDragState::SelectionPtr(), selection()}) {
        const TravinLib::IAppCommandPtr ops = st.MakeOperands(sel);
        EXPECT_TRUE(ops->Operand(QStringLiteral("Events")).isEmpty());
        EXPECT_EQ(ops->Operand(QStringLiteral("EventID")), Variant(int32_t{0}));
        EXPECT_EQ(ops->Operand(QStringLiteral("GroupID")), Variant(kGroup));
    }
}

// ---- A drag while the window scrolls
//
// The block lies 10:00-11:00 on the Monday; the press is at 10:30. The window then scrolls a
// day forward and the pointer stands at 12:30 of the new window: the drag's true distance is a
// day and two hours, so the activity belongs at Tuesday 12:00-13:00 (Monday + 36 h). Before the
// grid is refilled the blocks keep the Left they got against the Monday; after it they count
// from the Tuesday.

struct ScrollCase {
    const char* name;
    bool copy;
    // Whether the grid was refilled after the scroll, so that the block's Left counts from the
    // Tuesday.
    bool redrawn;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class DragStateScroll : public DragStateTest, public ::testing::WithParamInterface<ScrollCase> {};

// All four cases must give the same times. The pointer ends at 24:00 + 12:30 = 36:30 after Monday
// 00:00, which is 26 hours past the press at 10:30. Added to the block's start at 10:00, that
// makes 36:00, and 37:00 for the end.
TEST_P(DragStateScroll, TheCommandLandsAtTheBlocksStartPlusThePointersTrueDistance)
{
    const ScrollCase& c = GetParam();
    const BlockPtr b = block(QStringLiteral("~9~0"), 3, hm(10), hm(11));
    b->Selected(true);
    pressOn(b, hm(10, 30), 3, 103);
    if (c.copy)
        st.Duplicate(true);
    st.Drag(selection());
    // A first drag within the old window, so the scroll meets an edit that has already moved by an
    // hour. That hour must not be counted again.
    st.Dragged(at(hm(11, 30)), 3);

    st.Start = D + 1;
    if (c.redrawn) {
        // Against the Tuesday the block begins at 10:00 less 24:00, which is -14:00. Left and
        // BlockStart have to change together: either one alone would put the block a day off.
        b->Left(at(hm(10) - hm(24)));
        st.BlockStart = D + 1;
    }
    st.Refresh();
    st.TargetNameID = 103;
    st.Dragged(at(hm(12, 30)), 3);
    ASSERT_NE(st.MakeCommand(), nullptr);
    ASSERT_EQ(made().size(), 1u);
    RecordingCommand& cmd = *made().front();
    // Scrolling must not change the kind of edit: a copy stays a copy and a move stays an update.
    EXPECT_EQ(cmd.Operation(), c.copy ? TravinLib::ecoCopy : TravinLib::ecoUpdate);
    EXPECT_EQ(value(cmd.Operand(QStringLiteral("T0"))), "@36:00");
    EXPECT_EQ(value(cmd.Operand(QStringLiteral("T1"))), "@37:00");
}

INSTANTIATE_TEST_SUITE_P(DragState, DragStateScroll,
                         ::testing::Values(ScrollCase{"MoveBeforeTheRefill", false, false},
                                           ScrollCase{"MoveAfterTheRefill", false, true},
                                           ScrollCase{"CopyBeforeTheRefill", true, false},
                                           ScrollCase{"CopyAfterTheRefill", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
