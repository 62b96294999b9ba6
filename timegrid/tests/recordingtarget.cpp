/*
 * Acts as a render target that draws nothing: it keeps the drawing state it is given and appends
 * an entry to a log for each call made through the target interface, reads and measurements
 * included. An entry carries the arguments along with the colours, styles and line weight in force
 * at that moment, so a test can ask afterwards how a box or line would have looked. The queries
 * drawing, named and sequence only read that log, in call order. Text is measured by simple
 * arithmetic, without a font, which keeps results the same on any machine.
 */
#include "timegrid/tests/recordingtarget.h"

#include "platform/com/comerror.h"

namespace VarnettaLib::testing {

// Starts with a font object in place, so reading Font before anyone has set one does not return
// null.
RecordingTarget::RecordingTarget() : m_font(std::make_shared<TravinLib::FontObject>()) {}

// Copies the pen, fill and text state into the entry, so later changes do not alter what was
// logged. Scale, font, back colour and draw mode are not part of the copy; a test that needs them
// has to look at the setter entries.
void RecordingTarget::record(const QString& name, std::vector<double> num, const QString& text, bool flag)
{
    calls.push_back(RecordedCall{name, std::move(num), text, flag, m_foreColor, m_fillColor, m_fillStyle,
                                 m_drawStyle, m_lineWeight});
}

// Leaves out state changes, reads and measurements, so two passes compare equal if they draw the
// same things, however often they query the target.
std::vector<RecordedCall> RecordingTarget::drawing() const
{
    static const QStringList kinds = {"Text", "Line", "Box", "Ellipse", "Picture"};
    std::vector<RecordedCall> out;
    for (const auto& c : calls)
        if (kinds.contains(c.name))
            out.push_back(c);
    return out;
}

// The name must match exactly. Setters are logged with a trailing "=", so "LineWeight=" finds the
// writes and "LineWeight" the reads.
std::vector<RecordedCall> RecordingTarget::named(const QString& name) const
{
    std::vector<RecordedCall> out;
    for (const auto& c : calls)
        if (c.name == name)
            out.push_back(c);
    return out;
}

// Gives the bare order of calls as one string, for example "ForeColor= Text ForeColor=" for a text
// drawn between two colour changes.
QString RecordingTarget::sequence() const
{
    QStringList names;
    for (const auto& c : calls)
        names << c.name;
    return names.join(QLatin1Char(' '));
}

void RecordingTarget::Init() { record("Init"); }
void RecordingTarget::Done() { record("Done"); }

TravinLib::IRenderTarget* RecordingTarget::Scales(float L, float T, float W, float H)
{
    record("Scales", {L, T, W, H});
    m_left = L;
    m_top = T;
    m_width = W;
    m_height = H;
    // Unlike the drawing calls this returns null, so a caller cannot chain on the result.
    return nullptr;
}

void RecordingTarget::ScaleLeft(float v) { record("ScaleLeft=", {v}); m_left = v; }
float RecordingTarget::ScaleLeft() { record("ScaleLeft"); return m_left; }
void RecordingTarget::ScaleWidth(float v) { record("ScaleWidth=", {v}); m_width = v; }
float RecordingTarget::ScaleWidth() { record("ScaleWidth"); return m_width; }
void RecordingTarget::ScaleTop(float v) { record("ScaleTop=", {v}); m_top = v; }
float RecordingTarget::ScaleTop() { record("ScaleTop"); return m_top; }
void RecordingTarget::ScaleHeight(float v) { record("ScaleHeight=", {v}); m_height = v; }
float RecordingTarget::ScaleHeight() { record("ScaleHeight"); return m_height; }
void RecordingTarget::Font(const TravinLib::FontObjectPtr& v) { record("Font="); m_font = v; }
TravinLib::FontObjectPtr RecordingTarget::Font() { record("Font"); return m_font; }
// The value is stored before the call is logged, so the entry of a colour, style or weight setter
// already shows the new state.
void RecordingTarget::ForeColor(TravinLib::OleColor v) { m_foreColor = v; record("ForeColor=", {double(v)}); }
TravinLib::OleColor RecordingTarget::ForeColor() { record("ForeColor"); return m_foreColor; }
void RecordingTarget::BackColor(TravinLib::OleColor v) { m_backColor = v; record("BackColor=", {double(v)}); }
TravinLib::OleColor RecordingTarget::BackColor() { record("BackColor"); return m_backColor; }
void RecordingTarget::DrawMode(int32_t v) { m_drawMode = v; record("DrawMode=", {double(v)}); }
int32_t RecordingTarget::DrawMode() { record("DrawMode"); return m_drawMode; }
void RecordingTarget::DrawStyle(int32_t v) { m_drawStyle = v; record("DrawStyle=", {double(v)}); }
int32_t RecordingTarget::DrawStyle() { record("DrawStyle"); return m_drawStyle; }
void RecordingTarget::LineWeight(int16_t v) { m_lineWeight = v; record("LineWeight=", {double(v)}); }
int16_t RecordingTarget::LineWeight() { record("LineWeight"); return m_lineWeight; }
TravinLib::OleColor RecordingTarget::FillColor() { record("FillColor"); return m_fillColor; }
void RecordingTarget::FillColor(TravinLib::OleColor v) { m_fillColor = v; record("FillColor=", {double(v)}); }
int32_t RecordingTarget::FillStyle() { record("FillStyle"); return m_fillStyle; }
void RecordingTarget::FillStyle(int32_t v) { m_fillStyle = v; record("FillStyle=", {double(v)}); }

TravinLib::IRenderTarget* RecordingTarget::Text(float X, float Y, const QString& Str)
{
    record("Text", {X, Y}, Str);
    return this;
}

float RecordingTarget::TextWidth(const QString& Str)
{
    record("TextWidth", {}, Str);
    // Depends on the length alone, so with 0.1 a character a text of five measures 0.5, whatever
    // the letters or the font.
    return static_cast<float>(CharWidth * Str.size());
}

float RecordingTarget::TextHeight(const QString& Str)
{
    record("TextHeight", {}, Str);
    return LineHeight;
}

// Gives the size of one unit of a scale mode in twips, 1440 to the inch. Only the target's own
// units (0) and characters (4) differ between the two directions. A mode outside 0 to 7 raises an
// invalid call.
double RecordingTarget::unit(int32_t mode, bool horizontal) const
{
    const double ppu = horizontal ? PixelsPerUnitX : PixelsPerUnitY;
    switch (mode) {
    case 0: return ppu * TwipsPerPixel;
    case 1: return 1;
    case 2: return 20;
    case 3: return TwipsPerPixel;
    case 4: return horizontal ? 120 : 240;
    case 5: return 1440;
    case 6: return 1440 / 25.4;
    case 7: return 1440 / 2.54;
    default: com::raiseVb(com::vbeInvalidCall);
    }
}

float RecordingTarget::ScaleX(float Size, int32_t FromScale, int32_t ToScale)
{
    record("ScaleX", {Size, double(FromScale), double(ToScale)});
    // Goes through twips: one inch (5) to millimetres (6) is 1440 / (1440 / 25.4) = 25.4. The call
    // is logged before the conversion, so one with a bad mode is in the log too.
    return static_cast<float>(Size * unit(FromScale, true) / unit(ToScale, true));
}

float RecordingTarget::ScaleY(float Size, int32_t FromScale, int32_t ToScale)
{
    record("ScaleY", {Size, double(FromScale), double(ToScale)});
    // Uses the vertical units: one character (4) comes to 240 twips (1) here, against 120 in
    // ScaleX.
    return static_cast<float>(Size * unit(FromScale, false) / unit(ToScale, false));
}

TravinLib::IRenderTarget* RecordingTarget::Line(float X0, float Y0, float X1, float Y1)
{
    record("Line", {X0, Y0, X1, Y1});
    return this;
}

TravinLib::IRenderTarget* RecordingTarget::Box(float X0, float Y0, float X1, float Y1, bool Fill)
{
    // The corners are kept in the order given, without sorting, and Fill ends up in the entry's
    // flag.
    record("Box", {X0, Y0, X1, Y1}, QString(), Fill);
    return this;
}

TravinLib::IRenderTarget* RecordingTarget::Ellipse(float X, float Y, float Radius, float Aspect, float ArcBegin,
                                                   float ArcEnd)
{
    record("Ellipse", {X, Y, Radius, Aspect, ArcBegin, ArcEnd});
    return this;
}

TravinLib::IRenderTarget* RecordingTarget::Picture(float X0, float Y0, float X1, float Y1,
                                                   const TravinLib::PicturePtr&)
{
    // Only the corners are logged; which picture was passed cannot be told from the entry.
    record("Picture", {X0, Y0, X1, Y1});
    return this;
}

} // namespace VarnettaLib::testing
