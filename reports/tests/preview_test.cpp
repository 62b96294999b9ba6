// The search report on paper and on screen: a PDF read back with poppler, the preview window on
// recorded pages of the printer in use, and pictures of the pages.
#include "common/datemath.h"
#include "forms/tests/filedialogscript.h"
#include "forms/tests/modalscript.h"
#include "printer/printer.h"
#include "reports/PrintRenderTarget.h"
#include "reports/RepDefault.h"
#include "reports/frmPreview.h"
#include "reports/tests/reporttesting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using PelmoraRpt::RepDefault;

double at(int m, int d, int hh, int mm) { return common::DateSerial(2026, m, d) + common::TimeSerial(hh, mm, 0); }

// A result of n realistic rows: staff meetings, visits and travel over spring 2026.
void fill(RepDefault& rep, int n)
{
    static const char* names[] = {"Anna Berg", "Bo Dahl", "Carl Eng", "Dina Falk", "Meeting room"};
    static const char* types[] = {"Meeting", "Customer", "Travel", "Training"};
    static const char* texts[] = {"Staff meeting", "Customer visit at Nordlys A/S, budget and delivery plan for the second half",
                                  "Train to Aarhus", "Course: project planning"};
    rep.OnClear();
    for (int i = 0; i < n; ++i) {
        const double start = at(3, 2, 8, 30) + i / 3 + (i % 3) * 0.1;
        rep.OnFind(100 + i, i % 4 == 0 ? i / 4 + 1 : 0, QString::fromUtf8(names[i % 5]), QString::fromUtf8(types[i % 4]),
                   start, start + 1.0 / 24 * (1 + i % 3), QStringLiteral("%1 (%2)").arg(QString::fromUtf8(texts[i % 4])).arg(i + 1));
    }
}

std::shared_ptr<RepDefault> report(int rows)
{
    auto rep = std::make_shared<RepDefault>();
    rep->GroupText = QStringLiteral("Sales");
    rep->NameText = QStringLiteral("(All resources)");
    rep->IvalT0 = at(3, 1, 10, 30);
    rep->IvalT1 = at(6, 30, 10, 30);
    fill(*rep, rows);
    return rep;
}

TEST(RepDefaultPdf, ThreePagesEachOpeningWithTheHeader)
{
    rpttest::EnsureApplication();
    printer::TestPrinterBackend backend; // the "PDF file" device alone
    printer::ScopedPrinterBackend scope(backend);
    forms::ScriptedFileDialogs files;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("search.pdf"));
    files.answer(pdf);

    // The lines per page follow from the real page and font: a first pass tells them.
    auto probe = report(1);
    probe->Prn = printer::Printers()[0];
    probe->Execute();
    const int lpp = probe->Layout().LPP;
    ASSERT_GT(lpp, 10);

    files.answer(pdf);
    auto rep = report(2 * lpp + 5);
    rep->Prn = printer::Printers()[0];
    rep->Execute();
    const auto pages = rpttest::ReadPdf(pdf);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString all = pages[i].text();
        EXPECT_TRUE(all.startsWith(QStringLiteral("Selected group Sales"))) << all.left(80).toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("Activity type")));
    }
    EXPECT_TRUE(pages[0].text().contains(QStringLiteral("(1)")));
    EXPECT_TRUE(pages[1].text().contains(QStringLiteral("(%1)").arg(lpp + 1)));
    EXPECT_FALSE(pages[0].text().contains(QStringLiteral("(%1)").arg(lpp + 1)));
    EXPECT_TRUE(pages[2].text().contains(QStringLiteral("(%1)").arg(2 * lpp + 5)));
}

class PreviewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rpttest::EnsureApplication(); }
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600()}};
    printer::ScopedPrinterBackend scope{backend};
    forms::ScriptedModal modal;
};

