#pragma once
// RepDefault: the activity search report. It finds the activities whose text matches a pattern
// within a group, a name and a period, keeps them in its result table, prints the table as a
// paged list on its drawing target, and hands a picked activity back through its operands
// ("GroupID", "NameID", "DtgStart"), so the main program can move its calendar there. Its dialog
// is PelmoraRpt.ctlRepDefault.
//
// The print pass draws on any target that has both the drawing side and the printer-device side
// (the printer target, the preview window). A failure inside the pass cancels the document it had
// begun and reaches the caller.
#include "data/Events.h"
#include "data/Root.h"
#include "interfaces/IAppCommand.h"
#include "interfaces/IPrinterDevice.h"
#include "interfaces/IRenderTarget.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace printer {
class Printer;
}

namespace PelmoraRpt {

// One found occurrence: columns -2 to 4 of the result table.
struct ResultRow {
    int32_t EventID = 0;  // -2
    int32_t Instance = 0; // -1: the occurrence, 0 for an activity that does not repeat
    double DtgStart = 0;  // 0
    double DtgStop = 0;   // 1
    QString NameText;     // 2
    QString TypeText;     // 3
    QString Text;         // 4
};

// Row 0 holds the titles, rows 1 to RowCount() - 1 the found occurrences in the data layer's
// order. Rows are appended in place as they are found.
struct ResultTable {
    std::array<QString, 6> Titles; // columns 0 to 5; 5 stays empty
    std::vector<ResultRow> Rows;   // row r is Rows[r - 1]
    int32_t RowCount() const { return static_cast<int32_t>(Rows.size()) + 1; }
    // Row r (1 or more); 9 outside the table.
    const ResultRow& Row(int32_t r) const;
};

// The layout values of the last print pass, in the target's units.
struct PrintLayout {
    float cw = 0, ch = 0;      // "gM" wide and high
    float LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    float LH = 0;              // line height
    float HeaderTop = 0, TT = 0;
    float XLeftLabel = 0, XLeftValue = 0, XRightLabel = 0, XRightValue = 0;
    std::array<float, 5> W{};  // column widths
    float SW = 0, SH = 0;      // the page window in user units
    int32_t LPP = 0;           // data lines per page
};

class RepDefault : public TravinLib::IAppCommand,
                   public std::enable_shared_from_this<RepDefault>,
                   public PelmoraData::EventsEvents {
public:
    RepDefault();
    ~RepDefault() override;

    // _RepDefault
    const std::shared_ptr<PelmoraData::Root>& Root() const { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    std::shared_ptr<printer::Printer> Prn;
    TravinLib::IRenderTargetPtr Target;
    double IvalT0 = 0;
    double IvalT1 = 0;
    QString MatchText;
    int32_t GroupID = 0;
    QString GroupText;
    int32_t NameID = 0;
    QString NameText;
    int32_t EventID = 0;
    int32_t EventInstance = 0;
    double DtgStart = 0;
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }

    // IAppCommand
    QString DialogClass() override { return QStringLiteral("PelmoraRpt.ctlRepDefault"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override { m_operation = NewOp; }
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    // The default period; always False.
    bool Prepare() override;
    // Prints the result table on Target (a new printer target on Prn when there is none).
    bool Execute() override;
    bool Undo() override { return false; }
    bool Redo() override { return false; }

    // For the dialog, each inside a transaction the dialog opens.
    // Searches and answers the result table.
    const ResultTable& FetchData();
    const ResultTable& Result() const { return m_table; }
    // Reads the picked row's activity back into the operands; False when it is gone (nothing
    // changes) or has no group. Row 0 and rows outside the table pick nothing.
    bool SelectData(int32_t Row);
    // Back to the title row alone.
    void ClearResult();

    // The search interval of a period: the midnight that begins t0's day, and the midnight after
    // t1's day.
    static double SearchStart(double t0);
    static double SearchEnd(double t1);

    const PrintLayout& Layout() const { return m_layout; }

    // The search's events: the table back to its title row, and one row more per occurrence.
    void OnClear() override;
    void OnFind(int32_t Key, int32_t Instance, const QString& NameText, const QString& TypeText, double DtgStart,
                double DtgStop, const QString& Text) override;

private:
    void PrintPass(TravinLib::IRenderTarget& target, TravinLib::IPrinterDevice& device);
    void PageHeader(TravinLib::IRenderTarget& target);
    void DataLine(TravinLib::IRenderTarget& target, const ResultRow& row, int32_t n);

    std::shared_ptr<PelmoraData::Root> m_root;
    int32_t m_operation = 0;
    ResultTable m_table;
    PrintLayout m_layout;
};

} // namespace PelmoraRpt
