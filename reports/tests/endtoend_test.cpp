// The program's way to the search report: the main window's search entry makes the command, the
// executor opens the dialog host, the host loads the dialog from the plug-in folder (this test
// does not link the report library), Find searches and Enter on a row moves the main window to
// that activity's group, name and date.
#include "forms/tests/modalscript.h"
#include "printer/printer.h"
#include "reports/tests/reporttesting.h"
#include "shell/tests/mainwindow/mainwindowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using mainwindowtest::at;

class SearchEndToEnd : public mainwindowtest::MainWindowTest {};

TEST_F(SearchEndToEnd, FindThenEnterMovesTheMainWindow)
{
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600()}};
    printer::ScopedPrinterBackend scope(backend);
    PelmoraShell::frmMain& w = loadWindow();
    forms::ScriptedModal modal;
    int rows = 0;
    modal.answer([&](QDialog& host) {
        QApplication::setActiveWindow(&host);
        auto* text = host.findChild<QLineEdit*>(QStringLiteral("txtSelect"));
        ASSERT_NE(text, nullptr);
        text->setText(QStringLiteral("Welding"));
        // The window's group is Sales; the activity is the workshop's: search every group.
        auto* groups = host.findChild<QComboBox*>(QStringLiteral("cboGroups"));
        ASSERT_NE(groups, nullptr);
        groups->setCurrentIndex(0);
        Q_EMIT groups->activated(0);
        host.findChild<QPushButton*>(QStringLiteral("cmdFind"))->click();
        auto* grid = host.findChild<QTableView*>(QStringLiteral("grdReport"));
        rows = grid->model()->rowCount();
        ASSERT_GT(rows, 0);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        grid->setFocus();
        QApplication::processEvents();
        QTest::keyClick(grid, Qt::Key_Return);
        QApplication::processEvents();
    });
    w.mnuFind->trigger();
    EXPECT_EQ(modal.shown().size(), 1u);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Workshop")]);
    EXPECT_EQ(w.SelectedNameID, key[QStringLiteral("Frida Holm")]);
    // The time window starts at the course (9:00), as the scale rounds it: the hour after a
    // multiple of three.
    EXPECT_NEAR(w.mViews->Start(), at(4, 1, 10), 1e-9);
    EXPECT_TRUE(shown.empty());
}

} // namespace