TEST_F(PreviewTest, ShowsThePagesThePrinterWouldGet)
{
    // On the printer itself; the lines per page follow from its font, so a first pass tells them.
    auto probe = report(1);
    probe->Prn = printer::Printers()[0];
    probe->Execute();
    const int rows = 2 * probe->Layout().LPP + 5;
    auto printed = report(rows);
    printed->Prn = printer::Printers()[0];
    printed->Execute();
    const std::vector<printer::RecordedPage> onPaper = printer::CurrentPrinter()->RecordedPages();
    ASSERT_EQ(onPaper.size(), 3u);
    rpttest::SavePage(onPaper[0], QStringLiteral("RepDefault-page-1"), 110);
    rpttest::SavePage(onPaper[1], QStringLiteral("RepDefault-page-2"), 110);

    auto rep = report(rows);
    auto preview = PelmoraRpt::frmPreview::Load();
    EXPECT_EQ(PelmoraRpt::frmPreview::Load(), preview); // one at a time
    bool answered = false;
    modal.answer([&](QDialog& dialog) {
        answered = true;
        EXPECT_EQ(&dialog, preview.get());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preview"));
        EXPECT_EQ(rep->Operand(QStringLiteral("Target")).objectValue(), std::static_pointer_cast<PelmoraRpt::PrintRenderTarget>(preview));
        ASSERT_EQ(preview->PageCount(), 3);
        EXPECT_EQ(preview->Recorder()->RecordedPages(), onPaper);
        EXPECT_EQ(preview->ShownPage(), 1);
        dialog.resize(640, 820);
        QApplication::processEvents();
        dialog.grab().save(QApplication::applicationDirPath() + QStringLiteral("/screens/frmPreview.png"));
        QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &down);
        EXPECT_EQ(preview->ShownPage(), 2);
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &end);
        EXPECT_EQ(preview->ShownPage(), 3);
        QApplication::sendEvent(&dialog, &down);
        EXPECT_EQ(preview->ShownPage(), 3);
        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &home);
        EXPECT_EQ(preview->ShownPage(), 1);
        // The wheel turned towards the user (a negative angle) goes on to the next page, as a
        // document scrolls down; turned away it goes back; it never passes the first or last page.
        const auto wheel = [&](int angle) {
            const QPointF at(dialog.width() / 2.0, dialog.height() / 2.0);
            QWheelEvent turn(at, dialog.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(&dialog, &turn);
            return preview->ShownPage();
        };
        EXPECT_EQ(wheel(120), 1);
        EXPECT_EQ(wheel(-120), 2);
        EXPECT_EQ(wheel(-120), 3);
        EXPECT_EQ(wheel(-120), 3);
        EXPECT_EQ(wheel(120), 2);
        EXPECT_EQ(wheel(120), 1);
        // A resize fits the kept pages again; the report does not run again.
        const int ended = preview->Recorder()->DocumentsEnded();
        dialog.resize(1000, 500);
        QApplication::processEvents();
        EXPECT_EQ(preview->Recorder()->DocumentsEnded(), ended);
        // Twice as wide as tall, portrait page: 90 % of the height, centred, 5 % above and below.
        const QRectF page = preview->FittedPage();
        EXPECT_NEAR(page.height(), 0.9 * 500, 0.5);
        EXPECT_NEAR(page.top(), 25, 0.5);
        EXPECT_NEAR(page.center().x(), 500, 0.5);
        dialog.accept();
    });
    preview->Execute(rep);
    EXPECT_TRUE(answered);
    EXPECT_EQ(rep->Target, nullptr);
}

TEST_F(PreviewTest, AnEmptyResultShowsOneBlankPage)
{
    auto rep = report(0);
    auto preview = PelmoraRpt::frmPreview::Load();
    modal.answer([&](QDialog&) {
        EXPECT_EQ(preview->PageCount(), 1);
        EXPECT_TRUE(preview->Recorder()->RecordedPages().empty());
    });
    preview->Execute(rep);
    EXPECT_EQ(rep->Target, nullptr);
}

TEST_F(PreviewTest, AFailingRunReachesTheCallerAndShowsNothing)
{
    printer::DeviceInfo tiny = rpttest::A4Portrait600();
    tiny.DeviceName = QStringLiteral("Tiny");
    tiny.UnprintableTwips = QMarginsF(360, 7500, 360, 7500);
    printer::TestPrinterBackend small{{tiny}};
    printer::ScopedPrinterBackend inner(small);
    auto rep = report(5);
    auto preview = PelmoraRpt::frmPreview::Load();
    try {
        preview->Execute(rep);
        FAIL() << "no error";
    } catch (const com::ComError& e) {
        EXPECT_EQ(e.number(), com::appErrorNumber(26091));
    }
    EXPECT_TRUE(modal.shown().empty());
    EXPECT_EQ(rep->Target, nullptr);
}

} // namespace
