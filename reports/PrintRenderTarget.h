#pragma once
// PrintRenderTarget: the report library's drawing surface on paper. It puts the drawing contract
// and the printer contract over the platform's printer in use, so that a report draws its pages
// with the calls the block-view controls use on screen. The report sees a page window, a
// rectangle of the printable area in page twips, and lays any user scale over it; every drawing
// call is mapped into that window and cut at its edges. The target holds no printer: it works on
// the printer in use, which Host chooses and configures; pen, fill and font live on that printer.
// Private to the library: the reports create it, nothing registers it.
#include "interfaces/IPrinterDevice.h"
#include "interfaces/IRenderTarget.h"

#include <QPoint>
#include <cstdint>
#include <memory>

namespace printer {
class Printer;
}

namespace PelmoraRpt {

class PrintRenderTarget : public TravinLib::IRenderTarget, public TravinLib::IPrinterDevice {
public:
    // With at least one printer the first one of the list becomes the host; without, the page
    // window stays empty and drawing raises 11.
    PrintRenderTarget();
    // A target that always draws on the given printer (a recorder standing for the printer in
    // use, say) instead of the printer in use; Host set still chooses the printer in use.
    explicit PrintRenderTarget(std::shared_ptr<printer::Printer> fixed);

    // The printer in use (nullptr when there is none).
    com::ObjectPtr Host() const;
    // Chooses the printer with NewHost's device name (kept when none has it), copies NewHost's
    // settings onto it (copies and font always, the others when not 0; each failure skipped) and
    // resets the page window to its printable area. Not a printer: 13 before anything changes.
    void Host(const com::ObjectPtr& NewHost);

    // The page window and the mapping from user units into it.
    int32_t WindowLeft() const { return m_windowLeft; }
    int32_t WindowWidth() const { return m_windowWidth; }
    int32_t WindowTop() const { return m_windowTop; }
    int32_t WindowHeight() const { return m_windowHeight; }
    float MapX(float X) const;
    float MapY(float Y) const;
    // -1, 0 or +1 across and down for a whole-unit page point; the edges are inside.
    QPoint OutCode(int32_t x, int32_t y) const;

    // IPrinterDevice
    void BeginDoc() override;
    void EndDoc() override;
    void KillDoc() override;
    void NewPage() override;
    int32_t Page() override;
    float Width() override;
    float Height() override;
    void Window(float X0, float Y0, float X1, float Y1) override;

    // IRenderTarget
    void Init() override;
    void Done() override;
    TravinLib::IRenderTarget* Scales(float NewScaleLeft, float NewScaleTop, float NewScaleWidth,
                                     float NewScaleHeight) override;
    void ScaleLeft(float v) override { m_scaleLeft = v; }
    float ScaleLeft() override { return m_scaleLeft; }
    void ScaleWidth(float v) override { m_scaleWidth = v; }
    float ScaleWidth() override { return m_scaleWidth; }
    void ScaleTop(float v) override { m_scaleTop = v; }
    float ScaleTop() override { return m_scaleTop; }
    void ScaleHeight(float v) override { m_scaleHeight = v; }
    float ScaleHeight() override { return m_scaleHeight; }
    void Font(const TravinLib::FontObjectPtr& v) override;
    TravinLib::FontObjectPtr Font() override;
    void ForeColor(TravinLib::OleColor v) override;
    TravinLib::OleColor ForeColor() override;
    void BackColor(TravinLib::OleColor) override {}
    TravinLib::OleColor BackColor() override { return 0; }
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
    printer::Printer& printer() const;
    int32_t windowRight() const;
    int32_t windowBottom() const;
    double windowToTwipsX() const;
    double windowToTwipsY() const;

    std::shared_ptr<printer::Printer> m_fixed;
    int32_t m_windowLeft = 0;
    int32_t m_windowWidth = 0;
    int32_t m_windowTop = 0;
    int32_t m_windowHeight = 0;
    float m_scaleLeft = 0;
    float m_scaleWidth = 0;
    float m_scaleTop = 0;
    float m_scaleHeight = 0;
};

} // namespace PelmoraRpt
