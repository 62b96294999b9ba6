// The chart report from the main window: its print entry makes the command, the executor opens
// the dialog host with its printer frame, the host loads the chart dialog from the plug-in folder
// (this test does not link the report library), and Print writes the seeded week of the window's
// group to the "PDF file" device, read back with poppler. A printer that fails reaches the host's
// error display once and leaves the dialog open.
#include "forms/tests/filedialogscript.h"
#include "forms/tests/formstesting.h"
#include "forms/tests/modalscript.h"
#include "printer/printer.h"
#include "reports/tests/reporttesting.h"
#include "shell/commands/frmDialogs.h"
#include "shell/tests/mainwindow/mainwindowfixture.h"
#include "shell/mainwindow/timescales.h"
#include "timegrid/viewports.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>

namespace {

// What the time window's scale shows: its section and major lines.
struct ScaleTexts : VarnettaLib::ViewportsEvents {
    QStringList texts;
    void OnSection(double, const QString& Name) override { texts << Name; }
    void OnMajor(double, const QString& Name) override { texts << Name; }
};

// The "PDF file" device beside a recorded office printer.
printer::DeviceInfo PdfDevice()
{
    printer::DeviceInfo d;
    d.DeviceName = printer::PdfFileDeviceName();
    d.DriverName = QStringLiteral("PDF");
    d.Port = QStringLiteral("FILE:");
    d.WritesPdf = true;
    return d;
}

printer::DeviceInfo OfficeLaser()
{
    printer::DeviceInfo d = rpttest::A4Portrait600();
    d.DeviceName = QStringLiteral("Office laser");
    d.IsDefault = true;
    return d;
}

class ChartFromTheMainWindow : public mainwindowtest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }

    // The main window on the week scale, its group and names as the seed has them.
    PelmoraShell::frmMain& weekWindow()
    {
        PelmoraShell::frmMain& w = loadWindow();
        w.ViewPopup();
        for (int32_t i = 1; i <= w.mViews->Count(); ++i) {
            if (dynamic_cast<PelmoraShell::clsViewWeek*>(w.mViews->Item(i).get()))
                w.mnuScale0[static_cast<size_t>(i - 1)]->trigger();
        }
        EXPECT_NE(dynamic_cast<PelmoraShell::clsViewWeek*>(w.mViews->SelectedItem().get()), nullptr);
        EXPECT_EQ(w.CurrentGroupID, key[QStringLiteral("Sales")]);
        return w;
    }

    template <class T>
    static T* find(QDialog& host, const char* name)
    {
        T* found = host.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void choose(QDialog& host, const QString& device)
    {
        auto* printers = find<QComboBox>(host, "cboPrinters");
        printers->setCurrentIndex(printers->findText(device));
        QApplication::processEvents();
    }

    printer::TestPrinterBackend backend{{OfficeLaser(), PdfDevice()}};
    printer::ScopedPrinterBackend scope{backend};
    forms::ScriptedModal modal;
    forms::ScriptedFileDialogs files;
    QTemporaryDir dir;
};

