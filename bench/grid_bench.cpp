// One render pass of the time-block grid onto its offscreen image (1600 x 1000 pixels, 50 rows,
// captions on), against drawing the same picture with QPainter directly on an image of the same
// size: the row lines, each block's box with its outline, and its caption cut to the characters
// that fit the part of the box inside the window, drawn where the grid draws it. The window starts
// half a day into the blocks and ends before the last ones end, so boxes and captions are cut at
// both edges. Sizes of 100, 1,000, 5,000 and 10,000 blocks (2 to 200 a row, the window as many
// days wide, so a box is 730 to 6.4 pixels wide).
// The floor is the same picture cached as the grid caches it: the boxes' pixels and the cut
// captions worked out once, each pass filling the pixels straight (as the grid writes its boxes
// and lines) and drawing the captions' texts. The direct drawing, which works everything out again
// on every pass through QPainter, is timed beside it. All three pictures are compared pixel by
// pixel before timing; any difference fails the bench, naming the first pixel and the count. Then
// the sides are timed in turns, and it prints their medians and the grid's time over the cached
// drawing (goal: 2x or less) and over the direct one at each size.
#include "bench/medianreporter.h"
#include "timegrid/varnettactl.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 50;
constexpr int kWidthPx = 1600;
constexpr int kRowPx = 20;
constexpr int kDotsPerMeter = 3780; // 96 dpi, as the grid's image
constexpr float kFirst = 45000;     // the first block's day
constexpr float kWindowLeft = kFirst + 0.5f;
constexpr uint32_t kLineColor = 0x000000, kBackColor = 0xFFFFFF, kCaptionColor = 0x000000;
const int kSizes[] = {100, 1000, 5000, 10000};

QColor rgb(uint32_t ole) { return QColor(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF); }

struct Item {
    int row;
    float left, width;
    QString caption;
    uint32_t fill;
};

// One size: the same blocks in a grid and in a list for the direct side.
struct Scene {
    int blocks = 0;
    float span = 0; // days across the window
    std::vector<Item> items;
    std::unique_ptr<VarnettaLib::VarnettaCtl> grid;
    QImage direct;
    QFont font; // the caption font the grid fits to its rows

    explicit Scene(int n) : blocks(n)
    {
        const int perRow = n / kRows;
        span = static_cast<float>(perRow) - 0.25f;
        // Row r's blocks start a quarter day later than row r - 1's (five steps): the first one
        // starts before the window or on its edge, the last one ends inside it or after it.
        for (int r = 1; r <= kRows; ++r)
            for (int i = 0; i < perRow; ++i)
                items.push_back({r, kFirst + static_cast<float>(i) + 0.25f * static_cast<float>(r % 5), 0.8f,
                                 QStringLiteral("Activity %1").arg((r - 1) * perRow + i),
                                 0xFFFFFFu & static_cast<uint32_t>(0x4080C0 + 97 * i)});

        grid = std::make_unique<VarnettaLib::VarnettaCtl>();
        grid->resize(kWidthPx, kRows * kRowPx);
        grid->InitProperties();
        grid->ForeColor(kLineColor);
        grid->BackColor(kBackColor);
        grid->Rows(kRows);
        grid->TopRow(1);
        grid->RowHeight(static_cast<float>(kRowPx) * VarnettaLib::ScreenMetrics::current().TwipsPerPixelY);
        grid->ScaleLeft(kWindowLeft);
        grid->ScaleWidth(span);
        grid->ShowCaption(true);
        grid->Font(std::make_shared<TravinLib::FontObject>(QStringLiteral("DejaVu Sans"), 8));
        for (const Item& it : items)
            grid->AddItem(QString(), it.row, it.left, it.width, it.caption, static_cast<int32_t>(kCaptionColor),
                          static_cast<int32_t>(it.fill), TravinLib::fsSolid);

        direct = QImage(kWidthPx, kRows * kRowPx, QImage::Format_RGB32);
        direct.setDotsPerMeterX(kDotsPerMeter);
        direct.setDotsPerMeterY(kDotsPerMeter);
        // The grid takes the smallest whole point size whose line is 0.6 of a row high.
        font = QFont(QStringLiteral("DejaVu Sans"));
        for (int size = 2; size < 100; ++size) {
            font.setPointSize(size);
            if (QFontMetricsF(font, &direct).height() >= 0.6 * kRowPx)
                break;
        }
    }

    // What the direct drawing works out once for a picture that does not change: each box's
    // pixels and colour, each caption as cut and where it goes. The cached side draws only that,
    // writing the boxes and lines straight into the pixels as the grid does; what no drawing of
    // the picture can do without is left: filling the pixels and rasterising the captions.
    struct Prepared {
        int x0, y0, x1, y1;
        QRgb fill;
        QString caption; // empty: none
        QPointF at;
    };
    std::vector<Prepared> prepared;
    QImage cached;

