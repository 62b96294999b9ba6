#pragma once
// frmPreview: the print preview. A modal top-level window, one at a time, that shows a report the
// way the printer in use would receive it. The window is a printer target on recorded pages of
// that printer (same page, printable area and text metrics), so the report's print pass runs on
// it unchanged; the window then shows the kept pages one at a time, the printable page fitted
// white at 90 % into a grey client area and centred, with "N / M" in the border below it.
// PageDown, PageUp, Home, End and the mouse wheel move between pages. The report runs once when
// the preview opens; a resize fits the kept pages again without running it again.
#include "interfaces/IAppCommand.h"
#include "reports/PrintRenderTarget.h"

#include <QDialog>
#include <QRectF>
#include <memory>

namespace printer {
class Printer;
}

namespace PelmoraRpt {

class frmPreview : public QDialog, public PrintRenderTarget, public std::enable_shared_from_this<frmPreview> {
public:
    // The loaded preview, or a new one on the printer in use.
    static std::shared_ptr<frmPreview> Load();
    ~frmPreview() override;

    // Makes the window the report's "Target", runs the report, shows the window modally until the
    // user closes it, and then empties the report's "Target" when it still holds the window. A
    // failure of the run passes to the caller and the window is not shown.
    void Execute(const TravinLib::IAppCommandPtr& Report);

    // The pages of the last run (at least one, a blank page for an empty report), the page shown
    // (1 to PageCount()) and where the printable page lies in the client area, in pixels.
    int PageCount() const;
    int ShownPage() const { return m_page; }
    void ShowPage(int page);
    QRectF FittedPage() const;
    const std::shared_ptr<printer::Printer>& Recorder() const { return m_recorder; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    explicit frmPreview(std::shared_ptr<printer::Printer> recorder);
    friend struct PreviewMaker;

    std::shared_ptr<printer::Printer> m_recorder;
    TravinLib::IAppCommandPtr m_report;
    int m_page = 1;
};

} // namespace PelmoraRpt
