/*
 * Records a report's print pass once and replays the kept pages, scaled, whenever the window
 * paints. Load gives out the one living window, and Execute then makes it the report's target, so
 * the drawing goes through the PrintRenderTarget base into the recorder that paintEvent reads.
 * Keys and wheel change the page through ShowPage, which keeps it in range and asks for the
 * repaint.
 */
#include "reports/frmPreview.h"

#include "forms/modal.h"
#include "forms/screenmetrics.h"
#include "forms/widgetobject.h"
#include "printer/printer.h"
#include "reports/modPelmoraReport.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>

namespace PelmoraRpt {

namespace {

// A weak pointer finds the window without keeping it alive: when the last holder lets go, the next
// Load builds a new one on the printer then in use.
std::weak_ptr<frmPreview>& loaded()
{
    static std::weak_ptr<frmPreview> instance;
    return instance;
}

// Null without a printer. The window copes: PageCount gives 1, FittedPage is empty and only the
// grey background is painted.
std::shared_ptr<printer::Printer> recorderOfPrinterInUse()
{
    const printer::PrinterPtr inUse = printer::CurrentPrinter();
    return inUse ? inUse->MakeRecorder() : nullptr;
}

} // namespace

// A friend, because the constructor is private and std::make_shared could not call it.
struct PreviewMaker {
    static std::shared_ptr<frmPreview> make()
    {
        auto* window = new frmPreview(recorderOfPrinterInUse());
        // Turns null if Qt destroys the window first, so the deleter works from the guard and
        // ignores its raw pointer.
        QPointer<QWidget> guard(window);
        return std::shared_ptr<frmPreview>(window, [guard](frmPreview*) { forms::ReleaseWidget(guard); });
    }
};

std::shared_ptr<frmPreview> frmPreview::Load()
{
    if (auto existing = loaded().lock())
        return existing;
    auto made = PreviewMaker::make();
    // The slot is weak, so the local made must hold the window until the caller has it.
    loaded() = made;
    return made;
}

frmPreview::frmPreview(std::shared_ptr<printer::Printer> recorder)
    : QDialog(nullptr), PrintRenderTarget(recorder), m_recorder(std::move(recorder))
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(EnsureLibraryResources()->GetString(26100));
    setFocusPolicy(Qt::StrongFocus);
    resize(forms::PixelsX(4605), forms::PixelsY(5775));
}

frmPreview::~frmPreview() = default;

void frmPreview::Execute(const TravinLib::IAppCommandPtr& Report)
{
    if (!Report)
        com::raiseVb(com::vbeObjectNotSet, QString::fromLatin1(kAppTitle));
    // The cast names the base through which the window is a report target, and forget compares
    // against this same pointer. It also keeps the window alive while the modal loop runs.
    const com::ObjectPtr self = std::static_pointer_cast<PrintRenderTarget>(shared_from_this());
    const auto forget = [&] {
        if (Report->Operand(QStringLiteral("Target")).objectValue() == self)
            Report->setOperand(QStringLiteral("Target"), com::Variant(com::ObjectPtr()));
        m_report.reset();
    };
    m_report = Report;
    try {
        Report->setOperand(QStringLiteral("Target"), com::Variant(self));
        Report->Execute();
    } catch (...) {
        forget();
        throw;
    }
    // Load may return a window already used, still standing on a later page of an earlier report.
    m_page = 1;
    update();
    forms::ShowModal(*this);
    forget();
}

int frmPreview::PageCount() const
{
    return m_recorder ? std::max(1, static_cast<int>(m_recorder->RecordedPages().size())) : 1;
}

void frmPreview::ShowPage(int page)
{
    // On page 3 of 3, PageDown asks for 4, gets 3 and causes no repaint.
    page = std::clamp(page, 1, PageCount());
    if (page == m_page)
        return;
    m_page = page;
    update();
}

QRectF frmPreview::FittedPage() const
{
    if (!m_recorder)
        return QRectF();
    const QRectF printable = m_recorder->PrintableTwips();
    if (printable.width() <= 0 || printable.height() <= 0)
        return QRectF();
    const double w = width(), h = height();
    // The tighter direction decides. A printable area of 10800 x 14400 twips in a 400 x 500 window
    // gives 0.9 * 500 / 14400 = 0.03125 pixels per twip: a page of 337.5 x 450 at (31.25, 25).
    const double s = 0.9 * std::min(h / printable.height(), w / printable.width());
    const QSizeF size(printable.width() * s, printable.height() * s);
    return QRectF(QPointF((w - size.width()) / 2, (h - size.height()) / 2), size);
}

void frmPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(204, 204, 204));
    const QRectF page = FittedPage();
    if (page.isEmpty())
        return;
    p.fillRect(page, Qt::white);
    p.setPen(QColor(150, 150, 150));
    p.drawRect(page.adjusted(-0.5, -0.5, 0.5, 0.5));
    const auto& pages = m_recorder->RecordedPages();
    if (m_page >= 1 && m_page <= static_cast<int>(pages.size())) {
        const printer::RecordedPage& shown = pages[static_cast<size_t>(m_page - 1)];
        // The physical page placed so that its printable area falls on the fitted rectangle.
        const double k = page.width() / m_recorder->PrintableTwips().width();
        // With k = 0.03125 and a printable origin of (240, 240) twips, the sheet starts 7.5 pixels
        // left of and above the white rectangle.
        const QRectF physical(page.topLeft() - shown.PrintableOrigin * k, shown.PageTwips * k);
        p.save();
        // The sheet is larger than the white rectangle, so drawing in the unprintable margin would
        // otherwise spill onto the grey.
        p.setClipRect(page);
        shown.Replay(p, physical);
        p.restore();
    }
    const QRectF below(0, page.bottom(), width(), height() - page.bottom());
    p.setPen(QColor(64, 64, 64));
    p.drawText(below, Qt::AlignCenter, QStringLiteral("%1 / %2").arg(m_page).arg(PageCount()));
}

void frmPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown: ShowPage(m_page + 1); break;
    case Qt::Key_PageUp: ShowPage(m_page - 1); break;
    case Qt::Key_Home: ShowPage(1); break;
    case Qt::Key_End: ShowPage(PageCount()); break;
    // Other keys keep their QDialog meaning, so Esc still closes the window.
    default: QDialog::keyPressEvent(event); return;
    }
    event->accept();
}

void frmPreview::wheelEvent(QWheelEvent* event)
{
    // Only the sign counts: one event turns one page however large the delta, and a purely
    // horizontal scroll turns none.
    const int delta = event->angleDelta().y();
    if (delta < 0)
        ShowPage(m_page + 1);
    else if (delta > 0)
        ShowPage(m_page - 1);
    event->accept();
}

} // namespace PelmoraRpt
