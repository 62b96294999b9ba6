#pragma once
// VarnettaCtl: the time-block grid. Rows of coloured blocks against a time axis, with row lines,
// optional row bands and vertical scale lines. The host fills it (rows, blocks, scale lines),
// reads back the current and selected blocks, hit-tests and drives drags; it draws nothing by
// itself when its content changes: the host calls Refresh, or Render with another target.
//
// The model lives in Blocks and Selection; this class owns them, is their IGridOwner, keeps the
// outlines shown during a drag, and draws only through IRenderTarget (its own surface through
// RenderTarget(), whose Font is the caption font). Mouse and drag events reach the host with x on
// the time axis (the surface's x plus the offset of the last Scales).
#include "common/keyedcollection.h"
#include "interfaces/IRenderTarget.h"
#include "platform/com/comerror.h"
#include "platform/com/variant.h"
#include "timegrid/blocks.h"
#include "timegrid/drawingsurface.h"
#include "timegrid/gridowner.h"
#include "timegrid/host/dataobject.h"
#include "timegrid/host/dragdriver.h"
#include "timegrid/host/hostedcontrol.h"
#include "timegrid/xscale.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace VarnettaLib {

class VarnettaCtl : public QWidget, public host::HostedControl, public IGridOwner {
    Q_OBJECT
public:
    explicit VarnettaCtl(QWidget* parent = nullptr);
    ~VarnettaCtl() override;

    // --- blocks ---
    // A colour or style of -1 takes the surface's current one. Errors of the model (9, 457)
    // reach the caller; nothing is added then.
    BlockPtr AddItem(const QString& Key, int32_t Row, float Left, const float& Width,
                     const QString& Caption = QString(), int32_t ForeColor = -1, int32_t FillColor = -1,
                     int32_t FillStyle = -1);
    // Removes the block (block, key or position); always returns an empty reference.
    BlockPtr RemoveItem(const com::Variant& Index);
    BlockPtr Item(const com::Variant& Index) const { return m_model.FindBlock(Index); }
    // The block of that key, or none; never raises (a host filling the grid meets absent keys
    // far more often than present ones).
    // The block under Key as it is, or a new one as AddItem makes it; one look-up where FindItem
    // and AddItem take two. Returns the block and whether it is new.
    std::pair<BlockPtr, bool> FindOrAddItem(const QString& Key, int32_t Row, float Left, float Width,
                                            const QString& Caption, int32_t ForeColor = -1, int32_t FillColor = -1,
                                            int32_t FillStyle = -1);
    BlockPtr FindItem(const QString& Key) const { return m_model.FindKey(Key); }
    BlockPtr CurrentItem() const { return m_current; }
    std::shared_ptr<Selection> SelectedItems() const { return m_model.Selection(); }
    std::vector<BlockPtr> NewEnum() const { return m_model.EnumBlocks(); }
    void Clear();

    // --- rows ---
    int32_t Rows() const { return m_model.RowCount(); }
    void Rows(int32_t v) { m_model.SetRowCount(v); }
    int32_t TopRow() override { return m_topRow; }
    // Stores round(max(1, min(v, Rows))) on 32-bit floats, halves to even (1 without rows).
    void TopRow(int32_t v);
    BlockCollection HitItems(float X, float& Y) const { return m_model.HitBlocks(X, Y); }
    OleColor RowColor(int32_t RowIndex) const { return m_model.RowAt(RowIndex).RowColor(); }
    void RowColor(int32_t RowIndex, OleColor v) { m_model.RowAt(RowIndex).RowColor(v); }
    int32_t RowStyle(int32_t RowIndex) const { return m_model.RowAt(RowIndex).RowStyle(); }
    void RowStyle(int32_t RowIndex, int32_t v) { m_model.RowAt(RowIndex).RowStyle(v); }
    // Height of one row in twips. Values of 0 or less (or not a number) raise 5.
    float RowHeight() const { return m_rowHeight; }
    void RowHeight(float v);

    // --- scale lines ---
    // NewIndex: a text appends under that key (457 when taken); missing, empty or no lines yet
    // appends; a number inserts after that position (9 when there is none). Returns Empty.
    com::Variant AddScale(float NewX, const com::Variant& NewIndex = com::Variant::missing(), int32_t NewWidth = 1,
                          int32_t NewStyle = 0, OleColor NewColor = 0x80000006u);
    // Missing or empty: every line; else the line at that key (5) or position (9).
    void ClearScale(const com::Variant& Index = com::Variant::missing());
    int32_t ScaleCount() const { return m_scales.Count(); }
    const xScale& ScaleLine(int32_t position) const { return *m_scales.Item(position); }

    // --- drawing ---
    bool ShowCaption() const { return m_showCaption; }
    void ShowCaption(bool v) { m_showCaption = v; }
    float LineWeight() const { return m_lineWeight; }
    void LineWeight(float v) { m_lineWeight = v; }
    // Draws the grid onto Target (the control itself when nullptr); Level 0 leaves out the blocks.
    // Never raises: a failing step ends the pass, Done still runs, and the error is logged and
    // kept in LastRenderError(). A call from inside a pass of this control does nothing.
    TravinLib::IRenderTarget* Render(TravinLib::IRenderTarget* Target = nullptr, int32_t Level = 1);
    void Refresh() { Render(nullptr, 1); }
    // The error that ended the last pass; empty after a pass that finished.
    const std::optional<com::ComError>& LastRenderError() const { return m_lastRenderError; }
    // The control's own surface as a drawing target.
    TravinLib::IRenderTarget& RenderTarget();
    DrawingSurface& Surface() { return m_surface; }