TEST_F(ChartFromTheMainWindow, TheHostShowsTheDialogAboveItsPrinterFrame)
{
    PelmoraShell::frmMain& w = weekWindow();
    modal.answer([&](QDialog& host) {
        EXPECT_EQ(host.objectName(), QStringLiteral("frmDialogs"));
        EXPECT_EQ(host.windowTitle(), QStringLiteral("Print"));
        auto* frame = find<QGroupBox>(host, "fraPrint");
        auto* editor = host.findChild<QWidget*>(QStringLiteral("ctlEditor"));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(frame->isVisible());
        // The dialog's frame fills the window's width, the printer frame lies below it, and the
        // chart controls lie below the dialog's frame, never shown.
        EXPECT_EQ(editor->geometry(), QRect(QPoint(0, 0), find<QWidget>(host, "fraDialog")->size()));
        EXPECT_EQ(frame->y(), editor->height());
        EXPECT_EQ(host.height(), editor->height() + frame->height());
        for (const char* hidden : {"vnwData", "llbNames", "llbTypes", "dtvViewport"})
        {
            EXPECT_GE(find<QWidget>(host, hidden)->y(), editor->height()) << hidden;
            EXPECT_FALSE(find<QWidget>(host, hidden)->isVisible()) << hidden;
        }
        auto* printers = find<QComboBox>(host, "cboPrinters");
        ASSERT_EQ(printers->count(), 2);
        EXPECT_EQ(printers->currentText(), QStringLiteral("Office laser"));
        EXPECT_TRUE(find<QPushButton>(host, "cmdSetup")->isEnabled());
        // The command's printer is the one chosen; the sizes are its page less the margins.
        EXPECT_EQ(find<QLabel>(host, "lblUnit(0)")->text(), QStringLiteral("cm"));
        EXPECT_FALSE(find<QLineEdit>(host, "txtWidth")->text().isEmpty());
        EXPECT_FALSE(find<QLineEdit>(host, "txtHeight")->text().isEmpty());
        forms::testing::SavePicture(&host, QStringLiteral("ctlRepGraphic"));
        find<QPushButton>(host, "cmdClose")->click();
        EXPECT_FALSE(host.isVisible());
    });
    w.mnuPrint->trigger();
    EXPECT_EQ(modal.shown(), std::vector<QString>{QStringLiteral("frmDialogs")});
    EXPECT_TRUE(shown.empty());
}

// Enter prints and Esc closes wherever the focus is inside the dialog; either way the report
// keeps no hold on the main window's time window once the dialog is gone.
TEST_F(ChartFromTheMainWindow, EnterPrintsAndEscapeClosesFromTheSizeBoxes)
{
    PelmoraShell::frmMain& w = weekWindow();
    const size_t listening = w.mViews->Events().listenerCount();
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Esc" : "Enter");
        modal.answer([&](QDialog& host) {
            QApplication::setActiveWindow(&host);
            auto* box = find<QLineEdit>(host, key == Qt::Key_Escape ? "txtWidth" : "txtHeight");
            box->setFocus();
            QApplication::processEvents();
            QTest::keyClick(box, key);
            QApplication::processEvents();
            EXPECT_FALSE(host.isVisible());
        });
        const int ended = printer::Printers()[0]->DocumentsEnded();
        w.mnuPrint->trigger();
        EXPECT_EQ(printer::Printers()[0]->DocumentsEnded(), ended + (key == Qt::Key_Return ? 1 : 0));
        EXPECT_EQ(w.mViews->Events().listenerCount(), listening);
    }
    // The main program keeps the last report: scrolling the window later runs nothing of it.
    w.mViews->Enumerate();
    ASSERT_EQ(printer::Printers()[0]->RecordedPages().size(), 1u);
    EXPECT_TRUE(shown.empty());
}

// Printed from the shown dialog, the hidden controls keep the printing layout: the names' cells
// span the header cell's width, the legend's marks are cells of a letter pair, the blocks are
// filled.
TEST_F(ChartFromTheMainWindow, TheShownDialogPrintsTheLayoutOfThePage)
{
    PelmoraShell::frmMain& w = weekWindow();
    modal.answer([&](QDialog& host) { find<QPushButton>(host, "cmdPrint")->click(); });
    w.mnuPrint->trigger();
    const auto& pages = printer::Printers()[0]->RecordedPages();
    ASSERT_EQ(pages.size(), 1u);
    std::vector<printer::DrawOp> boxes;
    for (const printer::DrawOp& op : pages[0].Ops)
        if (op.kind == printer::DrawOp::Kind::Box)
            boxes.push_back(op);
    ASSERT_FALSE(boxes.empty());
    const double cell = boxes.front().P1.x() - boxes.front().P0.x(); // the header cell comes first
    const auto filled = [](const printer::DrawOp& op) { return op.Fill || op.FillStyle == 0; };
    const auto width = [](const printer::DrawOp& op) { return op.P1.x() - op.P0.x(); };
    const auto height = [](const printer::DrawOp& op) { return op.P1.y() - op.P0.y(); };
    int nameCells = 0;
    for (const printer::DrawOp& op : boxes) {
        if (op.FillColor == 0xF0E0D0u || op.FillColor == 0xD0F0E0u) { // Anna's, Bo's
            ++nameCells;
            EXPECT_NEAR(width(op), cell, 30);
        }
    }
    EXPECT_EQ(nameCells, 2);
    for (const char* type : {"Meeting", "Customer", "Travel", "Training", "Holiday"}) {
        SCOPED_TRACE(type);
        const uint32_t colour = static_cast<uint32_t>(
            std::map<QString, int32_t>{{"Meeting", 0xFFC080}, {"Customer", 0x40C040}, {"Travel", 0x0080FF},
                                       {"Training", 0xC080C0}, {"Holiday", 0x000080}}
                .at(QString::fromUtf8(type)));
        int marks = 0;
        for (const printer::DrawOp& op : boxes) {
            if (op.Fill && op.FillColor == colour) {
                ++marks;
                EXPECT_GT(width(op), 0.5 * height(op));
            }
        }
        EXPECT_EQ(marks, 1) << "legend mark";
    }
    // Bo's trade fair and Dina's Easter as blocks in their types' colours.
    for (const uint32_t colour : {0x0080FFu, 0x000080u}) {
        const bool block = std::any_of(boxes.begin(), boxes.end(), [&](const printer::DrawOp& op) {
            return filled(op) && op.FillColor == colour && width(op) > 3 * height(op);
        });
        EXPECT_TRUE(block) << std::hex << colour;
    }
}

