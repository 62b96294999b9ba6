#pragma once
// LabelListCtl: a window that draws a list of labels (a caption on a coloured cell, an optional
// box or circle mark before it, the caption underlined when the label is selected) in one of
// three layouts: 1 one horizontal row of columns, 2 one label per row (beside the block grid,
// label n on grid row n), 3 rows of columns that wrap. The host fills it, reads clicks back as
// label positions and asks for redraws: changing labels or layout never redraws by itself.
//
// Everything is drawn through IRenderTarget: Render draws on any target, and on the control's
// own surface (RenderTarget()) when given none. Hit tests are arithmetic on the layout; a layout
// without a row height or column width hits nothing. Rendering onto another target clamps the
// column width and row height to that target for the pass only.
#include "common/keyedcollection.h"
#include "interfaces/IRenderTarget.h"
#include "platform/com/variant.h"
#include "timegrid/drawingsurface.h"
#include "timegrid/host/dataobject.h"
#include "timegrid/host/dragdriver.h"
#include "timegrid/host/hostedcontrol.h"
#include "timegrid/surfacetarget.h"

#include <QWidget>
#include <memory>

namespace VarnettaLib {

// One label; Index is kept equal to its place in the list.
struct RowLabel {
    QString Caption;
    TravinLib::OleColor ForeColor = 0;
    TravinLib::OleColor FillColor = 0;
    int32_t FillStyle = 0;
    float MarkSize = 0;
    TravinLib::OleColor MarkColor = 0;
    bool MarkRect = false;
    QString Key;
    bool Selected = false;
    int32_t Index = 0;
};
using RowLabelPtr = std::shared_ptr<RowLabel>;

class LabelListCtl : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    explicit LabelListCtl(QWidget* parent = nullptr);
    ~LabelListCtl() override;

    // --- labels (an index argument is a position when a number, a key when a text) ---
    int32_t AddItem(const QString& ItemCaption, int32_t ItemIndex = 0, const QString& ItemKey = QString(),
                    TravinLib::OleColor ItemForeColor = 0x80000007u, TravinLib::OleColor ItemFillColor = 0x80000004u,
                    int32_t ItemFillStyle = 0);
    void RemoveItem(const com::Variant& Index);
    void Clear();
    int32_t ItemCount() const { return m_labels.Count(); }
    int32_t ItemAt(float X, float Y) const;
    QString Caption(const com::Variant& Index) const;
    void Caption(const com::Variant& Index, const QString& v);
    int32_t NewIndex() const { return m_newIndex; }
    int32_t RowIndex(const QString& Key) const;
    QString ItemKey(int32_t Index) const;
    TravinLib::OleColor RowFillColor(const com::Variant& RowIndex) const;
    void RowFillColor(const com::Variant& RowIndex, TravinLib::OleColor v);
    TravinLib::OleColor RowForeColor(const com::Variant& RowIndex) const;
    void RowForeColor(const com::Variant& RowIndex, TravinLib::OleColor v);
    int32_t RowFillStyle(const com::Variant& RowIndex) const;
    void RowFillStyle(const com::Variant& RowIndex, int32_t v);
    int32_t Rows() const;
    // Size is clamped to 0 to 1; Oval false gives a box.
    void Mark(const com::Variant& RowIndex, float Size, TravinLib::OleColor Color, bool Oval = true);
    TravinLib::OleColor MarkColor(const com::Variant& RowIndex) const;
    float MarkSize(const com::Variant& RowIndex) const;
    bool Selected(const com::Variant& Index) const;

    // --- layout ---
    int32_t TopLabel() const { return m_topLabel; }
    void TopLabel(int32_t v) { m_topLabel = v; }
    float RowHeight() const { return m_rowHeight; }
    void RowHeight(float v);
    float ColWidth() const { return m_colWidth; }
    // Stored, then lowered to the control's own ScaleWidth when larger.
    void ColWidth(float v);
    int32_t Style() const { return m_style; }
    void Style(int32_t v) { m_style = v; }

    // --- drawing ---
    // Draws the list onto Target, or onto the control itself when Target is nullptr. An error of
    // the target ends the pass (its Done still runs) and reaches the caller.
    void Render(TravinLib::IRenderTarget* Target = nullptr);
    void Refresh() { Render(nullptr); }
    // The control's own surface as a drawing target.
    TravinLib::IRenderTarget& RenderTarget();
    DrawingSurface& Surface() { return m_surface; }