    // --- properties ---
    float ScaleLeft() override { return m_scaleLeft; }
    void ScaleLeft(float v);
    float ScaleWidth() const { return m_scaleWidth; }
    // Also the surface's window width; a width the surface refuses (0) raises 380.
    void ScaleWidth(float v);
    int32_t BorderStyle() const { return m_borderStyle; }
    void BorderStyle(int32_t v);
    OleColor BackColor() const { return m_surface.BackColor(); }
    void BackColor(OleColor v);
    OleColor ForeColor() const { return m_surface.ForeColor(); }
    void ForeColor(OleColor v);
    OleColor FillColor() const { return m_surface.FillColor(); }
    void FillColor(OleColor v);
    int32_t DrawStyle() const { return m_surface.DrawStyle(); }
    void DrawStyle(int32_t v);
    // The caption font object itself (shared with the caller); the surface font takes its name
    // at the size that fits a row.
    TravinLib::FontObjectPtr Font() const { return m_captionFont; }
    void Font(const TravinLib::FontObjectPtr& v);
    int16_t OLEDropMode() const { return m_oleDropMode; }
    // 0 none, 1 manual (the control takes drops and raises OLEDragOver and OLEDragDrop).
    void OLEDropMode(int16_t v);

    // --- drag and drop ---
    // Runs an OLE drag from the control: outlines of the selection shown, OLEStartDrag, the
    // drag through the driver (OLEGiveFeedback on the way), outlines hidden, OLECompleteDrag.
    void OLEDrag();
    // The drag loop in use (the toolkit's by default); tests install their own.
    void SetDragDriver(std::unique_ptr<host::DragDriver> driver);

    // --- owner of the model (library-internal) ---
    void SelectedChanged(const BlockPtr& block) override;
    int32_t OutlineCount() override { return m_outlines.OutlineCount(); }
    Outline& OutlineAt(int32_t index) override { return m_outlines.OutlineAt(index); }
    bool Dragging() override { return m_dragging; }
    void OutlinesMoved() override;
    bool PendingReselect() const { return m_pendingReselect; }

    // --- lifecycle ---
    void InitProperties() override;
    void ReadProperties(const host::PropertyBag& PropBag) override;
    void WriteProperties(host::PropertyBag& PropBag) override;
    void AmbientChanged(const QString& PropertyName) override;

    // The highest point size the font refit tries.
    static constexpr int kMaxRefitSize = 1638;

signals:
    void BeforeRender(TravinLib::IRenderTarget* Target);
    void AfterRender(TravinLib::IRenderTarget* Target);
    void Click();
    void DblClick();
    void ItemClick(const VarnettaLib::BlockPtr& Item);
    void ItemDblClick(const VarnettaLib::BlockPtr& Item);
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
    // Height of a text in the surface font, in the surface's vertical units; the font refit
    // measures through it.
    virtual float SurfaceTextHeight(const QString& text);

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
    void restoreState() { m_saved.restoreTo(m_surface); }
    void saveState() { m_saved = SavedDrawingState::of(m_surface); }
    void refitFont();
    void renderPass(TravinLib::IRenderTarget& t, int32_t Level);
    void syncSize();
    float timeX(float surfaceX);
    QPointF userPoint(QPointF pixels);
    int32_t raiseDragOver(QDropEvent& e, int16_t state);
    void feedbackOverSelf(const QDropEvent& e, int32_t effect);

    DrawingSurface m_surface;
    std::unique_ptr<OwnTarget> m_target;
    Blocks m_model;
    BlockPtr m_current;
    common::KeyedCollection<std::shared_ptr<xScale>> m_scales{QStringLiteral("VarnettaLib")};
    OutlineArray m_outlines;
    SavedDrawingState m_saved;
    TravinLib::FontObjectPtr m_captionFont;
    // What the last font refit measured with, and the size it found.
    struct RefitInput {
        QString name;
        bool bold, italic, underline, strikethrough;
        float rowsPerPixel;
        bool operator==(const RefitInput&) const = default;
    };
    std::optional<std::pair<RefitInput, int>> m_lastRefit;
    float m_scaleLeft = 0;
    float m_scaleWidth = 1;
    float m_rowHeight = 1;
    int32_t m_topRow = 0;
    bool m_showCaption = false;
    float m_lineWeight = 0;
    int32_t m_borderStyle = 0;
    int16_t m_oleDropMode = 0;
    bool m_rendering = false;
    bool m_pendingReselect = false;
    bool m_dragging = false;
    // The control's own drag is over the control: the feedback follows each of its drag-overs.
    bool m_overSelf = false;
    bool m_afterDoubleClick = false;
    std::optional<com::ComError> m_lastRenderError;
    std::unique_ptr<host::DragDriver> m_dragDriver;
    // The last drag over the control (a leave carries neither data nor position).
    host::DataObjectPtr m_overData;
    int16_t m_overButton = 0, m_overShift = 0;
    float m_overX = 0, m_overY = 0;
};

} // namespace VarnettaLib