TEST_F(ChartFromTheMainWindow, PrintWritesTheGroupsWeekToThePdfFile)
{
    PelmoraShell::frmMain& w = weekWindow();
    ScaleTexts scale;
    const int c = w.mViews->Events().connect(&scale);
    w.mViews->Enumerate();
    w.mViews->Events().disconnect(c);
    ASSERT_FALSE(scale.texts.isEmpty());

    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    files.answer(pdf);
    modal.answer([&](QDialog& host) {
        choose(host, printer::PdfFileDeviceName());
        find<QPushButton>(host, "cmdPrint")->click();
        EXPECT_FALSE(host.isVisible()) << "printed, the dialog closes";
    });
    w.mnuPrint->trigger();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(files.unanswered(), 0u);

    const auto pages = rpttest::ReadPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const QString text = pages[0].text();
    EXPECT_EQ(text.count(QStringLiteral("Sales")), 1) << text.toStdString();
    for (const char* name : {"Anna Berg", "Bo Dahl", "Carl Eng", "Dina Falk", "Meeting room"})
        EXPECT_EQ(text.count(QString::fromUtf8(name)), 1) << name;
    for (const char* outsider : {"Erik Gran", "Frida Holm", "Van 2"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(outsider))) << outsider;
    for (const QString& label : scale.texts)
        EXPECT_TRUE(text.contains(label.simplified())) << label.toStdString();
    for (const char* type : {"Meeting", "Customer", "Travel", "Training", "Holiday", "Private"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(type))) << type;
    // Activities of the group's names in that week, captioned with their text and type as far as
    // the block holds it; the workshop's are left out.
    EXPECT_TRUE(text.contains(QStringLiteral("Easter(Holiday)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Trade fair")));
    for (const char* outsider : {"Welding", "Days off", "Stand-up"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(outsider))) << outsider;
}

TEST_F(ChartFromTheMainWindow, AFailingPrinterIsShownOnceAndTheDialogStays)
{
    PelmoraShell::frmMain& w = weekWindow();
    // The "PDF file" device's file lies in a folder that does not exist.
    const QString unwritable = dir.filePath(QStringLiteral("gone/chart.pdf"));
    files.answer(unwritable);
    bool stayed = false;
    modal.answer([&](QDialog& host) {
        choose(host, printer::PdfFileDeviceName());
        find<QPushButton>(host, "cmdPrint")->click();
        QApplication::processEvents();
        stayed = host.isVisible();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].number(), printer::kPathFileAccessError);
        EXPECT_TRUE(shown[0].description().contains(unwritable)) << shown[0].description().toStdString();
        find<QPushButton>(host, "cmdClose")->click();
    });
    w.mnuPrint->trigger();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(QFile::exists(unwritable));
}

} // namespace
