// The chart report's dialog on a seeded database: the unit by the user's measurement system,
// the size boxes, the input rules and the failing print.
#include "data/tests/fixture.h"
#include "printer/printer.h"
#include "reports/RepGraphic.h"
#include "reports/ctlRepGraphic.h"
#include "timegrid/block.h"
#include "timegrid/varnettactl.h"
#include "reports/tests/reporttesting.h"
#include "timegrid/viewports.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using PelmoraRpt::ctlRepGraphic;
using PelmoraRpt::RepGraphic;

// Fixture that opens the chart dialog on a seeded SQLite database with an admin session. A test
// puts its printer backend in place first and then calls open(), which builds the report and the
// dialog and leaves the outcome in ready. The environment, the default locale and the beep hook
// belong to the whole process, so they are saved or cleared around each test.
class ctlRepGraphicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rpttest::EnsureApplication();
        const std::string skip = data.start(datatest::Engine::Sqlite);
        ASSERT_TRUE(skip.empty()) << skip;
        data.useSession(datatest::adminSession());
        data.unit->Done(false, true);
        data.unit.reset();
        // Both are read before open() overwrites LC_ALL, so that TearDown can put them back for
        // later tests.
        savedAll = qgetenv("LC_ALL");
        savedMeasure = qgetenv("LC_MEASUREMENT");
        // The hook is shared by the dialogs and captures this fixture, so TearDown has to clear it
        // before the fixture is gone.
        ctlRepGraphic::BeepHook() = [this] { ++beeps; };
    }
    void TearDown() override
    {
        ctlRepGraphic::BeepHook() = nullptr;
        qputenv("LC_ALL", savedAll);
        qputenv("LC_MEASUREMENT", savedMeasure);
        QLocale::setDefault(QLocale::c());
        data.stop();
    }
    // The dialog on a report of the Team group, made ready and given the printer in portrait.
    std::unique_ptr<ctlRepGraphic> open(const char* measurement)
    {
        // LC_ALL overrides LC_MEASUREMENT, so setting it is enough to choose the measurement
        // system. It must be set before the dialog is made.
        qputenv("LC_ALL", measurement);
        rep = std::make_shared<RepGraphic>();
        rep->setRoot(data.root);
        rep->GroupID = datatest::kTeam;
        auto dlg = std::make_unique<ctlRepGraphic>();
        dlg->setCommand(rep);
        ready = dlg->Ready();
        // Without a printer the list is empty and must not be indexed, so the report is then left
        // without one and the test judges by ready.
        if (ready && !printer::Printers().empty()) {
            auto p = printer::Printers()[0];
            p->Orientation(1);
            rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(p)));
        }
        return dlg;
    }
    QLineEdit* box(ctlRepGraphic& d, const char* name) { return d.findChild<QLineEdit*>(QString::fromLatin1(name)); }

    datatest::CollectionFixture data;
    std::shared_ptr<RepGraphic> rep;
    bool ready = false;
    int beeps = 0;
    QByteArray savedAll, savedMeasure;
};

TEST_F(ctlRepGraphicTest, MetricShowsCentimetresAndThePrintableSizeLessTheMargins)
{
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600()}};
    printer::ScopedPrinterBackend scope{backend};
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    auto dlg = open("en_GB.UTF-8");
    ASSERT_TRUE(ready);
    EXPECT_EQ(dlg->UnitMode(), 7);
    EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("lblUnit(0)"))->text(), QStringLiteral("cm"));
    const auto p = printer::Printers()[0];
    // The scale is in twips, 1440 to the inch, so 1440 / 2.54 is about 566.9 twips to the
    // centimetre. A width of 11906 twips would be 21.0 cm, and 18.5 cm once the 2.5 cm of side
    // margins are taken off.
    const double w = p->ScaleWidth() / (1440 / 2.54) - 2.5, h = p->ScaleHeight() / (1440 / 2.54) - 2.0;
    // The box shows one decimal with the separator of the default locale, which is set apart from
    // the environment that picks the unit.
    EXPECT_EQ(box(*dlg, "txtWidth")->text(), QLocale().toString(w, 'f', 1));
    EXPECT_EQ(box(*dlg, "txtHeight")->text(), QLocale().toString(h, 'f', 1));
    EXPECT_EQ(beeps, 0);
    dlg->resize(dlg->keptSize());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    EXPECT_TRUE(dlg->grab().save(folder + QStringLiteral("/ctlRepGraphic-control.png")));
}

