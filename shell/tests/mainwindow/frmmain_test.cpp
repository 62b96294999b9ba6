// The main window on the seeded Easter week: loading, the group query and the picture built from
// it, the selection across a requery, the command's blocks, group stepping, the staged refresh,
// showing and hiding, and the pictures of the week and month scales.
#include "shell/tests/mainwindow/mainwindowfixture.h"
#include "shell/tests/localepin.h"

#include "data/Events.h"
#include "forms/formlist.h"
#include "shell/mainwindow/clsDragState.h"
#include "shell/commands/clsNullCommand.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "data/Types.h"
#include "shell/mainwindow/mainwindowsettings.h"
#include "timegrid/datetimeviewctl.h"
#include "timegrid/labellistctl.h"
#include "timegrid/selection.h"
#include "timegrid/varnettactl.h"
#include "timegrid/xscale.h"
#include "tray/systray.h"
#include "timegrid/tests/captions.h"

#include <QAction>
#include <QFontMetricsF>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

using namespace mainwindowtest;
using PelmoraShell::frmMain;
using VarnettaLib::BlockPtr;

namespace {

using VarnettaLib::testing::captions;

QStringList groupMenu(const frmMain& w)
{
    QStringList out;
    for (int32_t i = 0; i < w.GroupMenuCount; ++i)
        out << w.mnuGroupItem[static_cast<size_t>(i)]->text();
    return out;
}

QString screensDir()
{
    QDir bin(QCoreApplication::applicationDirPath());
    bin.mkpath(QStringLiteral("screens"));
    return bin.filePath(QStringLiteral("screens"));
}

} // namespace

TEST_F(MainWindowTest, LoadingShowsTheFirstGroupWithItsRowsLegendAndBlocks)
{
    frmMain& w = loadWindow();
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown.front().description().toStdString());
    EXPECT_EQ(groupMenu(w), (QStringList{QStringLiteral("&0. Sales"), QStringLiteral("&1. Workshop")}));
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Sales")]);
    EXPECT_EQ(captions(*w.vnlMain),
              (QStringList{QStringLiteral("Anna Berg"), QStringLiteral("Bo Dahl"), QStringLiteral("Carl Eng"),
                           QStringLiteral("Dina Falk"), QStringLiteral("Meeting room")}));
    EXPECT_EQ(w.llbTypes->ItemCount(), 6);
    EXPECT_EQ(w.vnwMain->Rows(), 5);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pel_Mora (Anna Berg - anna)"));
    // The first query shows the first entry's group: the saved group was none. The heading is the
    // group's name, without the menu's accelerator number.
    EXPECT_EQ(w.lblGroup->text(), QStringLiteral("\nSales"));
    EXPECT_EQ(w.PendingLevel, 4);

    // Rows: the user's green mark, Bo's red one, the colourless room filled light grey.
    EXPECT_EQ(w.vnlMain->MarkColor(com::Variant(int32_t(1))), 0xFF00u);
    EXPECT_EQ(w.vnlMain->MarkColor(com::Variant(int32_t(2))), 0xFFu);
    EXPECT_EQ(w.vnlMain->MarkSize(com::Variant(int32_t(3))), 0.0f);
    EXPECT_EQ(w.vnlMain->RowFillColor(com::Variant(int32_t(5))), 0xEEEEEEu);

    // Blocks of shared and repeating activities, at their rows.
    const BlockPtr lunch = w.vnwMain->FindItem(PelmoraShell::EventKey(key[QStringLiteral("lunch")], 0));
    ASSERT_TRUE(lunch);
    EXPECT_EQ(lunch->Caption(), QStringLiteral("Lunch(Private)"));
    EXPECT_EQ(lunch->ForeColor(), 0u);
    EXPECT_EQ(lunch->Row(), 1);
    EXPECT_GE(w.vnwMain->NewEnum().size(), 5u);
    EXPECT_EQ(w.trayMain->InTray(), true);
}

