#pragma once
// RepGraphic: the chart report. It prints the activities of one group in the main window's
// current period as a chart: one row per name, the activities as blocks in the colour of their
// type, a date and time scale above, the group and the time of printing in a framed cell at the
// top left and a legend of the group's types below. The period always spans the page's width;
// when the names do not fit on one page, further pages carry the next names under the same
// header, scale and legend.
//
// The report draws nothing itself: it fills four block-view controls (bound from its dialog,
// where they stay hidden) and lets each render into its own page window on the printer target.
#include "data/Events.h"
#include "data/Names.h"
#include "data/Root.h"
#include "data/Types.h"
#include "interfaces/IAppCommand.h"
#include "interfaces/IPrinterDevice.h"
#include "interfaces/IRenderTarget.h"
#include "timegrid/viewports.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace printer {
class Printer;
}
namespace VarnettaLib {
class VarnettaCtl;
class LabelListCtl;
class DateTimeViewCtl;
} // namespace VarnettaLib

namespace PelmoraRpt {

// The page geometry of the last layout, in the target's units (twips after Init).
struct ChartLayout {
    float LeftMargin = 0, TopMargin = 0, FontSize = 0, RowHeight = 0;
    float LabelRight = 0, DataTop = 0, DataBottom = 0;
    float ChartWidth = 0, ChartHeight = 0;
    int32_t RowCount = 0, RowsPerPage = 0;
};

class RepGraphic : public TravinLib::IAppCommand, public std::enable_shared_from_this<RepGraphic> {
public:
    RepGraphic();
    ~RepGraphic() override;

    // _RepGraphic
    const std::shared_ptr<PelmoraData::Root>& Root() const { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    std::shared_ptr<printer::Printer> Prn;
    TravinLib::IRenderTargetPtr Target;
    int32_t GroupID = 0;
    std::shared_ptr<VarnettaLib::Viewports> Views;
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }

    // The printed chart's size in twips. Let keeps the old value when the new one exceeds Prn's
    // scale width (height); without Prn it raises 91.
    float ChartWidth() const { return m_chartWidth; }
    void ChartWidth(float v);
    float ChartHeight() const { return m_chartHeight; }
    void ChartHeight(float v);

    // IAppCommand
    QString DialogClass() override { return QStringLiteral("PelmoraRpt.ctlRepGraphic"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override { m_operation = NewOp; }
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    bool Prepare() override { return false; }
    // Fetches the group's chart and prints it on Target (a new printer target on Prn when empty).
    bool Execute() override;
    bool Undo() override { return false; }
    bool Redo() override { return false; }

    // Keeps the dialog's four hidden controls for the runs; ShowSize refreshes the dialog's size
    // boxes after "Printer", "Width" or "Height" changed. UnbindControls lets go of them.
    bool BindControls(std::function<void()> ShowSize, VarnettaLib::LabelListCtl* NamesList,
                      VarnettaLib::LabelListCtl* TypesList, VarnettaLib::VarnettaCtl* Grid,
                      VarnettaLib::DateTimeViewCtl* ScaleView);
    void UnbindControls();

    // The data layer's and the time window's events, as the run receives them.
    void NamesClear();
    void NamesAdd(int32_t Key, const QString& Name, int32_t Color);
    void TypesClear();
    void TypesAdd(int32_t Key, const QString& Name, int32_t Color);
    void EventsClear();
    void EventsAdd(int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop, const QString& Text);
    void ViewsClear();
    void ViewsSection(double Dtg, const QString& Name);
    void ViewsMajor(double Dtg, const QString& Name);
    void ViewsMinor(double Dtg, const QString& Name);

    // Black (0) on light fills, white otherwise: 2R + 5G + 3B above 1100 is light.
    static TravinLib::OleColor CaptionColor(TravinLib::OleColor Fill);

    // The group's name as the last fetch found it.
    QString GroupText;
    // The clock of the header's time of printing.
    std::function<double()> Now;

    // Prints what the controls hold on the target (which must also be a printer device).
    void PrintChart(TravinLib::IRenderTarget& Target);
    const ChartLayout& Layout() const { return m_layout; }

private:
    class Listener;
    void FetchChart();
    void LayoutPage(TravinLib::IRenderTarget& t);
    void PrintChartHeader(TravinLib::IRenderTarget& t);
    void requireControls() const;

    std::shared_ptr<PelmoraData::Root> m_root;
    int32_t m_operation = 0;
    float m_chartWidth = 0;
    float m_chartHeight = 0;
    ChartLayout m_layout;
    std::function<void()> m_showSize;
    QPointer<VarnettaLib::LabelListCtl> llbNames;
    QPointer<VarnettaLib::LabelListCtl> llbTypes;
    QPointer<VarnettaLib::VarnettaCtl> vnwData;
    QPointer<VarnettaLib::DateTimeViewCtl> dtvViewport;
    std::unique_ptr<Listener> m_listener;
};

} // namespace PelmoraRpt