// The chart's blocks are filled with their type's colour even after the dialog has been shown
// and its hidden grid painted (a paint puts the grid's stored drawing state back).
TEST_F(ctlRepGraphicTest, BlocksStaySolidAfterTheDialogIsPainted)
{
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600()}};
    printer::ScopedPrinterBackend scope{backend};
    auto dlg = open("en_GB.UTF-8");
    ASSERT_TRUE(ready);
    auto* grid = dlg->findChild<VarnettaLib::VarnettaCtl*>(QStringLiteral("vnwData"));
    ASSERT_NE(grid, nullptr);
    dlg->show();
    grid->Rows(1);
    // The repaint has to come before AddItem: the block must get its solid fill after the painting
    // has put the stored drawing state back.
    grid->Refresh();
    const VarnettaLib::BlockPtr block = grid->AddItem(QStringLiteral("k1"), 1, 0, 0.5f, QStringLiteral("Meeting"), 0, 0x00FF00);
    EXPECT_EQ(block->FillStyle(), TravinLib::fsSolid);
}

TEST_F(ctlRepGraphicTest, USMeasuresInInches)
{
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600()}};
    printer::ScopedPrinterBackend scope{backend};
    auto dlg = open("en_US.UTF-8");
    ASSERT_TRUE(ready);
    EXPECT_EQ(dlg->UnitMode(), 5);
    EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("lblUnit(1)"))->text(), QStringLiteral("in"));
}

TEST_F(ctlRepGraphicTest, WithoutAnyPrinterItIsNotReadyAndLetsGoOfTheTimeWindow)
{
    printer::TestPrinterBackend none;
    none.NoDevice = true;
    printer::ScopedPrinterBackend scope{none};
    rep = std::make_shared<RepGraphic>();
    rep->setRoot(data.root);
    rep->GroupID = datatest::kTeam;
    // The time window is set and checked first, so that the null after Ready() proves the dialog
    // dropped it. This is also why open() is not used here.
    rep->setOperand(QStringLiteral("Views"), com::Variant(com::ObjectPtr(std::make_shared<VarnettaLib::Viewports>())));
    ASSERT_NE(rep->Views, nullptr);
    ctlRepGraphic dlg;
    dlg.setCommand(rep);
    EXPECT_FALSE(dlg.Ready());
    EXPECT_EQ(rep->Views, nullptr);
    EXPECT_EQ(rep->Prn, nullptr);
}

TEST_F(ctlRepGraphicTest, SizeBoxesInput)
{
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600()}};
    printer::ScopedPrinterBackend scope{backend};
    for (const char* loc : {"da_DK", "en_US"}) {
        SCOPED_TRACE(loc);
        QLocale::setDefault(QLocale(QString::fromLatin1(loc)));
        // The environment stays Danish in both rounds, so the unit is centimetres while the
        // default locale's decimal separator changes.
        auto dlg = open("da_DK.UTF-8");
        ASSERT_TRUE(ready);
        QLineEdit* w = box(*dlg, "txtWidth");
        const float cm = 1440 / 2.54f;
        // Comma and point must both work under either locale: 2.5 cm is about 1417 twips, give or
        // take one for rounding.
        for (const char* typed : {"2,5", "2.5"}) {
            w->clear();
            QTest::keyClicks(w, QString::fromLatin1(typed));
            EXPECT_NEAR(rep->ChartWidth(), 2.5f * cm, 1) << typed;
        }
        w->clear();
        // The letter is refused and the digits around it are kept.
        QTest::keyClicks(w, QStringLiteral("1x2"));
        EXPECT_EQ(w->text(), QStringLiteral("12"));
        // Emptied: 0 without a beep.
        w->clear();
        EXPECT_EQ(rep->ChartWidth(), 0);
        EXPECT_EQ(beeps, 0);
        // Wider than the printable area: the previous width comes back, with one beep.
        QTest::keyClicks(w, QStringLiteral("12"));
        // The box now reads 120, far wider than A4, so the last accepted 12 cm returns, written
        // anew with one decimal: 12,0 in Danish and 12.0 in English.
        QTest::keyClicks(w, QStringLiteral("0"));
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(w->text(), QLocale().toString(12.0, 'f', 1));
        EXPECT_NEAR(rep->ChartWidth(), 12 * cm, 1);
        // More decimals than shown: within 0.05 of what the report keeps, the text stays as typed.
        w->clear();
        QTest::keyClicks(w, QStringLiteral("12.34"));
        // Rewriting with one decimal would give 12.3 and disturb the typing, so the typed text is
        // left alone while the report keeps about 6996 twips.
        EXPECT_EQ(w->text(), QStringLiteral("12.34"));
        EXPECT_NEAR(rep->ChartWidth(), 12.34f * cm, 1);
        EXPECT_EQ(beeps, 1);
        // The fixture's counter outlives the round, and the next locale expects to start without
        // beeps.
        beeps = 0;
    }
}

} // namespace
