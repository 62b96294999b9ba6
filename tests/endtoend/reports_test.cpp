// The office's reports, reached through the main window's Tools menu on the "PDF file" device
// (the printer backend lists no printer): the search report for a text, previewed and printed,
// and the chart report of a month. The PDFs are read back with poppler.
#include "forms/tests/filedialogscript.h"
#include "printer/printer.h"
#include "reports/tests/reporttesting.h"
#include "shell/mainwindow/frmMain.h"
#include "tests/endtoend/printedreports.h"
#include "data/Events.h"
#include "data/Root.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace endtoend {
namespace {

class Reports : public PrintedReports {
protected:
    printer::TestPrinterBackend backend; // the "PDF file" device alone
    printer::ScopedPrinterBackend scope{backend};
    forms::ScriptedFileDialogs files;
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

    keepPdf(pdf, QStringLiteral("06-search"));
    const auto pages = rpttest::ReadPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const QString all = pages[0].text();
    for (const char* expected : {"Salgsmøde", "Anna", "Berg", "Bo", "Dahl", "Carl", "Eng", "Mødelokale", "Møde"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << " in " << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Kundebesøg"))) << all.toStdString();
}

// A text longer than its column on a portrait page: the report spans the page inside its margins
// and the text column shows all it can hold.
TEST_P(Reports, ALongTextPrintedToPdfFillsItsColumn)
{
    PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
    openOffice();
    if (HasFatalFailure())
        return;
    const QString longText = QStringLiteral("Kundebesøg hos Nordlys A/S om budget, leveringsplan og service for andet halvår, "
                                            "med gennemgang af de nye aftaler og priser for næste år");
    write([&] {
        PelmoraShell::State().Root->CreateEvents()->AddNew(key[QStringLiteral("Dina Falk")], key[QStringLiteral("Kunde")],
                                             weekStart + 9.0 / 24, weekStart + 11.0 / 24, longText);
    });
    const QString pdf = home(QStringLiteral("long.pdf"));
    files.answer(pdf);
    printSearch(QStringLiteral("Nordlys"));
    EXPECT_EQ(modal.unanswered(), 0u);
    keepPdf(pdf, QStringLiteral("06-search-long"));
    const auto pages = rpttest::ReadPdf(pdf);
    ASSERT_EQ(pages.size(), 1u);
    // Inside the margins of three "gM" (about 15 points at 10 points) on every side, and across
    // the page: the title line runs to the right margin.
    expectInside(pdf, QStringLiteral("06-search-long-pdf-") + engineTag(), 10);
    const QRectF ink = rpttest::InkBoxPoints(rpttest::RenderPdfPage(pdf, 0));
    const QSizeF size = pages[0].sizePoints;
    EXPECT_GT(ink.right(), size.width() - 60) << "the report ends at the right margin";
    // The text column begins the text and ends near the right margin.
    const rpttest::PdfWord* first = pages[0].find(QStringLiteral("Kundebesøg"));
    ASSERT_NE(first, nullptr) << pages[0].text().toStdString();
    double textRight = 0;
    for (const auto& word : pages[0].words)
        if (word.box.top() >= first->box.top() - 1 && word.box.bottom() <= first->box.bottom() + 1 && word.box.left() >= first->box.left())
            textRight = std::max(textRight, word.box.right());
    EXPECT_GT(textRight, size.width() - 120) << pages[0].text().toStdString();
    EXPECT_TRUE(pages[0].text().contains(QStringLiteral("Nordlys A/S om budget"))) << pages[0].text().toStdString();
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

    keepPdf(pdf, QStringLiteral("06-chart"));
    const auto pages = rpttest::ReadPdf(pdf);
    ASSERT_GE(pages.size(), 1u);
    QString all;
    for (const auto& page : pages)
        all += page.text() + QLatin1Char(' ');
    for (const char* expected : {"Anna", "Berg", "Bo", "Dahl", "Mødelokale", "Dina", "Falk", "Møde", "Kunde"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << " in " << all.toStdString();

    // The chart keeps its margins from the printable area's corner (here the page's: the device
    // prints the whole page): landscape, 10 mm at the left, 15 mm at the top, and 10 mm at the
    // right and the bottom by its default size. The header cell's frame starts at the corner.
    const double mm = 72.0 / 25.4;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage page = rpttest::RenderPdfPage(pdf, static_cast<int>(i), 72,
                                                   QStringLiteral("journey/06-chart-pdf-page-%1-%2").arg(i + 1).arg(engineTag()));
        ASSERT_FALSE(page.isNull());
        const QSizeF size = pages[i].sizePoints;
        EXPECT_GT(size.width(), size.height()) << "landscape";
        const QRectF ink = rpttest::InkBoxPoints(page);
        EXPECT_NEAR(ink.left(), 10 * mm, 2) << "left margin";
        EXPECT_NEAR(ink.top(), 15 * mm, 2) << "top margin";
        EXPECT_LE(ink.right(), size.width() - 10 * mm + 2) << "right margin";
        EXPECT_LE(ink.bottom(), size.height() - 10 * mm + 2) << "bottom margin";
    }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Reports, ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
} // namespace endtoend
