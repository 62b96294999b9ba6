// A picture of the six time scales for one start: for each scale its name, the date scale and the
// grid lines with a few activities, one under the other, filled from the scale's lines the way
// the main window fills its controls. Saved as screens/timescales.png beside the test.
#include "shell/mainwindow/timescales.h"

#include "data/resources/resources.h"
#include "platform/com/oledate.h"
#include "shell/tests/localepin.h"
#include "timegrid/datetimeviewctl.h"
#include "timegrid/screenmetrics.h"
#include "timegrid/varnettactl.h"
#include "timegrid/viewports.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QStyleFactory>
#include <gtest/gtest.h>

using namespace PelmoraShell;
using namespace VarnettaLib;

namespace {

// Does nothing when an application already exists, so style and font are fixed only for one
// created here. QApplication keeps references to argc and argv, which is why they are static and
// outlive the call.
void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "shell_timescales_picture_tests";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv); // alive to the end
        (void)app;
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    }
}

// An OLE date, whole days with the time as a fraction; the seconds are always 0.
double at(int y, int m, int d, int h = 0, int n = 0)
{
    return com::oleFromCivil({y, m, d, h, n, 0});
}

// The main window's use of the line events: x is the line's date less the window's start.
class LineFiller : public ViewportsEvents {
public:
    // Only references are kept, so the views and both controls must outlive the filler.
    LineFiller(Viewports& views, DateTimeViewCtl& scale, VarnettaCtl& grid)
        : m_views(views), m_scale(scale), m_grid(grid)
    {
    }
    // Both controls are emptied together, so that scale and grid keep showing the same lines.
    void OnClear() override
    {
        m_scale.ClearScale();
        m_grid.ClearScale();
    }
    // The same x goes to both controls, but only the date scale gets the name; the grid draws a
    // bare line. The counters let the test check which kinds of line a scale produced.
    void OnMinor(double d, const QString& name) override
    {
        m_grid.AddScale(x(d), com::Variant::missing(), 1, 0, 0xCCCCCC);
        m_scale.AddScale(x(d), name, 1, offset(vpMinor), com::Variant::missing(), 1);
        ++minors;
    }
    void OnMajor(double d, const QString& name) override
    {
        m_grid.AddScale(x(d), com::Variant::missing(), 1);
        m_scale.AddScale(x(d), name, 2, offset(vpMajor), com::Variant(int32_t(1)));
        ++majors;
    }
    void OnSection(double d, const QString& name) override
    {
        m_grid.AddScale(x(d), com::Variant::missing(), 2);
        m_scale.AddScale(x(d), name, 3, offset(vpSection), com::Variant::missing(), 2);
        ++sections;
    }
    int sections = 0, majors = 0, minors = 0;

private:
    // Subtracts as double and narrows afterwards. 1 April 2026 is day 46113, and a float of that
    // size moves in steps of 1/256 day, about 5.6 minutes, which would shift the lines of the
    // short scales.
    float x(double d) const { return static_cast<float>(d - m_views.Start()); }
    float offset(ETimeLine l) const { return static_cast<float>(m_views.ScaleOffset(l)); }
    Viewports& m_views;
    DateTimeViewCtl& m_scale;
    VarnettaCtl& m_grid;
};

// Rows count from 1, and from and to are dates; the test turns them into a left edge and a span
// for each scale.
struct Activity {
    int row;
    double from, to;
    const char* caption;
    int32_t colour;
};

} // namespace