namespace {

// Whether a pixel within two of p has exactly that colour.
bool colourNear(const QImage& image, QPoint p, QColor colour)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (image.rect().contains(q) && image.pixelColor(q) == colour)
                return true;
        }
    return false;
}

// The pixel column of a date on a control spanning the window's interval.
int columnOf(const frmMain& w, const QWidget* control, double dtg)
{
    return control->x() + static_cast<int>((dtg - w.mViews->Start()) / w.mViews->Interval() * control->width());
}

// Every scale label with a text is centred in the span shown (the scale keeps it whole at the
// edges when it draws it), and the line at the window's start keeps its label.
void expectLabelsInside(const frmMain& w)
{
    const double span = w.mViews->Interval();
    bool startLabelled = false;
    for (int32_t i = 1; i <= w.dtvMain->ScaleCount(); ++i) {
        const VarnettaLib::xScale& e = w.dtvMain->ScaleEntry(i);
        if (e.Caption.isEmpty())
            continue;
        const double centre = e.X + e.Offset;
        EXPECT_GE(centre, -1e-4) << e.Caption.toStdString();
        EXPECT_LE(centre, span + 1e-4) << e.Caption.toStdString();
        startLabelled = startLabelled || (e.X == 0 && e.Width == 2);
    }
    EXPECT_TRUE(startLabelled);
}

} // namespace

TEST_F(MainWindowTest, WeekAndMonthPictures)
{
    // A Danish installation, as start-up makes it: the Danish pack lists Easter's holidays (the
    // English one lists none).
    root->setResources(root->Resources(1030));
    PelmoraShell::State().Resources = root->Resources(0);
    PelmoraShell::MainWindowSettings::SetGroupScale(0, 0);
    frmMain& w = loadWindow();
    w.mViews->View(3);
    w.mViews->Start(at(3, 30));
    w.RefreshWindow(0, 0);
    QCoreApplication::processEvents();
    const QImage week = w.grab().toImage();
    ASSERT_TRUE(week.save(QDir(screensDir()).filePath(QStringLiteral("frmMain.png"))));
    expectLabelsInside(w);

    // Good Friday's band in the scale's lower half, early in the day (clear of its label).
    const int bandY = w.dtvMain->y() + w.dtvMain->height() * 3 / 4;
    EXPECT_TRUE(colourNear(week, QPoint(columnOf(w, w.dtvMain, at(4, 3, 3)), bandY), QColor(255, 221, 221)));
    EXPECT_FALSE(colourNear(week, QPoint(columnOf(w, w.dtvMain, at(3, 31, 3)), bandY), QColor(255, 221, 221)));
    // Dina's Easter holiday, a block in the holiday type's dark red.
    const BlockPtr easter = w.vnwMain->FindItem(PelmoraShell::EventKey(key[QStringLiteral("dinaEaster")], 0));
    ASSERT_TRUE(easter);
    const double rowPx = w.vnwMain->RowHeight() / VarnettaLib::ScreenMetrics::current().TwipsPerPixelY;
    const int blockY = w.vnwMain->y() + static_cast<int>((easter->BoxTop() + 0.3) * rowPx);
    EXPECT_TRUE(colourNear(week, QPoint(columnOf(w, w.vnwMain, at(4, 5, 12)), blockY), QColor(128, 0, 0)));
    // The present moment, Wednesday 10:30, as a red line over the rows.
    const int nowX = columnOf(w, w.vnwMain, clockAt());
    int red = 0;
    for (int y = w.vnwMain->y(); y < w.vnwMain->y() + static_cast<int>(5 * rowPx); ++y)
        for (int dx = -1; dx <= 1; ++dx)
            red += week.pixelColor(nowX + dx, y) == QColor(255, 0, 0) ? 1 : 0;
    EXPECT_GE(red, static_cast<int>(4 * rowPx));

    w.mViews->View(4);
    w.mViews->Start(at(4, 1));
    w.RefreshWindow(0, 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.grab().toImage().save(QDir(screensDir()).filePath(QStringLiteral("frmMain-month.png"))));
    expectLabelsInside(w);
}

