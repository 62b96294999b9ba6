#pragma once
// The steps the report suites share on an office of their own: the search report printed for a
// text through the main window's Tools menu, a printed file kept beside the pictures, and the
// check that everything a PDF's pages draw lies inside their margins.
#include "reports/tests/reporttesting.h"
#include "shell/mainwindow/frmMain.h"
#include "tests/endtoend/stepoffice.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace endtoend {

class PrintedReports : public StepOffice {
protected:
    // A copy of the printed file beside the pictures: screens/journey/<name>-<file|server>.pdf.
    static void keepPdf(const QString& pdf, const QString& name)
    {
        const QString copy = bin() + QStringLiteral("/screens/journey/%1-%2.pdf").arg(name, engineTag());
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(pdf, copy)) << copy.toStdString();
    }

    // Tools, Find: the activities with the text found and printed, the dialog closed.
    void printSearch(const QString& text)
    {
        modal.answer([text](QDialog& host) {
            host.findChild<QLineEdit*>(QStringLiteral("txtSelect"))->setText(text);
            host.findChild<QPushButton*>(QStringLiteral("cmdFind"))->click();
            host.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
            host.findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        });
        PelmoraShell::frmMain& w = *mainWindow();
        QApplication::setActiveWindow(&w);
        w.ToolsPopup();
        w.mnuFind->trigger();
        EXPECT_EQ(firstError().toStdString(), "");
    }

    // Everything drawn lies at least `margin` points inside every edge of every page; each page's
    // picture is saved as screens/journey/<name>-page-<n>.png.
    static void expectInside(const QString& pdf, const QString& name, double margin)
    {
        const auto pages = rpttest::ReadPdf(pdf);
        ASSERT_FALSE(pages.empty());
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(i);
            const QImage page = rpttest::RenderPdfPage(pdf, static_cast<int>(i), 72,
                                                       QStringLiteral("journey/%1-page-%2").arg(name).arg(i + 1));
            const QRectF ink = rpttest::InkBoxPoints(page);
            ASSERT_FALSE(ink.isEmpty());
            const QSizeF size = pages[i].sizePoints;
            EXPECT_GE(ink.left(), margin);
            EXPECT_GE(ink.top(), margin);
            EXPECT_LE(ink.right(), size.width() - margin);
            EXPECT_LE(ink.bottom(), size.height() - margin);
        }
    }
};

} // namespace endtoend
