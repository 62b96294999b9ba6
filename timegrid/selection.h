#pragma once
// Selection: the selected blocks of one grid, keyed by block key in the order of selection, and
// the grid's current block (the one a mouse press chose last; repeated presses at one point step
// through the blocks stacked there). Every selected block owns one outline of the grid control,
// shown while an OLE drag runs and moved by the host with Move.
#include "timegrid/block.h"

namespace VarnettaLib {

class Selection : public virtual com::Object {
public:
    Selection() = default;
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    // A block stands for its key; else a key (5 when not selected) or a position (9).
    BlockPtr Item(const com::Variant& Index) const;
    std::vector<BlockPtr> NewEnum() const { return m_items.Values(); }
    int32_t Count() const { return m_items.Count(); }
    IGridOwner* Parent() const { return m_owner; }
    int32_t FillStyle() const { return m_fillStyle; }
    void FillStyle(int32_t v) { m_fillStyle = v; }
    OleColor FillColor() const { return m_fillColor; }
    void FillColor(OleColor v) { m_fillColor = v; }
    // Places every bound outline at its block shifted by ShiftX and ShiftRow and widened by
    // ShiftWidth, in the current FillStyle and FillColor; returns the number of outlines moved.
    // Raises 6 when a row leaves the 32-bit range (the outlines before it have moved).
    int32_t Move(float ShiftX, int32_t ShiftRow, float ShiftWidth);

    // Library-internal.
    // Binds the first free outline to the block, places it and adds the block to the items.
    // Raises 457 for a block already selected and 91 without an owner; nothing is bound then.
    Outline& Include(const BlockPtr& block);
    // Removes the block (or key) from the items and frees and hides its outline.
    void Exclude(const com::Variant& Index);
    // Deselects every item, the last first. The current block stays.
    void Clear();
    BlockPtr CurrentItem() const { return m_current; }
    // The next current block among the hits (latest in row order first); empty hits clear the
    // selection and the current block.
    BlockPtr ChooseCurrent(const BlockCollection& Hits);
    // Clears the current block when it is that block (it has left the grid).
    void ForgetCurrent(const Block* block);
    bool HitAny(float X, float& Y) const;
    // Moves the outline back onto its block.
    void PlaceOutline(Outline& outline) const;
    bool IsConsistent() const;
    IGridOwner* Owner() const { return m_owner; }
    void Owner(IGridOwner* v) { m_owner = v; }

private:
    BlockCollection m_items;
    BlockPtr m_current;
    IGridOwner* m_owner = nullptr;
    int32_t m_fillStyle = TravinLib::fsTransparent;
    OleColor m_fillColor = 0x80000008u;
};

} // namespace VarnettaLib