TEST(TimeScalesPicture, SixScalesOneUnderTheOther)
{
    ensureApplication();
    // Pins 15 twips to the pixel, whatever the screen. The row height below relies on it: 22
    // pixels * 15 = 330 twips.
    ScreenMetrics pinned{15, 15};
    ScopedScreenMetrics metrics{pinned};
    PelmoraShell::testing::ScopedLocale locale(PelmoraShell::testing::danish());
    constexpr int kWidth = 900, kNamePx = 20, kScalePx = 44, kRowPx = 22, kRows = 3;
    // 20 + 44 + 3 * 22 + 8 = 138 pixels for each scale, so the six make a picture 828 pixels high.
    constexpr int kBandPx = kNamePx + kScalePx + kRows * kRowPx + 8;

    Viewports views;
    for (auto s : std::initializer_list<IViewPortPtr>{
             std::make_shared<clsViewPartDay>(), std::make_shared<clsViewDay>(), std::make_shared<clsViewWeek>(),
             std::make_shared<clsViewMonth>(), std::make_shared<clsViewQuartYear>(),
             std::make_shared<clsViewHalfYear>()})
        views.Add(s);
    views.Resources(std::make_shared<PelmoraData::Resources>());

    const Activity activities[] = {
        {1, at(2026, 4, 1, 9), at(2026, 4, 1, 11, 30), "Team meeting", 0xFFC080},
        {1, at(2026, 4, 2, 13), at(2026, 4, 3, 12), "Customer visit", 0x80E0FF},
        {2, at(2026, 4, 1, 6), at(2026, 4, 1, 8), "Workshop", 0xA0FFA0},
        {2, at(2026, 4, 14), at(2026, 4, 25), "Training course", 0xFFB0E0},
        {3, at(2026, 3, 30), at(2026, 4, 1, 12), "Van 2 in service", 0xC0C0C0},
        {3, at(2026, 5, 20), at(2026, 7, 10), "Summer leave", 0x80FFFF},
    };

    QImage out(kWidth, 6 * kBandPx, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9, QFont::Bold));
    for (int v = evpMin; v <= evpMax; ++v) {
        views.View(v);
        views.Start(at(2026, 4, 1, 8, 40)); // Wednesday 1 April 2026
        // A little room on both sides, so that the labels of the lines at the window's edges
        // are seen whole.
        const float width = static_cast<float>(views.Interval());
        // Five percent on each side makes the visible range 1.1 times the interval. The window's
        // start therefore lies at 0.05 / 1.1 * 900, about 41 pixels from the left.
        const float pad = width * 0.05f;

        DateTimeViewCtl scale;
        scale.resize(kWidth, kScalePx);
        scale.InitProperties();
        scale.BackColor(0xF0F0F0);
        scale.BorderStyle(1);
        scale.ScaleLeft(-pad);
        scale.ScaleWidth(width + 2 * pad);

        VarnettaCtl grid;
        grid.resize(kWidth, kRows * kRowPx);
        grid.InitProperties();
        grid.BackColor(0xFFFFFF);
        grid.Rows(kRows);
        grid.TopRow(1);
        grid.RowHeight(kRowPx * 15.0f);
        // The same left and width as the date scale above; if they differed, the grid lines would
        // no longer stand under their labels.
        grid.ScaleLeft(-pad);
        grid.ScaleWidth(width + 2 * pad);
        grid.ShowCaption(true);
        int n = 0;
        for (const Activity& a : activities) {
            // Negative for an activity that began before the window: the van's 30 March is about
            // 2.36 days before 1 April 08:40. Every activity is added on every scale, in view or
            // not.
            const float left = static_cast<float>(a.from - views.Start());
            const float span = static_cast<float>(a.to - a.from);
            // The count starts again for each scale, so an activity has the same key in all six
            // grids, the first being ~1~0.
            grid.AddItem(QStringLiteral("~%1~0").arg(++n), a.row, left, span, QString::fromLatin1(a.caption), 0,
                         a.colour, 0);
        }

        LineFiller filler(views, scale, grid);
        // Enumerate reports the lines through this connection. It is undone before the filler goes
        // out of scope at the end of the pass.
        const int cookie = views.Events().connect(&filler);
        views.Enumerate();
        views.Events().disconnect(cookie);
        SCOPED_TRACE(views.SelectedItem()->Name().toStdString());
        EXPECT_GT(filler.sections, 0);
        EXPECT_GT(filler.majors, 1);
        // Minor lines are expected on the scales before evpQuartYear and on none from there on.
        EXPECT_EQ(filler.minors == 0, v >= evpQuartYear);
        scale.Refresh();
        grid.Refresh();
        // A drawing error ends the test here, before any picture is saved.
        ASSERT_FALSE(grid.LastRenderError().has_value());

        // Scale 1 starts at the top and scale 3 at 2 * 138 = 276; name, date scale and grid follow
        // downwards within the band.
        const int top = (v - 1) * kBandPx;
        p.setPen(Qt::black);
        p.drawText(QRect(4, top + 2, kWidth - 8, kNamePx - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   views.SelectedItem()->Name());
        p.drawImage(0, top + kNamePx, scale.grab().toImage());
        p.drawImage(0, top + kNamePx + kScalePx, grid.Surface().Image());
    }
    // The painter has to let go of the image before it is saved.
    p.end();

    // The folder is placed next to the test program, not in the working directory; mkpath also
    // succeeds when it already exists.
    const QDir bin(QCoreApplication::applicationDirPath());
    ASSERT_TRUE(bin.mkpath(QStringLiteral("screens")));
    const QString path = bin.filePath(QStringLiteral("screens/timescales.png"));
    ASSERT_TRUE(out.save(path)) << path.toStdString();
}
