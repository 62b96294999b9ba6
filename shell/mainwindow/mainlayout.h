#pragma once
// The main window's layout as arithmetic: the text sizes of a text size index, the measures and
// rectangles of LayoutWindow, the tool frame of LayoutTools, the group label's caption and the
// block text colour. Everything is in the window's scale units (twips) and pure, so the window
// applies the result and tests check it with tables; nothing here touches a widget.
#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>

namespace PelmoraShell {

// The three fonts of a text size: the message font, the bold group label and the legend.
struct MainFonts {
    float Message = 0;
    float Group = 0;
    float Legend = 0;
};

// TextSizeIndex 1, 2, 3 give factors 1.0, 1.2, 1.4 of the base size.
MainFonts MainFontSizes(float BaseFontSize, int32_t TextSizeIndex);

// What LayoutWindow reads from the window and its controls.
struct MainLayoutInput {
    float ScaleLeft = 0, ScaleTop = 0, ScaleWidth = 0, ScaleHeight = 0;
    float TextHeight = 0;       // TextHeight("gM") in the message font
    float ScrollWidth = 0;      // scrMain's own width
    float OnePixel = 15;        // ScaleX(1) from pixels
    float ToolsWidth = 0;       // fraTools after LayoutTools
    float ToolsHeight = 0;
    float SecondTabOffset = 0;  // tabMenu.Tabs(2).Left - tabMenu.Left
    float TabTop = 0;           // tabMenu.Top and Height before the layout (kept when it is not placed)
    float TabHeight = 0;
    int32_t LegendRows = 0;     // llbTypes.Rows
    bool ShowTypeLegend = true;
    int32_t GridRows = 0;       // vnwMain.Rows
    int32_t TopRow = 1;         // vnwMain.TopRow
    float GridHeight = 0;       // vnwMain.Height before the layout (kept when it is not placed)
};

// The measures and placements; a placement left out by its room guard is empty.
struct MainLayout {
    float h = 0, RowH = 0, BandH = 0, InfoBottom = 0, LabelW = 0, RightEdge = 0, LegendH = 0,
          ListBottom = 0, TabW = 0;
    std::optional<QRectF> tabMenu;
    std::optional<QRectF> vnwMain; // also vnlMain's top and height, left ScaleLeft, width LabelW
    std::optional<QRectF> vnlMain;
    std::optional<QRectF> llbTypes;
    float LegendColWidth = 0;
    std::optional<QRectF> dtvMain;
    std::optional<QRectF> fraInfo; // lblGroup fills it from 0, 0
    QRectF fraTools;
    std::optional<QRectF> scrMain;
    int32_t ScrollMin = 1, ScrollMax = 1, ScrollValue = 1;
};

MainLayout ComputeMainLayout(const MainLayoutInput& in);

// The rows a grid of that height shows: both rounded to whole numbers, the quotient truncated.
int32_t VisibleRows(float GridHeight, float RowHeight);

// LayoutTools: the tool frame's rectangle. ToolWidth is the right edge of dtpMove when the date
// picker is shown, else of fraMove.
QRectF ToolsRect(float ScaleLeft, float ScaleWidth, float ToolWidth, float TabTop, float TabHeight,
                 float ToolsHeight, float ButtonH);

// SetGroupCaption: a line feed before a name that fits on one line with a margin of "gM".
QString GroupCaption(const QString& Text, float LabelWidth, float MarginWidth, float TextWidth);

// Block text colour on a fill colour: black when 2R + 5G + 3B reaches 1101, white otherwise.
int32_t BlockTextColor(int32_t FillColor);

} // namespace PelmoraShell
