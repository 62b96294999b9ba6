// One render pass of the time-block grid with 5,000 blocks in 50 rows (captions on) onto its
// offscreen image, against drawing the same rectangles, row lines and captions with QPainter
// directly on an image of the same size. Prints both and the grid's time over the direct one.
#include "timegrid/varnettactl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kRows = 50;
constexpr int kPerRow = 100;
constexpr int kWidthPx = 1600;
constexpr int kRowPx = 20;
constexpr float kLeft = 45000;
constexpr float kSpan = 100; // days shown

struct Item {
    int row;
    float left, width;
    QString caption;
    uint32_t fill;
};

std::vector<Item> items()
{
    std::vector<Item> out;
    for (int r = 1; r <= kRows; ++r)
        for (int i = 0; i < kPerRow; ++i)
            out.push_back({r, kLeft + static_cast<float>(i) + 0.1f * static_cast<float>(r % 5), 0.8f,
                           QStringLiteral("Activity %1").arg((r - 1) * kPerRow + i), 0x00FFFFFFu & static_cast<uint32_t>(0x4080C0 + 97 * i)});
    return out;
}

void BM_GridRender(benchmark::State& state)
{
    VarnettaLib::VarnettaCtl grid;
    grid.resize(kWidthPx, kRows * kRowPx);
    grid.InitProperties();
    grid.Rows(kRows);
    grid.TopRow(1);
    grid.RowHeight(static_cast<float>(kRowPx) * VarnettaLib::ScreenMetrics::current().TwipsPerPixelY);
    grid.ScaleLeft(kLeft);
    grid.ScaleWidth(kSpan);
    grid.ShowCaption(true);
    grid.Font(std::make_shared<TravinLib::FontObject>(QStringLiteral("DejaVu Sans"), 8));
    for (const Item& it : items())
        grid.AddItem(QString(), it.row, it.left, it.width, it.caption, 0, static_cast<int32_t>(it.fill),
                     TravinLib::fsSolid);
    for (auto _ : state) {
        grid.Render();
        benchmark::DoNotOptimize(grid.Surface().Image().constBits());
    }
    if (grid.LastRenderError())
        state.SkipWithError("the render pass failed");
    state.SetItemsProcessed(state.iterations() * kRows * kPerRow);
}

void BM_DirectPainter(benchmark::State& state)
{
    const std::vector<Item> all = items();
    QImage img(kWidthPx, kRows * kRowPx, QImage::Format_RGB32);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    const double pxPerDay = kWidthPx / static_cast<double>(kSpan);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        for (int r = 0; r <= kRows; ++r)
            p.drawLine(QLineF(0, r * kRowPx, kWidthPx, r * kRowPx));
        for (const Item& it : all) {
            const QRectF box((it.left - kLeft) * pxPerDay, (it.row - 1 + 0.2) * kRowPx, it.width * pxPerDay,
                             0.6 * kRowPx);
            p.fillRect(box, QColor::fromRgb(it.fill & 0xFF, (it.fill >> 8) & 0xFF, (it.fill >> 16) & 0xFF));
            p.drawText(box.topLeft() + QPointF(0, p.fontMetrics().ascent()), it.caption);
        }
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kPerRow);
}

BENCHMARK(BM_GridRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPainter)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double grid = m_times["BM_GridRender"], direct = m_times["BM_DirectPainter"];
        if (grid > 0 && direct > 0)
            std::printf("grid pass / direct drawing = %.2f (goal: 2 or less)\n", grid / direct);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
