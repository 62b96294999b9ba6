#pragma once
// IGridOwner: what the block model and its selection need of the grid control that owns them.
// The control implements it; model tests use a small double. The outlines are rectangles laid
// over the grid while an OLE drag runs, one per selected block; they belong to the control, which
// paints them, so they are plain records here in the grid surface's coordinates (x already
// reduced by the grid's ScaleLeft, y in rows).
#include "interfaces/IRenderTarget.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>

namespace VarnettaLib {

class Block;

struct Outline {
    QString Tag; // key of the selected block it stands for; empty when free
    bool Visible = false;
    float Left = 0;
    float Top = 0;
    float Width = 0;
    float Height = 0;
    int16_t BorderWidth = 1; // pixels
    int16_t FillStyle = TravinLib::fsTransparent;
    TravinLib::OleColor FillColor = 0x80000008u;
};

// The growable outline array: element 0 exists from the start; OutlineAt beyond the end creates
// free outlines up to that index. Elements never move, so references stay valid.
class OutlineArray {
public:
    OutlineArray() : m_items(1) {}
    int32_t OutlineCount() const { return static_cast<int32_t>(m_items.size()); }
    Outline& OutlineAt(int32_t index);

private:
    std::deque<Outline> m_items;
};

class IGridOwner {
public:
    virtual ~IGridOwner() = default;
    // The block's Selected has changed (the new value is stored): the grid includes the block in
    // its selection or excludes it, shows a new outline only while dragging, and raises ItemClick.
    virtual void SelectedChanged(const std::shared_ptr<Block>& block) = 0;
    virtual int32_t OutlineCount() = 0;
    virtual Outline& OutlineAt(int32_t index) = 0;
    // The grid's ScaleLeft: the left edge of the caller's window on the time axis.
    virtual float ScaleLeft() = 0;
    // True while an OLE drag of the grid runs.
    virtual bool Dragging() = 0;
    // The first row the grid shows.
    virtual int32_t TopRow() = 0;
    // Outlines were moved in place (their records changed under the grid): the grid shows them
    // at their new places.
    virtual void OutlinesMoved() = 0;
};

} // namespace VarnettaLib
