/*
 * Turns recorded drawing calls into QPainter calls. PaintOp scales an op's twips to device units,
 * adds the origin and draws by kind, saving and restoring the painter so that no pen, brush or
 * font carries over to the next op. Replay works out scale and origin from the target rectangle
 * and plays the ops in their recorded order, so later ones paint over earlier ones.
 */
#include "printer/pagerecord.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace printer {

namespace {

// The colour of an OLE colour's low three bytes (a system colour's high bit is not resolved).
QColor colorOf(uint32_t ole) { return QColor(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF); }

Qt::PenStyle penStyleOf(int16_t drawStyle)
{
    switch (drawStyle) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// Style 1 and unknown numbers give no brush, so only the outline is drawn.
Qt::BrushStyle brushStyleOf(int16_t fillStyle)
{
    switch (fillStyle) {
    case 0: return Qt::SolidPattern;
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::BDiagPattern;
    case 5: return Qt::FDiagPattern;
    case 6: return Qt::CrossPattern;
    case 7: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

QPen penOf(const DrawOp& op, double devicePerTwip)
{
    QPen pen(colorOf(op.ForeColor));
    pen.setStyle(penStyleOf(op.DrawStyle));
    // The pen scales with the page: 15 twips at 1/15 unit per twip is 1 unit wide. Qt draws width
    // 0 as a one-pixel line.
    pen.setWidthF(std::max(op.PenTwips * devicePerTwip, 0.0));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

} // namespace

void PaintOp(QPainter& painter, const DrawOp& op, double k, const QPointF& origin)
{
    const auto map = [&](const QPointF& p) { return QPointF(origin.x() + p.x() * k, origin.y() + p.y() * k); };
    painter.save();
    switch (op.kind) {
    case DrawOp::Kind::Text: {
        QFont font(op.Font.Name);
        // Points of the page, shown at this painter's scale on its device's resolution.
        const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
        // Size 10 at k = 0.1 is 10 * 20 * 0.1 = 20 pixels, which on a 96 dpi device is 15 points.
        // The lower bound keeps the size positive, as Qt refuses others.
        font.setPointSizeF(std::max(op.Font.Size * 20.0 * k * 72.0 / dpi, 0.01));
        font.setBold(op.Font.Bold);
        font.setItalic(op.Font.Italic);
        font.setUnderline(op.Font.Underline);
        font.setStrikeOut(op.Font.Strikethrough);
        painter.setFont(font);
        // The huge box only anchors the text at its top-left corner, so nothing wraps at a right
        // edge.
        const QRectF box(map(op.P0), QSizeF(1e6, 1e6));
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
        if (op.OpaqueBackground)
            painter.fillRect(painter.boundingRect(box, flags, op.Text), Qt::white);
        painter.setPen(colorOf(op.ForeColor));
        painter.drawText(box, flags, op.Text);
        break;
    }
    case DrawOp::Kind::Line:
        painter.setPen(penOf(op, k));
        painter.drawLine(map(op.P0), map(op.P1));
        break;
    case DrawOp::Kind::Box: {
        const QRectF r = QRectF(map(op.P0), map(op.P1)).normalized();
        // A solid box gets no outline, and its FillStyle is not used.
        if (op.Fill) {
            painter.fillRect(r, colorOf(op.FillColor));
        } else {
            painter.setPen(penOf(op, k));
            painter.setBrush(QBrush(colorOf(op.FillColor), brushStyleOf(op.FillStyle)));
            painter.drawRect(r);
        }
        break;
    }
    case DrawOp::Kind::Ellipse: {
        const QRectF r = QRectF(map(op.P0), map(op.P1)).normalized();
        painter.setPen(penOf(op, k));
        if (op.IsArc) {
            // An arc that passes angle 0 has its end below its begin: from 270 to 90 degrees the
            // span is -180, plus 360 gives 180.
            double span = op.ArcEnd - op.ArcBegin;
            if (span < 0)
                span += 2 * std::numbers::pi;
            // Qt measures arcs in sixteenths of a degree, so 90 degrees is 1440.
            const auto sixteenths = [](double rad) { return static_cast<int>(std::lround(rad * 180.0 / std::numbers::pi * 16.0)); };
            painter.drawArc(r, sixteenths(op.ArcBegin), sixteenths(span));
        } else {
            painter.setBrush(QBrush(colorOf(op.FillColor), brushStyleOf(op.FillStyle)));
            painter.drawEllipse(r);
        }
        break;
    }
    case DrawOp::Kind::Picture: {
        const QImage img = QImage::fromData(op.PictureData);
        painter.drawImage(QRectF(map(op.P0), map(op.P1)).normalized(), img);
        break;
    }
    }
    painter.restore();
}

void RecordedPage::Replay(QPainter& painter, const QRectF& pageRect) const
{
    if (PageTwips.width() <= 0 || PageTwips.height() <= 0)
        return;
    // The width alone sets the scale for both axes. A page 12240 twips wide on a rectangle of 612
    // gives k = 0.05, and a printable origin at 240 twips lands 12 units in.
    const double k = pageRect.width() / PageTwips.width();
    const QPointF origin(pageRect.left() + PrintableOrigin.x() * k, pageRect.top() + PrintableOrigin.y() * k);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const DrawOp& op : Ops)
        PaintOp(painter, op, k, origin);
    painter.restore();
}

} // namespace printer
