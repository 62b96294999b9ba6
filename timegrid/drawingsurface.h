#pragma once
// DrawingSurface: the drawing surface of one block-view control, over QPainter. Drawing goes
// into a persistent image that the control's window shows and repaints from, so a finished pass
// survives repaints. The surface has a user window (left, top, width, height in 32-bit floats),
// the drawing state of a VB form (colours, fill and draw style, draw mode, pen width in pixels,
// font, current text position) and the conversions between the scale modes.
//
// Until a scale value is set the surface measures in twips and its window follows its size;
// once one is set it is in user units and the window stays as set across resizes.
// It does not know the offsets and box rules of the three controls: SurfaceTarget adds those.
#include "interfaces/FontObject.h"
#include "interfaces/IRenderTarget.h"
#include "timegrid/screenmetrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QPainter;

namespace VarnettaLib {

using TravinLib::OleColor;

class DrawingSurface;

// A copy of a surface's colours and styles (BackColor, ForeColor, FillColor, FillStyle,
// DrawStyle, DrawMode). The grid keeps one and writes it back onto its surface around each phase
// of a render pass, so that what a phase changes through the drawing contract does not last.
struct SavedDrawingState {
    OleColor BackColor = 0;
    OleColor ForeColor = 0;
    OleColor FillColor = 0;
    int16_t FillStyle = 0;
    int16_t DrawStyle = 0;
    int16_t DrawMode = 0;

    static SavedDrawingState of(const DrawingSurface& surface);
    void restoreTo(DrawingSurface& surface) const;
};

// The brush pattern of a FillStyle (none for fsTransparent and unknown styles).
Qt::BrushStyle brushFor(int32_t fillStyle);

class DrawingSurface {
public:
    explicit DrawingSurface(ScreenMetrics metrics = ScreenMetrics::current());
    ~DrawingSurface();
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    // Pixel size of the client area; the image keeps what it shows, new parts take BackColor.
    void Resize(QSize pixels);
    QSize PixelSize() const { return m_image.size(); }
    // The persistent image the window shows, with everything drawn so far.
    const QImage& Image() const;
    const ScreenMetrics& Metrics() const { return m_metrics; }

    // Drawing pass: Init switches drawing into the persistent image on and clears it with BackColor;
    // Done switches it off again. The image stays as drawn.
    bool AutoRedraw() const { return m_autoRedraw; }
    void AutoRedraw(bool v);
    // Clears the image with BackColor and puts the text position at the top left.
    void Cls();

    // The user window.
    void Scale(float left, float top, float width, float height);
    float ScaleLeft() const { return m_left; }
    void ScaleLeft(float v);
    float ScaleTop() const { return m_top; }
    void ScaleTop(float v);
    float ScaleWidth() const { return m_width; }
    void ScaleWidth(float v);
    float ScaleHeight() const { return m_height; }
    void ScaleHeight(float v);
    int16_t ScaleMode() const { return m_scaleMode; }
    void ScaleMode(int16_t v);
    // A horizontal or vertical length converted between two scale modes (0 = this window).
    float ScaleX(float size, int32_t fromScale, int32_t toScale) const;
    float ScaleY(float size, int32_t fromScale, int32_t toScale) const;

    // Drawing state. Colours raise 380 for a value that is not a colour; DrawMode takes 1 to 16,
    // DrawStyle 0 to 6, FillStyle 0 to 7, DrawWidth at least 1 (else 380).
    OleColor ForeColor() const { return m_foreColor; }
    void ForeColor(OleColor v);
    OleColor BackColor() const { return m_backColor; }
    void BackColor(OleColor v);
    OleColor FillColor() const { return m_fillColor; }
    void FillColor(OleColor v);
    int16_t FillStyle() const { return m_fillStyle; }
    void FillStyle(int16_t v);
    int16_t DrawStyle() const { return m_drawStyle; }
    void DrawStyle(int16_t v);
    int16_t DrawMode() const { return m_drawMode; }
    void DrawMode(int16_t v);
    // Pen width in pixels.
    int16_t DrawWidth() const { return m_drawWidth; }
    void DrawWidth(int16_t v);
    // The surface font; read at every text call. Setting nullptr raises 91.
    const TravinLib::FontObjectPtr& Font() const { return m_font; }
    void Font(const TravinLib::FontObjectPtr& v);
    float CurrentX() const { return m_currentX; }
    void CurrentX(float v) { m_currentX = v; }
    float CurrentY() const { return m_currentY; }
    void CurrentY(float v) { m_currentY = v; }

    // Drawing primitives, all in user units of the window, none clipped beyond the image's edge.
    // A straight line in ForeColor with the pen (DrawStyle, DrawMode, DrawWidth).
    void DrawLine(float x0, float y0, float x1, float y1);
    // The rectangle painted solid in a colour, both edges included.
    void FillBox(float x0, float y0, float x1, float y1, OleColor color);
    // The rectangle's outline with the pen and its inside by FillStyle in FillColor.
    void DrawBox(float x0, float y0, float x1, float y1);
    // An ellipse (whole: outline with the pen, inside by FillStyle) or an arc (outline only).
    // Radius is in x units; Aspect is vertical over horizontal radius, applied as VB does.
    void DrawEllipse(float x, float y, float radius, float aspect);
    void DrawArc(float x, float y, float radius, float aspect, float arcBegin, float arcEnd);
    // The whole picture stretched into the rectangle (left, top, width, height).
    void DrawPicture(float left, float top, float width, float height, const TravinLib::PicturePtr& pict);
    // Writes the text with its top-left corner at the current position, in the font and ForeColor.
    void Print(const QString& text);
    // Extent of a text in the surface font, in user units.
    float TextWidth(const QString& text) const;
    float TextHeight(const QString& text) const;

