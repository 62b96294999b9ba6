// The main window on the seeded Easter week: loading, the group query and the picture built from
// it, the selection across a requery, the command's blocks, group stepping, the staged refresh,
// showing and hiding, and the pictures of the week and month scales.
#include "shell/tests/mainwindowfixture.h"
#include "shell/tests/localepin.h"

#include "data/Events.h"
#include "data/Groups.h"
#include "data/Names.h"
#include "shell/mainwindowsettings.h"
#include "timegrid/datetimeviewctl.h"
#include "timegrid/labellistctl.h"
#include "timegrid/selection.h"
#include "timegrid/varnettactl.h"
#include "tray/systray.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace mainwindowtest;
using PelmoraShell::frmMain;
using VarnettaLib::BlockPtr;

namespace {

QStringList rowCaptions(const VarnettaLib::LabelListCtl& list)
{
    QStringList out;
    for (int32_t i = 1; i <= list.ItemCount(); ++i)
        out << list.Caption(com::Variant(i));
    return out;
}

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
    EXPECT_EQ(rowCaptions(*w.vnlMain),
              (QStringList{QStringLiteral("Anna Berg"), QStringLiteral("Bo Dahl"), QStringLiteral("Carl Eng"),
                           QStringLiteral("Dina Falk"), QStringLiteral("Meeting room")}));
    EXPECT_EQ(w.llbTypes->ItemCount(), 6);
    EXPECT_EQ(w.vnwMain->Rows(), 5);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pel_Mora (Anna Berg - anna)"));
    // The first query shows the first entry's caption: the saved group was none.
    EXPECT_EQ(w.lblGroup->text(), QStringLiteral("\n0. Sales"));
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

TEST_F(MainWindowTest, WeekAndMonthPictures)
{
    PelmoraShell::MainWindowSettings::SetGroupScale(0, 0);
    frmMain& w = loadWindow();
    w.mViews->View(3);
    w.mViews->Start(at(3, 30));
    w.RefreshWindow(0, 0);
    QCoreApplication::processEvents();
    const QImage week = w.grab().toImage();
    ASSERT_TRUE(week.save(QDir(screensDir()).filePath(QStringLiteral("frmMain.png"))));

    w.mViews->View(4);
    w.mViews->Start(at(4, 1));
    w.RefreshWindow(0, 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.grab().toImage().save(QDir(screensDir()).filePath(QStringLiteral("frmMain-month.png"))));
}