    void prepare()
    {
        const double pxPerDay = kWidthPx / static_cast<double>(span);
        const float windowRight = kWindowLeft + span;
        const QFontMetricsF fm(font, &direct);
        const qreal ascent = fm.ascent();
        prepared.clear();
        for (const Item& it : items) {
            const float left = std::max(it.left, kWindowLeft), right = std::min(it.left + it.width, windowRight);
            const double x0 = static_cast<float>(left - kWindowLeft) * pxPerDay;
            const double x1 = static_cast<float>(right - kWindowLeft) * pxPerDay;
            const float top = static_cast<float>(it.row) - 0.8f;
            Prepared d{qRound(x0), qRound(top * kRowPx), qRound(x1), qRound(static_cast<float>(top + 0.6f) * kRowPx),
                       rgb(it.fill).rgb(), QString(), QPointF(x0, top * kRowPx + ascent)};
            const qreal room = x1 - x0;
            QString caption = it.caption;
            if (!caption.isEmpty() && fm.horizontalAdvance(caption.front()) <= room) {
                if (fm.horizontalAdvance(caption) > room) {
                    int fits = 1, tooLong = static_cast<int>(caption.size());
                    while (tooLong - fits > 1) {
                        const int mid = (fits + tooLong) / 2;
                        (fm.horizontalAdvance(caption, mid) <= room ? fits : tooLong) = mid;
                    }
                    caption.truncate(fits);
                }
                d.caption = caption;
            }
            prepared.push_back(std::move(d));
        }
        cached = QImage(kWidthPx, kRows * kRowPx, QImage::Format_RGB32);
        cached.setDotsPerMeterX(kDotsPerMeter);
        cached.setDotsPerMeterY(kDotsPerMeter);
    }

    const QImage& renderCached()
    {
        cached.fill(rgb(kBackColor));
        uchar* bits = cached.bits();
        const qsizetype stride = cached.bytesPerLine();
        const int w = cached.width(), h = cached.height();
        const auto fill = [&](int x0, int y0, int x1, int y1, QRgb c) {
            x0 = std::max(x0, 0);
            y0 = std::max(y0, 0);
            x1 = std::min(x1, w - 1);
            y1 = std::min(y1, h - 1);
            for (int y = y0; y <= y1 && x0 <= x1; ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
                std::fill(row + x0, row + x1 + 1, c);
            }
        };
        const QRgb line = rgb(kLineColor).rgb();
        for (int r = 0; r <= kRows; ++r)
            fill(0, r * kRowPx, kWidthPx, r * kRowPx, line);
        for (const Prepared& d : prepared) {
            if (d.x0 == d.x1 && d.y0 == d.y1)
                continue;
            fill(d.x0 + 1, d.y0 + 1, d.x1 - 1, d.y1 - 1, d.fill);
            fill(d.x0, d.y0, d.x1, d.y0, line);
            fill(d.x0, d.y1, d.x1, d.y1, line);
            fill(d.x0, d.y0 + 1, d.x0, d.y1 - 1, line);
            fill(d.x1, d.y0 + 1, d.x1, d.y1 - 1, line);
        }
        QPainter p(&cached);
        p.setFont(font);
        p.setPen(rgb(kCaptionColor));
        for (const Prepared& d : prepared)
            if (!d.caption.isEmpty())
                p.drawText(d.at, d.caption);
        p.end();
        return cached;
    }

    const QImage& renderGrid()
    {
        grid->Render();
        return grid->Surface().Image();
    }

    // The same picture with QPainter: boxes and captions cut at the window's edges, a caption
    // losing its last characters until it fits its box.
    const QImage& renderDirect()
    {
        const double pxPerDay = kWidthPx / static_cast<double>(span);
        const float windowRight = kWindowLeft + span;
        direct.fill(rgb(kBackColor));
        QPainter p(&direct);
        p.setPen(rgb(kLineColor));
        for (int r = 0; r <= kRows; ++r)
            p.drawLine(0, r * kRowPx, kWidthPx, r * kRowPx);
        p.setFont(font);
        const QFontMetricsF fm(font, &direct);
        const qreal ascent = fm.ascent();
        for (const Item& it : items) {
            const float left = std::max(it.left, kWindowLeft), right = std::min(it.left + it.width, windowRight);
            const double x0 = static_cast<float>(left - kWindowLeft) * pxPerDay;
            const double x1 = static_cast<float>(right - kWindowLeft) * pxPerDay;
            const float top = static_cast<float>(it.row) - 0.8f;
            const int y0 = qRound(top * kRowPx), y1 = qRound(static_cast<float>(top + 0.6f) * kRowPx);
            p.setPen(rgb(kLineColor));
            p.setBrush(rgb(it.fill));
            p.drawRect(qRound(x0), y0, qRound(x1) - qRound(x0), y1 - y0);

            // The fewest measurements, none remembered between captions: a box too narrow for the
            // first character, a caption that fits whole, else halving between what fits and not.
            const qreal room = x1 - x0;
            QString caption = it.caption;
            if (caption.isEmpty() || fm.horizontalAdvance(caption.front()) > room)
                continue;
            if (fm.horizontalAdvance(caption) > room) {
                int fits = 1, tooLong = static_cast<int>(caption.size());
                while (tooLong - fits > 1) {
                    const int mid = (fits + tooLong) / 2;
                    (fm.horizontalAdvance(caption, mid) <= room ? fits : tooLong) = mid;
                }
                caption.truncate(fits);
            }
            p.setPen(rgb(kCaptionColor));
            p.drawText(QPointF(x0, top * kRowPx + ascent), caption);
        }
        p.end();
        return direct;
    }
};