    // Device pixel of a user coordinate (not rounded).
    double DeviceX(float x) const;
    double DeviceY(float y) const;

private:
    // The device pixels a box from (x0, y0) to (x1, y1) covers, corners in either order, both
    // edges included.
    QRect deviceBox(float x0, float y0, float x1, float y1) const;
    // The painter the primitives share: opened on the image by the first primitive, it stays open
    // (a pass draws thousands of boxes and texts) until the image is read, resized or cleared, or
    // the pass ends. Each primitive sets only the state that differs from the previous one.
    QPainter& painter();
    void endPainter() const;
    // Draws the box with corners (x0, y0) and (x1, y1) in device pixels (with or without its
    // outline) when it is the plain kind that can be written directly; false when the painter has
    // to draw it.
    bool solidBox(int x0, int y0, int x1, int y1, bool pen);
    // The same for a line from (x0, y0) to (x1, y1) in device pixels.
    bool solidLine(int x0, int y0, int x1, int y1);
    // The image's RGB32 pixels, for writing while the painter is open.
    struct Pixels {
        uchar* bits;
        qsizetype stride;
        int width, height;
        // Sets the pixels from (x0, y0) to (x1, y1), both included, that lie in the image.
        void fill(int x0, int y0, int x1, int y1, QRgb c) const;
    };
    Pixels pixels();
    void usePen(QPainter& p, bool withPen);
    void useTextPen(QPainter& p);
    void useBrush(QPainter& p, bool withBrush);
    void useComposition(QPainter& p);
    void applyWindowForMode();
    // Twips per user unit, worked out once per window and size: every coordinate of a pass is
    // converted with them.
    double twipsPerUnitX() const { return m_twipsPerUnitX ? *m_twipsPerUnitX : computeTwipsPerUnitX(); }
    double twipsPerUnitY() const { return m_twipsPerUnitY ? *m_twipsPerUnitY : computeTwipsPerUnitY(); }
    double computeTwipsPerUnitX() const;
    double computeTwipsPerUnitY() const;
    double deviceX(float x) const { return (static_cast<double>(x) - m_left) * twipsPerUnitX() / m_metrics.TwipsPerPixelX; }
    double deviceY(float y) const { return (static_cast<double>(y) - m_top) * twipsPerUnitY() / m_metrics.TwipsPerPixelY; }
    // Forgets the conversion factors after a change of the window, its mode or the image's size.
    void windowChanged();
    double unitTwips(int32_t mode, bool horizontal) const;
    QImage makeImage(QSize size) const;
    // The toolkit font of the surface font and its metrics, built again only when an attribute
    // of the font object has changed: a pass measures captions thousands of times.
    const QFont& currentQFont() const;
    const QFontMetricsF& currentMetrics() const;

    ScreenMetrics m_metrics;
    QImage m_image;
    QImage m_metricsDevice; // 1x1, same resolution as the image: font metrics without a size
    bool m_autoRedraw = false;
    int16_t m_scaleMode = TravinLib::smTwips;
    float m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    OleColor m_foreColor = 0x80000012u;
    OleColor m_backColor = 0x8000000Fu;
    OleColor m_fillColor = 0;
    int16_t m_fillStyle = TravinLib::fsTransparent;
    int16_t m_drawStyle = TravinLib::dsSolid;
    int16_t m_drawMode = TravinLib::kDrawModeCopyPen;
    int16_t m_drawWidth = 1;
    TravinLib::FontObjectPtr m_font;
    float m_currentX = 0, m_currentY = 0;
    mutable std::optional<double> m_twipsPerUnitX, m_twipsPerUnitY;
    struct FontKey {
        QString name;
        double size = -1;
        bool bold = false, italic = false, underline = false, strikethrough = false;
        // Also takes over the object's copy of an equal name, so the next check is quick.
        bool sameAs(const TravinLib::FontObject& f);
    };
    mutable FontKey m_fontKey;
    mutable QFont m_qfont;
    mutable std::optional<QFontMetricsF> m_fontMetrics;
    // Advances of texts measured in the current font (captions repeat, and a caption that does
    // not fit is measured once per character it loses). Emptied when the font changes.
    mutable QHash<QString, qreal> m_advances;
    // The same for texts of one Latin-1 character (-1: not measured yet).
    mutable std::array<qreal, 256> m_characterAdvances{};
    // Height and ascent of the current font in pixels.
    mutable qreal m_fontHeight = 0, m_fontAscent = 0;
    // Bumped whenever m_qfont is built again, so the open painter knows its font is stale.
    mutable uint32_t m_fontGeneration = 0;

    // What the open painter was last given (kind -1: nothing yet).
    struct PenState {
        int kind = -1; // 0 none, 1 outline pen, 2 text pen
        OleColor color = 0;
        int16_t width = 0;
        int16_t style = 0;
        bool operator==(const PenState&) const = default;
    };
    struct BrushState {
        int kind = -1; // 0 none, 1 brush
        OleColor color = 0;
        int16_t style = 0;
        bool operator==(const BrushState&) const = default;
    };
    PenState m_painterPen;
    BrushState m_painterBrush;
    int16_t m_painterMode = -1;
    uint32_t m_painterFont = 0;
    bool m_painterHasFont = false;
    // Declared after the image, so it ends before the image goes.
    mutable std::unique_ptr<QPainter> m_painter;
};

} // namespace VarnettaLib