namespace {

// A command that answers its operands from a table.
class OperandCommand final : public TravinLib::IAppCommand {
public:
    std::map<QString, com::Variant> operands;
    QString DialogClass() override { return QStringLiteral("Test.ctlNone"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return 3; }
    void setOperation(int32_t) override {}
    com::Variant Operand(const QString& OpName) override
    {
        const auto it = operands.find(OpName);
        return it == operands.end() ? com::Variant() : it->second;
    }
    void setOperand(const QString& OpName, const com::Variant& RHS) override { operands[OpName] = RHS; }
    bool Prepare() override { return true; }
    bool Execute() override { return true; }
    bool Undo() override { return false; }
    bool Redo() override { return false; }
};

std::shared_ptr<OperandCommand> commandOn(std::vector<TravinLib::EventRef> events, com::Variant start,
                                          com::Variant stop = com::Variant())
{
    auto cmd = std::make_shared<OperandCommand>();
    if (!events.empty())
        cmd->operands[QStringLiteral("Events")] = TravinLib::EventsOperand(events);
    if (!start.isEmpty())
        cmd->operands[QStringLiteral("DtgStart")] = start;
    if (!stop.isEmpty())
        cmd->operands[QStringLiteral("DtgStop")] = stop;
    return cmd;
}

QStringList selectedKeys(const frmMain& w)
{
    QStringList out;
    const auto sel = w.vnwMain->SelectedItems();
    for (int32_t i = 1; i <= sel->Count(); ++i)
        out << sel->Item(com::Variant(i))->Key();
    out.sort();
    return out;
}

} // namespace

TEST_F(MainWindowTest, BlockPlacedByItsTimesInTheWindow)
{
    frmMain& w = loadWindow();
    w.mViews->View(2); // day scale
    w.mViews->Start(at(4, 1));
    w.RefreshWindow(0, 0);
    const BlockPtr visit = w.vnwMain->FindItem(PelmoraShell::EventKey(key[QStringLiteral("visit")], 0));
    ASSERT_TRUE(visit);
    EXPECT_FLOAT_EQ(visit->Left(), 10.0f / 24.0f);
    EXPECT_FLOAT_EQ(visit->Width(), 0.0625f);
    EXPECT_EQ(visit->Caption(), QStringLiteral("Nordlys A/S(Customer)"));
    // Holiday's dark red gives white text.
    w.mViews->View(3);
    w.mViews->Start(at(3, 30));
    w.RefreshWindow(0, 0);
    const BlockPtr easter = w.vnwMain->FindItem(PelmoraShell::EventKey(key[QStringLiteral("dinaEaster")], 0));
    ASSERT_TRUE(easter);
    EXPECT_EQ(easter->ForeColor(), 0xFFFFFFu);
    // An activity of a name without a row draws nothing and raises nothing.
    EXPECT_FALSE(w.AddBlock(99999, 0, key[QStringLiteral("Erik Gran")], key[QStringLiteral("Meeting")], at(4, 1),
                            at(4, 1, 1), QStringLiteral("Elsewhere")));
}

TEST_F(MainWindowTest, ARefreshShowsChangedTextsTypesAndOwnersOfBlocksListedBefore)
{
    frmMain& w = loadWindow();
    const QString lunchKey = PelmoraShell::EventKey(key[QStringLiteral("lunch")], 0);
    ASSERT_TRUE(w.vnwMain->FindItem(lunchKey));
    ASSERT_EQ(w.vnwMain->FindItem(lunchKey)->Caption(), QStringLiteral("Lunch(Private)"));

    // The type renamed and recoloured, the activity given a new text and moved to Dina's row; a
    // new activity comes before it, so the listing's order is not the last one's.
    int32_t early = 0;
    write([&] {
        early = root->CreateEvents()->AddNew(key[QStringLiteral("Dina Falk")], key[QStringLiteral("Private")],
                                             at(4, 1, 11), at(4, 1, 11, 30), QStringLiteral("Early call"));
        root->CreateTypes()->Update(key[QStringLiteral("Private")], QStringLiteral("Personal"), 0x000080, 3);
        root->CreateEvents()->Update(key[QStringLiteral("lunch")], 0, key[QStringLiteral("Dina Falk")],
                                     key[QStringLiteral("Private")], at(4, 1, 12), at(4, 1, 13),
                                     QStringLiteral("Lunch with Bo"));
    });
    w.RefreshWindow(0, 0);
    BlockPtr lunch = w.vnwMain->FindItem(lunchKey);
    ASSERT_TRUE(lunch);
    EXPECT_EQ(lunch->Caption(), QStringLiteral("Lunch with Bo(Personal)"));
    EXPECT_EQ(lunch->FillColor(), 0x000080u);
    EXPECT_EQ(lunch->ForeColor(), 0xFFFFFFu);
    EXPECT_EQ(lunch->Row(), 4);
    const BlockPtr call = w.vnwMain->FindItem(PelmoraShell::EventKey(early, 0));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Caption(), QStringLiteral("Early call(Personal)"));