    // --- surface properties ---
    int32_t BorderStyle() const { return m_borderStyle; }
    void BorderStyle(int32_t v);
    TravinLib::OleColor ForeColor() const { return m_surface.ForeColor(); }
    void ForeColor(TravinLib::OleColor v);
    TravinLib::OleColor BackColor() const { return m_surface.BackColor(); }
    void BackColor(TravinLib::OleColor v);
    TravinLib::FontObjectPtr Font() const { return m_surface.Font(); }
    // Also measures "gM" again: the mark-cell width and the caption height.
    void Font(const TravinLib::FontObjectPtr& v);
    int16_t OLEDropMode() const { return m_oleDropMode; }
    // 0 none, 1 manual: drags over the control raise OLEDragOver and OLEDragDrop.
    void OLEDropMode(int16_t v);
    // Starts an OLE drag from the control: OLEStartDrag lets the host fill the data and the
    // allowed effects (none allowed: no drag), OLEGiveFeedback follows the target's choice,
    // OLESetData supplies an announced format when a target reads it, and OLECompleteDrag
    // reports the effect at the end.
    void OLEDrag();
    // The drag loop in use (the toolkit's unless a test installs another).
    void SetDragDriver(std::unique_ptr<host::DragDriver> driver);

    // Mark-cell width and caption height as last measured.
    float MarkCellWidth() const { return m_markWidth; }
    float CaptionHeight() const { return m_captionHeight; }
    // Tests: fixed metrics in place of the font's, until the font is set again.
    void OverrideMarkCell(float width, float height);

    // --- lifecycle ---
    void InitProperties() override;
    void ReadProperties(const host::PropertyBag& PropBag) override;
    void WriteProperties(host::PropertyBag& PropBag) override;
    void AmbientChanged(const QString& PropertyName) override;

signals:
    void Click();
    void DblClick();
    void ItemClick(int32_t Item);
    void ItemDblClick(int32_t Item);
    void KeyDown(int16_t& KeyCode, int16_t& Shift);
    void KeyPress(int16_t& KeyAscii);
    void KeyUp(int16_t& KeyCode, int16_t& Shift);
    void MouseDown(int16_t& Button, int16_t& Shift, float& X, float& Y);
    void MouseMove(int16_t& Button, int16_t& Shift, float& X, float& Y);
    void MouseUp(int16_t& Button, int16_t& Shift, float& X, float& Y);
    void OLECompleteDrag(int32_t& Effect);
    void OLEDragDrop(VarnettaLib::host::DataObjectPtr& Data, int32_t& Effect, int16_t& Button, int16_t& Shift,
                     float& X, float& Y);
    void OLEDragOver(VarnettaLib::host::DataObjectPtr& Data, int32_t& Effect, int16_t& Button, int16_t& Shift,
                     float& X, float& Y, int16_t& State);
    void OLEGiveFeedback(int32_t& Effect, bool& DefaultCursors);
    void OLESetData(VarnettaLib::host::DataObjectPtr& Data, QString& DataFormat);
    void OLEStartDrag(VarnettaLib::host::DataObjectPtr& Data, int32_t& AllowedEffects);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    class OwnTarget;
    void dragOver(QDropEvent* e, int16_t state);
    void answerDrop(QDropEvent* e, int32_t effect);
    RowLabel& label(const com::Variant& Index) const;
    void renumberFrom(int32_t position);
    void measure();
    void redrawQuietly();
    void syncSize();
    int32_t currentIndex() const;

    DrawingSurface m_surface;
    std::unique_ptr<OwnTarget> m_target;
    common::KeyedCollection<RowLabelPtr> m_labels{QStringLiteral("VarnettaLib")};
    RowLabelPtr m_current;
    int32_t m_newIndex = 0;
    int32_t m_topLabel = 0;
    float m_rowHeight = 0;
    float m_colWidth = 0;
    int32_t m_style = 0;
    float m_markWidth = 0;
    float m_captionHeight = 0;
    TravinLib::OleColor m_rememberedFore = 0;
    int32_t m_borderStyle = 0;
    int16_t m_oleDropMode = 0;
    bool m_afterDoubleClick = false;
    std::unique_ptr<host::DragDriver> m_dragDriver;
    host::DataObjectPtr m_dragData; // of the drag over the control, from entering to the drop
    QPointF m_dragAt;
};

} // namespace VarnettaLib
