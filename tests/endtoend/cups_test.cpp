// The office's reports on a real CUPS queue: a private cupsd (scripts/cups-test-queue) offers one
// queue on the CUPS-PDF driver, the program finds it as the system's printer, and both reports
// are printed through the main window's Tools menu. The queue's PDF is read back with poppler:
// the texts are there, uncut, inside the margins.
#include "common/tests/scopedenv.h"
#include "data/Events.h"
#include "data/Root.h"
#include "printer/printer.h"
#include "reports/tests/reporttesting.h"
#include "shell/mainwindow/frmMain.h"
#include "tests/endtoend/printedreports.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QThread>

namespace endtoend {
namespace {

// The private queue for the whole suite; a machine without cupsd skips with its reason.
class CupsQueue {
public:
    static CupsQueue& instance()
    {
        static CupsQueue q;
        return q;
    }
    ~CupsQueue()
    {
        if (!m_dir.isEmpty())
            QProcess::execute(script(), {QStringLiteral("stop"), m_dir});
    }
    const QString& failure() const { return m_failure; }
    const QString& server() const { return m_server; }
    const QString& out() const { return m_out; }

private:
    static QString script() { return QStringLiteral(PELMORA_SOURCE_DIR "/scripts/cups-test-queue"); }
    CupsQueue()
    {
        QProcess p;
        p.start(script(), {QStringLiteral("start")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            m_failure = QStringLiteral("the private CUPS server did not start: ") + QString::fromLocal8Bit(p.readAllStandardError());
            return;
        }
        for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const auto value = [&](const char* name) {
                const QString prefix = QStringLiteral("export %1='").arg(QString::fromLatin1(name));
                return line.startsWith(prefix) ? line.mid(prefix.size()).chopped(1) : QString();
            };
            if (const QString v = value("CUPS_SERVER"); !v.isEmpty())
                m_server = v;
            if (const QString v = value("PELMORA_TEST_CUPS_DIR"); !v.isEmpty())
                m_dir = v;
            if (const QString v = value("PELMORA_TEST_CUPS_OUT"); !v.isEmpty())
                m_out = v;
        }
        if (m_server.isEmpty() || m_out.isEmpty())
            m_failure = QStringLiteral("the private CUPS server gave no socket");
    }
    QString m_failure, m_server, m_dir, m_out;
};

class ReportsOnCups : public PrintedReports {
protected:
    void SetUp() override
    {
        if (!CupsQueue::instance().failure().isEmpty())
            GTEST_SKIP() << CupsQueue::instance().failure().toStdString();
        QFile::remove(CupsQueue::instance().out());
        m_cups = std::make_unique<testsupport::ScopedEnv>("CUPS_SERVER", CupsQueue::instance().server());
        StepOffice::SetUp();
    }

    // The job the queue wrote; waits for the spooler as long as it takes, up to a minute.
    QString printed(const QString& name)
    {
        const QString out = CupsQueue::instance().out();
        QDeadlineTimer deadline(60000);
        qint64 size = -1;
        // The file is complete when the queue has nothing left to do with it.
        while (!deadline.hasExpired()) {
            QProcess lpstat;
            lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
            lpstat.waitForFinished(10000);
            const bool idle = lpstat.readAllStandardOutput().trimmed().isEmpty();
            const qint64 now = QFileInfo(out).size();
            if (idle && now > 0 && now == size)
                break;
            size = now;
            QThread::msleep(100);
        }
        const QString pdf = home(name + QStringLiteral(".pdf"));
        EXPECT_TRUE(QFile::rename(out, pdf)) << out.toStdString();
        keepPdf(pdf, name);
        return pdf;
    }

    std::unique_ptr<testsupport::ScopedEnv> m_cups;
};

TEST_P(ReportsOnCups, ChartAndSearchPrintedOnTheQueue)
{
    PELMORA_SKIP_WITHOUT_SERVER(GetParam() == Engine::Postgres);
    openOffice();
    if (HasFatalFailure())
        return;
    const auto printers = printer::Printers();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0]->DeviceName(), QStringLiteral("PelmoraPDF"));
    // As long as the text column holds on the landscape page.
    const QString longText = QStringLiteral("Kundebesøg hos Nordlys A/S om budget");
    write([&] {
        PelmoraShell::State().Root->CreateEvents()->AddNew(key[QStringLiteral("Dina Falk")], key[QStringLiteral("Kunde")],
                                                           weekStart + 9.0 / 24, weekStart + 11.0 / 24, longText);
    });
    PelmoraShell::frmMain& w = *mainWindow();

    // The chart: 10 mm and more from every edge of the paper (the chart's own margins from the
    // printable area's corner, and the queue's unprintable border).
    modal.answer([&](QDialog& host) { host.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click(); });
    QApplication::setActiveWindow(&w);
    w.ToolsPopup();
    w.mnuPrint->trigger();
    EXPECT_EQ(firstError().toStdString(), "");
    const QString chart = printed(QStringLiteral("06-chart-cups"));
    QString all;
    for (const auto& page : rpttest::ReadPdf(chart))
        all += page.text() + QLatin1Char(' ');
    for (const char* expected : {"Anna", "Berg", "Dina", "Falk", "Personale"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected << " in " << all.toStdString();
    expectInside(chart, QStringLiteral("06-chart-cups-") + engineTag(), 72.0 / 25.4 * 10);

    // The search report of the long text: the whole text, inside the margins.
    printSearch(QStringLiteral("Nordlys"));
    const QString search = printed(QStringLiteral("06-search-cups"));
    const auto pages = rpttest::ReadPdf(search);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].text().contains(longText)) << pages[0].text().toStdString();
    expectInside(search, QStringLiteral("06-search-cups-") + engineTag(), 10);
    // The report spans the paper's long side (the queue may turn a landscape page).
    const QRectF ink = rpttest::InkBoxPoints(rpttest::RenderPdfPage(search, 0));
    const QSizeF size = pages[0].sizePoints;
    EXPECT_GT(std::max(ink.width(), ink.height()), 0.85 * std::max(size.width(), size.height()));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ReportsOnCups, ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
} // namespace endtoend