std::vector<std::unique_ptr<Scene>> g_scenes;

// Renders the grid and one other side of a scene and compares them pixel by pixel; prints what
// differs.
bool samePicture(Scene& s, const QImage& direct, const char* side)
{
    const QImage grid = s.renderGrid().convertToFormat(QImage::Format_RGB32);
    if (s.grid->LastRenderError()) {
        std::fprintf(stderr, "%d blocks: the grid's render pass failed\n", s.blocks);
        return false;
    }
    if (grid.size() != direct.size()) {
        std::fprintf(stderr, "%d blocks: the grid's image is %dx%d, the %s one %dx%d\n", s.blocks, grid.width(),
                     grid.height(), side, direct.width(), direct.height());
        return false;
    }
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < grid.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(grid.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
        for (int x = 0; x < grid.width(); ++x)
            if ((a[x] & 0xFFFFFFu) != (b[x] & 0xFFFFFFu) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    }
    if (differing == 0)
        return true;
    const QString dir = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    const QString base = QStringLiteral("%1/grid_bench-%2-").arg(dir).arg(s.blocks);
    grid.save(base + QStringLiteral("grid.png"));
    direct.save(base + QString::fromLatin1(side) + QStringLiteral(".png"));
    std::fprintf(stderr,
                 "%d blocks: the grid's and the %s picture differ in %ld pixels, the first at (%d, %d): grid #%06x, "
                 "%s #%06x (both saved as %sgrid.png and %s%s.png)\n",
                 s.blocks, side, differing, firstX, firstY, grid.pixel(firstX, firstY) & 0xFFFFFFu, side,
                 direct.pixel(firstX, firstY) & 0xFFFFFFu, qPrintable(base), qPrintable(base), side);
    return false;
}

void BM_GridRender(benchmark::State& state, Scene* s)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s->renderGrid().constBits());
    state.SetItemsProcessed(state.iterations() * s->blocks);
}

void BM_CachedDrawing(benchmark::State& state, Scene* s)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s->renderCached().constBits());
    state.SetItemsProcessed(state.iterations() * s->blocks);
}

void BM_DirectPainter(benchmark::State& state, Scene* s)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s->renderDirect().constBits());
    state.SetItemsProcessed(state.iterations() * s->blocks);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    bool same = true;
    for (int n : kSizes) {
        g_scenes.push_back(std::make_unique<Scene>(n));
        Scene& scene = *g_scenes.back();
        scene.prepare();
        same = samePicture(scene, scene.renderDirect(), "direct") && same;
        same = samePicture(scene, scene.renderCached(), "cached") && same;
    }
    if (!same) {
        std::fprintf(stderr, "grid_bench: the grid's picture and the direct one differ; nothing timed\n");
        g_scenes.clear();
        return 1;
    }
    std::printf("The grid's pictures, the cached and the direct ones agree pixel for pixel (%dx%d) at every size\n", kWidthPx,
                kRows * kRowPx);

    for (const auto& s : g_scenes) {
        const std::string n = std::to_string(s->blocks);
        benchmark::RegisterBenchmark(("BM_GridRender/" + n).c_str(), BM_GridRender, s.get())
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(9);
        benchmark::RegisterBenchmark(("BM_DirectPainter/" + n).c_str(), BM_DirectPainter, s.get())
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(9);
        benchmark::RegisterBenchmark(("BM_CachedDrawing/" + n).c_str(), BM_CachedDrawing, s.get())
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(9);
    }
    pelmorabench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& s : g_scenes) {
        const std::string n = std::to_string(s->blocks);
        const double grid = reporter.median("BM_GridRender/" + n), direct = reporter.median("BM_DirectPainter/" + n);
        const double cached = reporter.median("BM_CachedDrawing/" + n);
        if (grid > 0 && direct > 0 && cached > 0)
            std::printf("%6d blocks: grid pass %.3f ms, cached drawing %.3f ms, direct drawing %.3f ms (medians): "
                        "grid/cached %.2fx (goal: 2x or less), grid/direct %.2fx\n",
                        s->blocks, grid * 1e3, cached * 1e3, direct * 1e3, grid / cached, grid / direct);
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    benchmark::Shutdown();
    g_scenes.clear();
    return 0;
}
