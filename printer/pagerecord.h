#pragma once
// Recorded pages: a printed page kept as the list of its drawing calls, in page twips measured from
// the printable area's top-left corner, with the pen, fill and font each call was made with. One
// painting routine plays a call onto any QPainter; the printer uses it for its own device as the
// calls come, and a recorded page replays its calls onto a picture of the page or a preview.
// Colours are OLE colours (red in the low byte); system colours are not resolved here.
#include "interfaces/IResources.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <vector>

class QPainter;

namespace printer {

// The font a call was made with; Size in points.
struct RecordedFont {
    QString Name;
    double Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    bool operator==(const RecordedFont&) const = default;
};

struct DrawOp {
    enum class Kind { Text, Line, Box, Ellipse, Picture };
    Kind kind = Kind::Line;
    // Text: the top-left corner in P0. Line: from P0 to P1. Box, Ellipse, Picture: the rectangle
    // from P0 to P1 (an ellipse's bounding box).
    QPointF P0;
    QPointF P1;
    QString Text;
    RecordedFont Font;
    bool OpaqueBackground = false; // text on a background box in the page's white
    uint32_t ForeColor = 0;
    uint32_t FillColor = 0;
    int16_t FillStyle = 1;          // TravinLib::EFillStyle
    int16_t DrawStyle = 0;          // TravinLib::EDrawStyle
    double PenTwips = 15;           // the pen's width in page twips
    bool Fill = false;              // Box: solid in FillColor
    // Ellipse: an arc from ArcBegin to ArcEnd radians when IsArc, else the whole ellipse.
    bool IsArc = false;
    double ArcBegin = 0;
    double ArcEnd = 0;
    QByteArray PictureData;         // Picture: encoded image bytes
    bool operator==(const DrawOp&) const = default;
};

struct RecordedPage {
    QSizeF PageTwips;           // the physical page
    QPointF PrintableOrigin;    // the printable area's top-left corner on the page, twips
    std::vector<DrawOp> Ops;
    bool operator==(const RecordedPage&) const = default;

    // Paints the page's calls with the physical page mapped onto pageRect of the painter (any
    // device, any size); the page's white and the unprintable margins are the caller's.
    void Replay(QPainter& painter, const QRectF& pageRect) const;
};

// Plays one call onto a painter whose device shows printable-area twips through toDevice (a
// scale and an offset, no rotation).
void PaintOp(QPainter& painter, const DrawOp& op, double devicePerTwip, const QPointF& deviceOrigin);

} // namespace printer
