// The office's reports, reached through the main window's Tools menu on the "PDF file" device
// (the printer backend lists no printer): the search report for a text, previewed and printed,
// and the chart report of a month. The PDFs are read back with poppler.
#include "platform/forms/tests/filedialogscript.h"
#include "platform/printer/printer.h"
#include "reports/tests/reporttesting.h"
#include "shell/frmMain.h"
#include "tests/endtoend/stepoffice.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace endtoend {
namespace {

class Reports : public StepOffice {
protected:
    printer::TestPrinterBackend backend; // the "PDF file" device alone
    printer::ScopedPrinterBackend scope{backend};
    forms::ScriptedFileDialogs files;

    // A copy of the printed file beside the pictures.
    static void keep(const QString& pdf, const QString& name)
    {
        const QString copy = bin() + QStringLiteral("/screens/journey/%1-%2.pdf").arg(name, engineTag());
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(pdf, copy)) << copy.toStdString();
    }
};

TEST_P(Reports, SearchPreviewedAndPrintedToPdf)
{
    PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
    openOffice();
    if (HasFatalFailure())
        return;
    PelmoraShell::frmMain& w = *mainWindow();
    const QString pdf = home(QStringLiteral("search.pdf"));
    files.answer(pdf);

    int rows = 0;
    bool previewed = false;
    modal.answer([&](QDialog& host) {
        auto* text = host.findChild<QLineEdit*>(QStringLiteral("txtSelect"));
        ASSERT_NE(text, nullptr);
        text->setText(QStringLiteral("møde"));
        auto* groups = host.findChild<QComboBox*>(QStringLiteral("cboGroups"));
        ASSERT_NE(groups, nullptr);
        groups->setCurrentIndex(0); // every group
        Q_EMIT groups->activated(0);
        host.findChild<QPushButton*>(QStringLiteral("cmdFind"))->click();
        rows = host.findChild<QTableView*>(QStringLiteral("grdReport"))->model()->rowCount();
        picture(host, QStringLiteral("06-search-report"));
        modal.answer([&](QDialog& preview) {
            previewed = true;
            preview.resize(640, 820);
            QApplication::processEvents();
            picture(preview, QStringLiteral("06-search-preview"));
        });
        host.findChild<QPushButton*>(QStringLiteral("cmdPreview"))->click();
        host.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
        host.findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    });
    QApplication::setActiveWindow(&w);
    w.ToolsPopup();
    ASSERT_TRUE(w.mnuFind->isEnabled());
    w.mnuFind->trigger();
    EXPECT_EQ(firstError().toStdString(), "");
    EXPECT_EQ(modal.unanswered(), 0u);
    EXPECT_TRUE(previewed);
    // The weekly meeting is shared by four names.
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(files.unanswered(), 0u);

    keep(pdf, QStringLiteral("06-search"));
    const auto pages = rpttest::ReadPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const QString all = pages[0].text();
    for (const char* expected : {"Salgsmøde", "Anna", "Berg", "Bo", "Dahl", "Carl", "Eng", "Mødelokale", "Møde"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << " in " << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Kundebesøg"))) << all.toStdString();
}

TEST_P(Reports, ChartOfTheMonthPrintedToPdf)
{
    PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
    openOffice();
    if (HasFatalFailure())
        return;
    PelmoraShell::frmMain& w = *mainWindow();
    // The month's scale, from the View menu.
    w.ViewPopup();
    ASSERT_GE(w.mnuScale0.size(), 4u);
    w.mnuScale0[3]->trigger();
    picture(w, QStringLiteral("06-month"));
    const QString pdf = home(QStringLiteral("chart.pdf"));
    files.answer(pdf);

    modal.answer([&](QDialog& host) {
        picture(host, QStringLiteral("06-chart-report"));
        auto* print = host.findChild<QPushButton*>(QStringLiteral("cmdPrint"));
        ASSERT_NE(print, nullptr);
        print->click();
    });
    QApplication::setActiveWindow(&w);
    w.ToolsPopup();
    ASSERT_TRUE(w.mnuPrint->isEnabled());
    w.mnuPrint->trigger();
    EXPECT_EQ(firstError().toStdString(), "");
    EXPECT_EQ(modal.unanswered(), 0u);
    EXPECT_EQ(files.unanswered(), 0u);

    keep(pdf, QStringLiteral("06-chart"));
    const auto pages = rpttest::ReadPdf(pdf);
    ASSERT_GE(pages.size(), 1u);
    QString all;
    for (const auto& page : pages)
        all += page.text() + QLatin1Char(' ');
    for (const char* expected : {"Anna", "Berg", "Bo", "Dahl", "Mødelokale", "Dina", "Falk", "Møde", "Kunde"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << " in " << all.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Reports, ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
} // namespace endtoend
