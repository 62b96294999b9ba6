// The three block-view controls together, as the main window places them: the date-time scale
// over the grid, both filled from Viewports with a test day scale, and the label list beside the
// grid with one label per grid row. The picture goes to the build folder (timegrid-side-by-side.png) for a
// person to look at; the test checks that label cells and grid rows share their edges.
#include "timegrid/datetimeviewctl.h"
#include "timegrid/labellistctl.h"
#include "timegrid/screenmetrics.h"
#include "timegrid/systemcolors.h"
#include "timegrid/tests/controltesting.h"
#include "timegrid/tests/testscale.h"
#include "timegrid/viewports.h"
#include "timegrid/varnettactl.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

using namespace VarnettaLib;
using namespace VarnettaLib::testing;

namespace {

// Fills the date-time scale and the grid's scale lines from the window's line events.
class ScaleFiller : public ViewportsEvents {
public:
    ScaleFiller(DateTimeViewCtl& scale, VarnettaCtl& grid) : m_scale(scale), m_grid(grid) {}
    void OnClear() override
    {
        m_scale.ClearScale();
        m_grid.ClearScale();
    }
    void OnSection(double d, const QString& name) override
    {
        m_scale.AddScale(static_cast<float>(d), name, 3, 0.5f);
        m_grid.AddScale(static_cast<float>(d), com::Variant(), 2, 0, 0x000000);
    }
    void OnMajor(double d, const QString& name) override
    {
        const com::Variant after = m_scale.ScaleCount() > 0 ? com::Variant(int32_t(1)) : com::Variant();
        m_scale.AddScale(static_cast<float>(d), name, 2, 0, after);
        m_grid.AddScale(static_cast<float>(d), com::Variant(), 1, 0, 0x808080);
    }
    void OnMinor(double d, const QString& name) override { m_scale.AddScale(static_cast<float>(d), name, 1, 0); }

private:
    DateTimeViewCtl& m_scale;
    VarnettaCtl& m_grid;
};

// True when most of the pixel row is dark: a row line, not a caption or a block's edge.
bool darkRow(const QImage& img, int y)
{
    int dark = 0;
    for (int x = 0; x < img.width(); ++x)
        dark += img.pixelColor(x, y).lightness() < 80;
    return dark * 2 > img.width();
}

} // namespace

TEST(SideBySide, LabelsLineUpWithTheGridRowsUnderTheDateTimeScale)
{
    ensureApplication();
    ScopedScreenMetrics metrics{ScreenMetrics{15, 15}};
    constexpr int kRows = 6, kRowPx = 30, kLabelPx = 140, kGridPx = 600, kScalePx = 44;

    // Time window: the test day scale, two days from 31 January 16:00, across the month's end.
    Viewports window;
    auto day = std::make_shared<TestScale>(TestScale::Kind::Day);
    day->SetInterval(2);
    window.Add(day);
    window.View(1);
    window.Start(ole(2026, 1, 31, 17, 20));
    const float left = static_cast<float>(window.Start());
    const float width = static_cast<float>(window.Interval());

    DateTimeViewCtl scale;
    scale.resize(kGridPx, kScalePx);
    scale.InitProperties();
    scale.BackColor(0xF0F0F0);
    scale.BorderStyle(1);
    scale.ScaleLeft(left);
    scale.ScaleWidth(width);

    // The grid: rows in twips, the same part of the time axis, bands and staggered blocks.
    VarnettaCtl grid;
    grid.resize(kGridPx, kRows * kRowPx);
    grid.InitProperties();
    grid.BackColor(0xFFFFFF);
    grid.Rows(kRows);
    grid.TopRow(1);
    grid.RowHeight(kRowPx * 15.0f);
    grid.ScaleLeft(left);
    grid.ScaleWidth(width);
    grid.ShowCaption(true);
    grid.RowColor(2, 0xE0FFE0);
    grid.RowStyle(2, 0);
    const int32_t colours[] = {0x4080FF, 0x40C040, 0xFF8040};
    for (int r = 1; r <= kRows; ++r) {
        grid.AddItem(QStringLiteral("a%1").arg(r), r, left + 0.1f * r, 0.4f, QStringLiteral("Meeting %1").arg(r), 0,
                     colours[r % 3], 0);
        grid.AddItem(QStringLiteral("b%1").arg(r), r, left + 0.3f * r, 0.5f, QStringLiteral("Visit %1").arg(r), 0,
                     colours[(r + 1) % 3], 0);
    }

    ScaleFiller filler(scale, grid);
    window.Events().connect(&filler);
    window.Enumerate();
    ASSERT_GT(scale.ScaleCount(), 0);
    ASSERT_GT(grid.ScaleCount(), 0);
    scale.Refresh();
    grid.Refresh();
    ASSERT_FALSE(grid.LastRenderError().has_value());
    const QImage gridImage = grid.Surface().Image();

    // The label list in its vertical layout, measuring in twips like a placed control.
    LabelListCtl labels;
    labels.resize(kLabelPx, kRows * kRowPx);
    labels.BackColor(0xFFFFFF);
    labels.Style(2);
    labels.RowHeight(kRowPx * 15.0f);
    labels.ColWidth(kLabelPx * 15.0f);
    labels.TopLabel(1);
    for (int r = 1; r <= kRows; ++r)
        labels.AddItem(QStringLiteral("Name %1").arg(r), 0, QString(), 0x000000, r == 2 ? 0xE0FFE0 : 0xFFFFFF);
    labels.Mark(com::Variant(int32_t(1)), 0.6f, 0x0000FF);
    labels.Mark(com::Variant(int32_t(3)), 0.5f, 0x00A000, false);
    labels.Refresh();

    QImage out(kLabelPx + kGridPx, kScalePx + kRows * kRowPx, QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        QPainter p(&out);
        p.drawImage(kLabelPx, 0, scale.grab().toImage());
        p.drawImage(0, kScalePx, labels.Surface().Image());
        p.drawImage(kLabelPx, kScalePx, gridImage);
    }
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("timegrid-side-by-side.png");
    ASSERT_TRUE(out.save(path)) << path.toStdString();

    // Each label cell's top edge and each grid row line lie on the same pixel row.
    const QImage& lab = labels.Surface().Image();
    const QImage& grd = gridImage;
    for (int r = 0; r < kRows; ++r) {
        const int y = r * kRowPx;
        EXPECT_TRUE(darkRow(lab, y)) << "label cell edge missing at row " << r;
        EXPECT_TRUE(darkRow(grd, y)) << "grid row line missing at row " << r;
        for (int inside = y + 1; inside < y + kRowPx; ++inside) {
            EXPECT_FALSE(darkRow(lab, inside)) << "label cell edge inside row " << r;
            EXPECT_FALSE(darkRow(grd, inside)) << "grid line inside row " << r;
        }
    }
    // The band of row 2 and the cell of label 2 share their colour across the seam.
    EXPECT_EQ(rgbOf(lab.pixelColor(kLabelPx - 10, kRowPx + kRowPx / 2)), 0xE0FFE0u);
    EXPECT_EQ(rgbOf(grd.pixelColor(2, kRowPx + kRowPx / 2)), 0xE0FFE0u);
}
