/*
 * Turns the text height and the window's measures into font sizes, rectangles and a scroll range
 * by plain arithmetic. ComputeMainLayout derives the row, band and edge measures first, then fills
 * the optional rectangles whose guards find room. The order matters: the tool frame is centred on
 * the tab strip as just placed, and the scroll range counts rows in the grid height just set.
 */
#include "shell/mainwindow/mainlayout.h"

#include <algorithm>
#include <cmath>

namespace PelmoraShell {

MainFonts MainFontSizes(float BaseFontSize, int32_t TextSizeIndex)
{
    MainFonts f;
    f.Message = (1.0f + 0.2f * static_cast<float>(TextSizeIndex - 1)) * BaseFontSize;
    f.Group = 1.2f * f.Message;
    f.Legend = 0.9f * f.Message;
    return f;
}

int32_t VisibleRows(float GridHeight, float RowHeight)
{
    const double height = std::nearbyint(GridHeight);
    const double row = std::nearbyint(RowHeight);
    // A row height that rounds to 0 would divide by zero, so it counts as no rows. Otherwise a
    // height of 1000 with rows of 299.6 gives 1000 / 300, so 3 rows.
    if (row <= 0)
        return 0;
    return static_cast<int32_t>(std::trunc(height / row));
}

QRectF ToolsRect(float ScaleLeft, float ScaleWidth, float ToolWidth, float TabTop, float TabHeight,
                 float ToolsHeight, float ButtonH)
{
    const float left = ScaleLeft + (ScaleWidth > ToolWidth ? ScaleWidth - ToolWidth : 0.0f);
    const float top = TabTop + (TabHeight - ToolsHeight) / 2;
    return QRectF(left, top, ToolWidth, ButtonH);
}

MainLayout ComputeMainLayout(const MainLayoutInput& in)
{
    MainLayout L;
    L.h = in.TextHeight;
    L.RowH = 1.5f * L.h;
    L.BandH = 1.6f * L.h;
    L.TabW = in.ScaleWidth - in.ToolsWidth;
    L.InfoBottom = 2 * L.RowH + L.BandH;
    L.LabelW = in.ScaleLeft + in.ScaleWidth / 5;
    L.RightEdge = in.ScaleWidth - in.ScrollWidth - in.OnePixel;
    L.LegendH = in.ShowTypeLegend ? static_cast<float>(in.LegendRows) * 1.1f * L.RowH : 0.0f;
    L.ListBottom = in.ScaleHeight - L.LegendH;

    // The strip's second tab starts at the window's edge: the first one ("NULL") is never seen.
    float tabTop = in.TabTop, tabHeight = in.TabHeight;
    // Without room left of the tools the strip stays unplaced, and the tool frame is centred on
    // the strip position handed in.
    if (L.TabW > 0) {
        const float d = in.SecondTabOffset;
        // Shifted left by d and widened by d, so the right edge stays at TabW.
        L.tabMenu = QRectF(-d, in.ScaleTop, d + L.TabW, L.BandH);
        tabTop = in.ScaleTop;
        tabHeight = L.BandH;
    }

    float gridHeight = in.GridHeight;
    if (L.ListBottom > L.InfoBottom && L.RightEdge > L.LabelW) {
        const float top = in.ScaleTop + L.InfoBottom;
        const float height = L.ListBottom - L.InfoBottom;
        L.vnwMain = QRectF(L.LabelW, top, L.RightEdge - L.LabelW, height);
        L.vnlMain = QRectF(in.ScaleLeft, top, L.LabelW, height);
        gridHeight = height;
    }
    if (L.ListBottom > L.BandH) {
        L.LegendColWidth = in.ScaleWidth / 10;
        L.llbTypes = QRectF(in.ScaleLeft, L.ListBottom, in.ScaleWidth, in.ScaleHeight - L.ListBottom);
    }
    if (in.ScaleHeight > L.BandH) {
        L.dtvMain = QRectF(L.LabelW, L.BandH, L.RightEdge - L.LabelW, L.InfoBottom - L.BandH);
        L.fraInfo = QRectF(in.ScaleLeft, in.ScaleTop + L.BandH, L.LabelW, L.InfoBottom - L.BandH);
    }
    L.fraTools = QRectF(L.TabW, tabTop + (tabHeight - in.ToolsHeight) / 2, in.ToolsWidth, in.ToolsHeight);
    if (L.ListBottom > L.BandH)
        L.scrMain = QRectF(L.RightEdge, L.BandH, in.ScrollWidth, L.ListBottom - L.BandH);
    L.ScrollMin = 1;
    // The top row of the last full page: 40 rows with 12 visible give 29, and a grid that fits
    // gives 1, equal to ScrollMin.
    L.ScrollMax = static_cast<int32_t>(std::max(0, in.GridRows - VisibleRows(gridHeight, L.RowH))) + 1;
    L.ScrollValue = in.TopRow;
    return L;
}

QString GroupCaption(const QString& Text, float LabelWidth, float MarginWidth, float TextWidth)
{
    if (LabelWidth - MarginWidth > TextWidth)
        return QStringLiteral("\n") + Text;
    return Text;
}

int32_t BlockTextColor(int32_t FillColor)
{
    // Through uint32_t a colour with its top bit set stays positive, so the remainders below
    // cannot turn negative.
    const int64_t c = static_cast<uint32_t>(FillColor);
    const int64_t r = c % 256, g = (c / 256) % 256, b = (c / 65536) % 256;
    // Pure green weighs 5 * 255 = 1275 and gets black text; pure red weighs 510 and gets white.
    return 2 * r + 5 * g + 3 * b >= 1101 ? 0 : 0xFFFFFF;
}

} // namespace PelmoraShell