    // Only the type's name changes: the text stays, the caption follows.
    write([&] { root->CreateTypes()->Update(key[QStringLiteral("Private")], QStringLiteral("Own"), 0x000080, 3); });
    w.RefreshWindow(0, 0);
    lunch = w.vnwMain->FindItem(lunchKey);
    ASSERT_TRUE(lunch);
    EXPECT_EQ(lunch->Caption(), QStringLiteral("Lunch with Bo(Own)"));
}

// A refresh reads the names again and rebuilds their rows only when something read changed:
// what it shows is always what was read.
TEST_F(MainWindowTest, ARefreshShowsRenamedRecolouredAndAddedNamesAndKeepsUnchangedOnes)
{
    frmMain& w = loadWindow();
    const auto captions = [&] {
        QStringList c;
        for (int32_t i = 1; i <= w.vnlMain->ItemCount(); ++i)
            c << w.vnlMain->Caption(com::Variant(i));
        return c;
    };
    const QStringList before = captions();
    ASSERT_TRUE(before.contains(QStringLiteral("Carl Eng")));
    w.RefreshWindow(0, 0);
    EXPECT_EQ(captions(), before);

    int32_t added = 0;
    write([&] {
        root->CreateNames()->Update(key[QStringLiteral("Carl Eng")], QStringLiteral("Carl Engel"), 0x102030, 3);
        added = root->CreateNames()->AddNew(QStringLiteral("Jon Kvist"), 0x405060, 3);
        root->CreateNames()->Map(added, w.CurrentGroupID);
    });
    w.RefreshWindow(0, 0);
    const QStringList after = captions();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_FALSE(after.contains(QStringLiteral("Carl Eng")));
    const int32_t carl = w.vnlMain->RowIndex(PelmoraShell::ItemKey(key[QStringLiteral("Carl Eng")]));
    EXPECT_EQ(w.vnlMain->Caption(com::Variant(carl)), QStringLiteral("Carl Engel"));
    EXPECT_EQ(w.vnlMain->RowFillColor(com::Variant(carl)), 0x102030u);
    const int32_t jon = w.vnlMain->RowIndex(PelmoraShell::ItemKey(added));
    EXPECT_EQ(w.vnlMain->Caption(com::Variant(jon)), QStringLiteral("Jon Kvist"));
    EXPECT_EQ(w.vnwMain->Rows(), w.vnlMain->ItemCount());
}

