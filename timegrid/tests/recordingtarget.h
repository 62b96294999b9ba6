#pragma once
// RecordingTarget: an IRenderTarget for tests. It logs every call with its arguments, keeps the
// drawing state a real target keeps, and measures text without fonts: a text is
// CharWidth x its length wide and LineHeight high, in user units. ScaleX and ScaleY use
// PixelsPerUnitX/Y for the pixel mode and the usual twips factors otherwise.
#include "interfaces/IRenderTarget.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace VarnettaLib::testing {

struct RecordedCall {
    QString name;            // member name, for instance "Box"
    std::vector<double> num; // numeric arguments in order
    QString text;            // Text's string
    bool flag = false;       // Box's Fill
    // Drawing state at the time of the call.
    TravinLib::OleColor foreColor = 0;
    TravinLib::OleColor fillColor = 0;
    int32_t fillStyle = 0;
    int32_t drawStyle = 0;
    int16_t lineWeight = 0;
};

class RecordingTarget : public TravinLib::IRenderTarget {
public:
    RecordingTarget();

    std::vector<RecordedCall> calls;
    float CharWidth = 0.1f;
    float LineHeight = 0.25f;
    double PixelsPerUnitX = 100; // device pixels per user x unit
    double PixelsPerUnitY = 20;
    double TwipsPerPixel = 15;

    // Only the drawing calls (Text, Line, Box, Ellipse, Picture), or those of one name.
    std::vector<RecordedCall> drawing() const;
    std::vector<RecordedCall> named(const QString& name) const;
    // "Init Scales Box Line ..." of every call, getters included.
    QString sequence() const;
    void clear() { calls.clear(); }

    void Init() override;
    void Done() override;
    TravinLib::IRenderTarget* Scales(float L, float T, float W, float H) override;
    void ScaleLeft(float v) override;
    float ScaleLeft() override;
    void ScaleWidth(float v) override;
    float ScaleWidth() override;
    void ScaleTop(float v) override;
    float ScaleTop() override;
    void ScaleHeight(float v) override;
    float ScaleHeight() override;
    void Font(const TravinLib::FontObjectPtr& v) override;
    TravinLib::FontObjectPtr Font() override;
    void ForeColor(TravinLib::OleColor v) override;
    TravinLib::OleColor ForeColor() override;
    void BackColor(TravinLib::OleColor v) override;
    TravinLib::OleColor BackColor() override;
    void DrawMode(int32_t v) override;
    int32_t DrawMode() override;
    void DrawStyle(int32_t v) override;
    int32_t DrawStyle() override;
    void LineWeight(int16_t v) override;
    int16_t LineWeight() override;
    TravinLib::OleColor FillColor() override;
    void FillColor(TravinLib::OleColor v) override;
    int32_t FillStyle() override;
    void FillStyle(int32_t v) override;
    TravinLib::IRenderTarget* Text(float X, float Y, const QString& Str) override;
    float TextWidth(const QString& Str) override;
    float TextHeight(const QString& Str) override;
    float ScaleX(float Size, int32_t FromScale, int32_t ToScale) override;
    float ScaleY(float Size, int32_t FromScale, int32_t ToScale) override;
    TravinLib::IRenderTarget* Line(float X0, float Y0, float X1, float Y1) override;
    TravinLib::IRenderTarget* Box(float X0, float Y0, float X1, float Y1, bool Fill) override;
    TravinLib::IRenderTarget* Ellipse(float X, float Y, float Radius, float Aspect, float ArcBegin,
                                      float ArcEnd) override;
    TravinLib::IRenderTarget* Picture(float X0, float Y0, float X1, float Y1,
                                      const TravinLib::PicturePtr& Pict) override;

private:
    void record(const QString& name, std::vector<double> num = {}, const QString& text = QString(), bool flag = false);
    double unit(int32_t mode, bool horizontal) const;

    float m_left = 0, m_top = 0, m_width = 1, m_height = 1;
    TravinLib::FontObjectPtr m_font;
    TravinLib::OleColor m_foreColor = 0, m_backColor = 0xFFFFFFu, m_fillColor = 0;
    int32_t m_drawMode = 13, m_drawStyle = 0, m_fillStyle = 1;
    int16_t m_lineWeight = 1;
};

} // namespace VarnettaLib::testing
