// The chart report's run on a seeded database: the group's names, types and name come from the
// data layer in order, the period's scale from the time window, and the window is let go after.
#include "data/tests/fixture.h"
#include "printer/printer.h"
#include "reports/PrintRenderTarget.h"
#include "reports/RepGraphic.h"
#include "reports/tests/reporttesting.h"
#include "timegrid/datetimeviewctl.h"
#include "timegrid/labellistctl.h"
#include "timegrid/tests/testscale.h"
#include "timegrid/varnettactl.h"
#include "timegrid/viewports.h"

#include <gtest/gtest.h>

namespace {

using PelmoraRpt::RepGraphic;

// Runs the test once per database engine, each time with the collection started afresh and an
// administrator's session.
class RepGraphicRun : public ::testing::TestWithParam<datatest::Engine> {
protected:
    void SetUp() override
    {
        rpttest::EnsureApplication();
        // The returned text is the reason why the engine cannot be used, empty on success.
        // Skipping leaves SetUp before a session is set and keeps the test body from running, but
        // TearDown is still called.
        const std::string skip = data.start(GetParam());
        if (!skip.empty())
            GTEST_SKIP() << skip;
        data.useSession(datatest::adminSession());
    }
    void TearDown() override { data.stop(); }
    datatest::CollectionFixture data;
};

int textCount(const printer::RecordedPage& page, const QString& text)
{
    int n = 0;
    for (const printer::DrawOp& op : page.Ops)
        n += op.kind == printer::DrawOp::Kind::Text && op.Text == text;
    return n;
}

// Lets Execute do the whole run from a group number, then checks the page, the controls the run
// filled and the time window's connection.
TEST_P(RepGraphicRun, PrintsTheGroupsNamesAndTypesAndLetsTheWindowGo)
{
    printer::TestPrinterBackend backend{{rpttest::A4Portrait600(true)}};
    printer::ScopedPrinterBackend scope{backend};
    // The report is given the addresses of these controls, so they are declared before it and
    // outlive it.
    VarnettaLib::LabelListCtl names, types;
    VarnettaLib::VarnettaCtl grid;
    VarnettaLib::DateTimeViewCtl scale;
    for (VarnettaLib::LabelListCtl* l : {&names, &types})
        l->InitProperties();
    grid.InitProperties();
    scale.InitProperties();
    names.Style(2);
    types.Style(3);

    auto views = std::make_shared<VarnettaLib::Viewports>();
    auto week = std::make_shared<VarnettaLib::testing::TestScale>(VarnettaLib::testing::TestScale::Kind::Week);
    week->SetInterval(7);
    views->Add(week);
    views->View(1);
    views->Start(46083); // Monday 2 March 2026

    auto rep = std::make_shared<RepGraphic>();
    // No callback for showing the chart is passed here; the four controls are enough to print.
    rep->BindControls(nullptr, &names, &types, &grid, &scale);
    rep->setRoot(data.root);
    rep->setOperand(QStringLiteral("Views"), com::Variant(com::ObjectPtr(views)));
    rep->setOperand(QStringLiteral("GroupID"), com::Variant(int32_t(datatest::kTeam)));
    rep->setOperand(QStringLiteral("Printer"), com::Variant(com::ObjectPtr(printer::Printers()[0])));
    // The report opens its own read-only transaction.
    data.unit->Done(false, true);
    // Releases the test's own unit of work once its transaction is finished, before the report
    // starts.
    data.unit.reset();
    EXPECT_TRUE(rep->Execute());

    // The test set only the group's number, so this name was read by the run.
    EXPECT_EQ(rep->GroupText, QStringLiteral("Team"));
    const auto& pages = printer::CurrentPrinter()->RecordedPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(textCount(pages[0], QStringLiteral("Team")), 1);
    for (const char* n : {"Bror", "Cilla", "Dorte"})
        EXPECT_EQ(textCount(pages[0], QString::fromLatin1(n)), 1) << n;
    // Only the group's three members may be printed, which agrees with the three grid rows below.
    EXPECT_EQ(textCount(pages[0], QStringLiteral("Alma")), 0);
    for (const char* t : {"Meeting", "Holiday", "Travel"})
        EXPECT_EQ(textCount(pages[0], QString::fromLatin1(t)), 1) << t;
    EXPECT_GT(scale.ScaleCount(), 0);
    EXPECT_EQ(grid.Rows(), 3);

    // The main window's later scrolling reaches the report no more.
    scale.ClearScale();
    // Sends the window's lines again to whoever still listens. The scale was just emptied, so a
    // count of 0 proves that the report has disconnected; otherwise the lines would fill it anew.
    views->Enumerate();
    EXPECT_EQ(scale.ScaleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RepGraphicRun, datatest::allEngines(), datatest::engineParamName);

} // namespace