TEST_F(MainWindowTest, AnAccountTakenOverOnAnotherWorkstationEndsTheProgramAtTheNextRefresh)
{
    frmMain& w = loadWindow();
    std::vector<int32_t> shown;
    std::vector<bool> stops;
    PelmoraShell::ScopedErrorDisplay display([&](const com::ComError& e) { shown.push_back(e.number()); });
    PelmoraShell::ScopedAppStopHandler stop([&](bool failed) { stops.push_back(failed); });

    // Anna logs in on a second workstation, which takes her account's session over.
    PelmoraData::RootPtr second = PelmoraData::Root::create();
    second->setDatabase(database().newDatabase());
    {
        Velkor::TransactionPtr unit = second->StartTransaction(true, QStringLiteral("test"));
        second->Login(5000);
        unit->Done(true, false);
    }
    // The refresh runs from its timer, as every refresh but the first does.
    w.RefreshWindow(0, 1);
    for (int i = 0; i < 100 && stops.empty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(shown, (std::vector<int32_t>{com::appErrorNumber(95)}));
    EXPECT_EQ(stops, (std::vector<bool>{true}));
}

TEST_F(MainWindowTest, SelectionSurvivesARequeryAlsoOutsideTheWindow)
{
    frmMain& w = loadWindow();
    w.mViews->View(3);
    w.mViews->Start(at(3, 30));
    w.RefreshWindow(0, 0);
    const QString lunch = PelmoraShell::EventKey(key[QStringLiteral("lunch")], 0);
    const QString course = PelmoraShell::EventKey(key[QStringLiteral("course")], 0);
    w.vnwMain->FindItem(lunch)->Selected(true);
    w.vnwMain->FindItem(course)->Selected(true);
    // The course moves to May in the database.
    write([&] {
        root->CreateEvents()->Update(key[QStringLiteral("course")], 0, key[QStringLiteral("Carl Eng")],
                                     key[QStringLiteral("Training")], at(5, 12, 13), at(5, 12, 16),
                                     QStringLiteral("Safety course"));
    });
    w.RefreshWindow(0, 0);
    EXPECT_EQ(selectedKeys(w), (QStringList{course, lunch}));
    EXPECT_GT(w.vnwMain->FindItem(course)->Left(), 7.0f);
}

struct TargetCase {
    const char* name;
    double start; // 0: none
    double stop;
    bool moves;
};

class CommandBlocks : public MainWindowTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(CommandBlocks, SelectAndBringIntoView)
{
    frmMain& w = loadWindow();
    w.mViews->View(3);
    w.mViews->Start(at(3, 30));
    w.RefreshWindow(0, 0);
    const TargetCase& c = GetParam();
    auto cmd = commandOn({{key[QStringLiteral("lunch")], 0}},
                         c.start ? com::Variant(com::OleDate{c.start}) : com::Variant(),
                         c.stop ? com::Variant(com::OleDate{c.stop}) : com::Variant());
    const double before = w.mViews->Start();
    EXPECT_EQ(w.SelectCommandBlocks(cmd), c.moves);
    EXPECT_EQ(selectedKeys(w), QStringList{PelmoraShell::EventKey(key[QStringLiteral("lunch")], 0)});
    if (c.moves) {
        const double target = c.start ? c.start : c.stop;
        EXPECT_LE(w.mViews->Start(), target);
        EXPECT_GE(w.mViews->Start() + w.mViews->Interval(), target);
    } else {
        EXPECT_DOUBLE_EQ(w.mViews->Start(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CommandBlocks,
                         ::testing::Values(TargetCase{"StartInside", at(4, 1, 12), 0, false},
                                           TargetCase{"StartOutside", at(5, 20, 12), 0, true},
                                           TargetCase{"StopOutside", 0, at(6, 3, 9), true},
                                           TargetCase{"StopInside", 0, at(4, 2, 9), false},
                                           TargetCase{"Neither", 0, 0, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MainWindowTest, ExecutedCommandMovesTheWindowThenOneFullRefresh)
{
    frmMain& w = loadWindow();
    w.mViews->View(3);
    w.mViews->Start(at(3, 30));
    w.RefreshWindow(0, 0);
    auto cmd = commandOn({{key[QStringLiteral("lunch")], 0}}, com::Variant(com::OleDate{at(6, 10, 12)}));
    w.mAppCmds_OnExecuted(cmd);
    EXPECT_GT(w.mViews->Start(), at(6, 1));
    EXPECT_EQ(w.PendingLevel, 0);
    EXPECT_TRUE(w.timRefresh->isActive());
    EXPECT_EQ(w.timRefresh->interval(), 250);
    w.timRefresh_Timer();
    EXPECT_EQ(w.PendingLevel, 4);
    EXPECT_FALSE(w.timRefresh->isActive());

    // A null command's operands change nothing.
    const double start = w.mViews->Start();
    auto null = std::make_shared<PelmoraShell::clsNullCommand>();
    null->setOperand(QStringLiteral("DtgStart"), com::Variant(com::OleDate{at(12, 1)}));
    w.mAppCmds_OnOperands(null);
    EXPECT_DOUBLE_EQ(w.mViews->Start(), start);
    EXPECT_FALSE(w.timRefresh->isActive());
    // Another command's operands inside the window only repaint.
    w.mAppCmds_OnOperands(commandOn({}, com::Variant(com::OleDate{start + 1})));
    EXPECT_EQ(w.PendingLevel, 4);
    EXPECT_TRUE(w.timRefresh->isActive());
}

TEST_F(MainWindowTest, ThreeDeferredLayoutsWithinTheDelayRunOnce)
{
    frmMain& w = loadWindow();
    int renders = 0;
    QObject::connect(w.vnwMain, &VarnettaLib::VarnettaCtl::AfterRender, [&](TravinLib::IRenderTarget*) { ++renders; });
    int layouts = 0;
    QObject::connect(w.scrMain, &QScrollBar::rangeChanged, [&] { ++layouts; });
    w.scrMain->setRange(1, 1);
    layouts = 0;
    EXPECT_EQ(w.RefreshWindow(2, 250), 0);
    EXPECT_EQ(w.RefreshWindow(2, 250), 0);
    EXPECT_EQ(w.RefreshWindow(2, 250), 0);
    EXPECT_EQ(renders, 0);
    // The run comes after the delay; on a busy machine the timer may fire late, so wait for it
    // and then long enough that a second run would show.
    for (int i = 0; i < 100 && renders == 0; ++i)
        QTest::qWait(50);
    QTest::qWait(400);
    EXPECT_EQ(renders, 1);
    EXPECT_LE(layouts, 1);
    EXPECT_EQ(w.PendingLevel, 4);
}

TEST_F(MainWindowTest, GroupStepsWrapBothWaysAlsoAfterTheListGotShorter)
{
    // Eleven groups more: twelve listed with Sales and Workshop ... then most go again.
    std::vector<int32_t> extra;
    write([&] {
        auto groups = root->CreateGroups();
        for (int i = 0; i < 11; ++i)
            extra.push_back(groups->AddNew(QStringLiteral("Team %1").arg(i), 3));
    });
    frmMain& w = loadWindow();
    ASSERT_EQ(w.GroupMenuCount, 13);
    EXPECT_EQ(w.mnuGroupItem[9]->text(), QStringLiteral("&9. Team 7"));
    EXPECT_EQ(w.mnuGroupItem[10]->text(), QStringLiteral("Team 8"));
    for (QAction* a : w.mnuGroupItem)
        for (int32_t role : {1, 2, 3})
            EXPECT_NE(a->data().toString(), QString::number(role));

    w.SelectGroup(w.StepGroup(-1));
    EXPECT_EQ(w.CurrentGroupID, extra.back());
    // The heading names the group: no accelerator number, whichever entry chose it.
    EXPECT_EQ(w.lblGroup->text().trimmed(), QStringLiteral("Team 10"));
    w.SelectGroup(w.StepGroup(1));
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Sales")]);
    EXPECT_EQ(w.lblGroup->text().trimmed(), QStringLiteral("Sales"));

    write([&] {
        auto groups = root->CreateGroups();
        groups->Enumerate();
        for (int32_t g : extra)
            groups->Remove(g);
    });
    w.RefreshWindow(0, 0);
    ASSERT_EQ(w.GroupMenuCount, 2);
    w.SelectGroup(w.StepGroup(1));
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Workshop")]);
    w.SelectGroup(w.StepGroup(1));
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Sales")]);
    w.SelectGroup(w.StepGroup(-1));
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Workshop")]);
}

TEST_F(MainWindowTest, SavedGroupThatIsGoneShowsTheFirstGroup)
{
    PelmoraShell::MainWindowSettings::SaveGroup(4242);
    frmMain& w = loadWindow();
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Sales")]);
    EXPECT_EQ(w.vnlMain->Caption(com::Variant(int32_t(1))), QStringLiteral("Anna Berg"));
    EXPECT_GE(w.vnwMain->NewEnum().size(), 1u);
}

TEST_F(MainWindowTest, MinimisingHidesIntoTheTrayAndShowingRestoresMaximised)
{
    frmMain& w = loadWindow();
    w.setWindowState(2);
    w.RefreshWindow(0, 0);
    EXPECT_EQ(w.WindowStateMemory, 2);
    w.setWindowState(1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.WindowStateMemory, -2);
    w.ShowMainWindow(true);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.WindowState(), 2);
    EXPECT_EQ(w.WindowStateMemory, 2);
}

TEST_F(MainWindowTest, WithoutANotificationAreaTheWindowOnlyMinimises)
{
    area->exists = false;
    frmMain& w = loadWindow();
    w.setWindowState(1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.WindowStateMemory, 1);
    w.setWindowState(0);
    w.ShowMainWindow(false);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.WindowState(), 1);
    EXPECT_EQ(w.WindowStateMemory, 1);
}

TEST_F(MainWindowTest, NewActivityPlaceholderComesBackSelectedAfterARequery)
{
    frmMain& w = loadWindow();
    w.mViews->View(2);
    w.mViews->Start(at(4, 1));
    w.RefreshWindow(0, 0);
    // A new activity is being drawn in Bo's row from 14:00.
    PelmoraShell::clsDragState& drag = *w.DragState;
    drag.Resolution = w.mViews->Resolution();
    drag.Start = w.mViews->Start();
    drag.R0 = 2;
    drag.X0(14.0 / 24.0);
    const BlockPtr drawn = w.vnwMain->AddItem(QString(), drag.R0, static_cast<float>(drag.X0()), 0.0f);
    drag.DragNew(w.vnwMain->SelectedItems(), drawn);
    ASSERT_EQ(drag.Mode(), PelmoraShell::edmNew);
    const QString lunch = PelmoraShell::EventKey(key[QStringLiteral("lunch")], 0);
    w.vnwMain->FindItem(lunch)->Selected(true);

    // The window moves on by a day and the group is read again: the placeholder is drawn against
    // the new start, at the press, and it alone is selected; the kept keys are not used, so the
    // lunch left behind is not fetched.
    w.mViews->Start(at(4, 2));
    w.RefreshWindow(0, 0);
    const auto sel = w.vnwMain->SelectedItems();
    ASSERT_EQ(sel->Count(), 1);
    const BlockPtr placeholder = sel->Item(com::Variant(int32_t(1)));
    EXPECT_NE(placeholder, drawn);
    EXPECT_EQ(placeholder->Row(), 2);
    EXPECT_NEAR(placeholder->Left(), 14.0 / 24.0 - 1, 1e-5);
    EXPECT_EQ(placeholder->Width(), 0.0f);
    EXPECT_FALSE(w.vnwMain->FindItem(lunch));
    EXPECT_DOUBLE_EQ(drag.Start, w.mViews->Start());
}

TEST_F(MainWindowTest, RefreshKeepsTheDragStateOnTheWindowShownAndTheBlocksDrawn)
{
    frmMain& w = loadWindow();
    w.mViews->View(3);
    w.mViews->Start(at(3, 30));
    w.RefreshWindow(0, 0);
    PelmoraShell::clsDragState& drag = *w.DragState;
    EXPECT_EQ(drag.GroupID, key[QStringLiteral("Sales")]);
    EXPECT_DOUBLE_EQ(drag.Start, at(3, 30));
    EXPECT_DOUBLE_EQ(drag.BlockStart, at(3, 30));

    // The scale moves a day on and only repaints: the blocks still count from the old start.
    w.mViews->Start(at(3, 31));
    w.RefreshWindow(4, 0);
    EXPECT_DOUBLE_EQ(drag.Start, at(3, 31));
    EXPECT_DOUBLE_EQ(drag.BlockStart, at(3, 30));
    // The refill positions them against the new one.
    w.RefreshWindow(0, 0);
    EXPECT_DOUBLE_EQ(drag.BlockStart, at(3, 31));
    const BlockPtr lunch = w.vnwMain->FindItem(PelmoraShell::EventKey(key[QStringLiteral("lunch")], 0));
    ASSERT_TRUE(lunch);
    EXPECT_NEAR(lunch->Left() + drag.BlockStart, at(4, 1, 12), 1e-4);

    // Another group: the next commands carry it.
    w.SelectGroup(w.StepGroup(1));
    w.RefreshWindow(0, 0);
    EXPECT_EQ(drag.GroupID, key[QStringLiteral("Workshop")]);
}

struct HitCase {
    const char* name;
    double x;     // days from the visit's start, in resolution steps
    double dy;    // rows below the middle of the visit's box
    int32_t mode; // 0: no block
};

class HitTests : public MainWindowTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTests, TheDragStateDecidesWhichBlockAPressTakes)
{
    frmMain& w = loadWindow();
    w.mViews->View(2);
    w.mViews->Start(at(4, 1));
    w.RefreshWindow(0, 0);
    const BlockPtr visit = w.vnwMain->FindItem(PelmoraShell::EventKey(key[QStringLiteral("visit")], 0));
    ASSERT_TRUE(visit);
    ASSERT_EQ(visit->Row(), 1);
    const HitCase& c = GetParam();
    const double r = w.mViews->Resolution();
    const auto x = static_cast<float>(visit->Left() + c.x * r);
    const auto y = static_cast<float>(visit->BoxTop() + 0.3 + c.dy);
    const BlockPtr hit = w.HitTest(x, y);
    EXPECT_EQ(w.DragState->Mode(), c.mode);
    if (c.mode == 0)
        EXPECT_FALSE(hit);
    else
        EXPECT_EQ(hit, visit);
    EXPECT_DOUBLE_EQ(w.DragState->Resolution, r);
    EXPECT_DOUBLE_EQ(w.DragState->Start, at(4, 1));
}

// The visit lasts three steps of the day scale's half hour.
INSTANTIATE_TEST_SUITE_P(Presses, HitTests,
                         ::testing::Values(HitCase{"NearTheStart", 0.1, 0, PelmoraShell::edmStartEdge},
                                           HitCase{"NearTheEnd", 2.9, 0, PelmoraShell::edmEndEdge},
                                           HitCase{"Inside", 1.5, 0, PelmoraShell::edmMove},
                                           HitCase{"BeforeIt", -3, 0, 0},
                                           HitCase{"UnderItsBox", 1.5, 0.35, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MainWindowTest, TheWindowIsListedWhileLoadedAndItsControlsTakeTheirTexts)
{
    frmMain& w = loadWindow();
    EXPECT_TRUE(forms::Forms().contains(&w));
    // Design texts are string numbers: captions and tool tips of the controls convert, the
    // window's own extra texts too.
    auto* note = new QLabel(QStringLiteral("3201"), w.fraInfo);
    note->setToolTip(QStringLiteral("195"));
    auto* plain = new QLabel(QStringLiteral("Sales 2026"), &w);
    w.LocaliseControls();
    EXPECT_EQ(note->text(), PelmoraShell::AppText(3201));
    EXPECT_EQ(note->toolTip(), PelmoraShell::AppText(195));
    EXPECT_EQ(plain->text(), QStringLiteral("Sales 2026"));
    EXPECT_EQ(w.mnuWindowState[0]->text(), PelmoraShell::AppText(195));
    EXPECT_EQ(w.tabMenu->tabText(1), PelmoraShell::AppText(101));
    EXPECT_EQ(w.trayMain->TrayTip(), PelmoraShell::AppText(300));
    EXPECT_NE(PelmoraShell::AppText(3201), QStringLiteral("3201"));

    w.Form_Unload();
    EXPECT_FALSE(forms::Forms().contains(&w));
    EXPECT_EQ(appStops, 1);
}
