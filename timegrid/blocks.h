#pragma once
// Blocks: the model behind one time-block grid (see block.h).
#include "timegrid/block.h"
#include "timegrid/selection.h"

namespace VarnettaLib {

class Blocks {
public:
    Blocks();
    ~Blocks();
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;

    // A new block in row Row, under Key (NewKey when empty). Raises 9 for a row outside 1 to the
    // row count and 457 for a key already present; either way nothing has been added.
    BlockPtr AddBlock(QString Key, int32_t Row, float Left, const float& Width, const QString& Caption,
                      OleColor ForeColor, OleColor FillColor, int32_t FillStyle);
    // The block under Key as it is, or a new one as AddBlock makes it (Key not empty); one
    // look-up. Raises 9 for a row outside 1 to the row count, before anything changes.
    std::pair<BlockPtr, bool> FindOrAddBlock(const QString& Key, int32_t Row, float Left, float Width,
                                             const QString& Caption, OleColor ForeColor, OleColor FillColor,
                                             int32_t FillStyle);
    // Deselects the block, unlinks it and removes it from the keyed collection; the selection's
    // current block is cleared when it is this block. Index: block, key or 1-based position.
    BlockPtr RemoveBlock(const com::Variant& Index);
    // A block stands for its key; else a key (5 when absent) or a position (9 outside 1 to count).
    BlockPtr FindBlock(const com::Variant& Index) const;
    // Whether a block has that key; never raises, so a caller filling the grid asks first.
    bool HasKey(const QString& Key) const { return m_blocks.Contains(Key); }
    // The block of that key, or null.
    BlockPtr FindKey(const QString& Key) const
    {
        const BlockPtr* b = m_blocks.Find(Key);
        return b ? *b : nullptr;
    }
    int32_t BlockCount() const { return m_blocks.Count(); }
    // Every block in insertion order.
    std::vector<BlockPtr> EnumBlocks() const { return m_blocks.Values(); }
    void ClearBlocks();

    int32_t RowCount() const { return static_cast<int32_t>(m_rows.size()); }
    // Removes rows from the end (their selected blocks are deselected, their lists cleared; the
    // blocks stay in the keyed collection in no row) or appends new ones.
    void SetRowCount(int32_t N);
    // 9 outside 1 to the row count.
    VarnettaLib::Row& RowAt(int32_t Index) const;
    // Empty when Y < 0 or Y >= the row count; else the hits of row Int(Y + 1).
    BlockCollection HitBlocks(float X, float Y) const;
    const std::shared_ptr<VarnettaLib::Selection>& Selection() const { return m_selection; }
    // The selection's next current block among the hits at (X, Y).
    BlockPtr HitSelect(float X, float Y);
    // Resolution = half a device pixel of the target in x; then each row from the owner's TopRow.
    IRenderTarget* RenderBlocks(IRenderTarget& Target, bool ShowCaption);
    // Row bands, then black horizontal lines at y = 0 to the row count.
    IRenderTarget* RenderGrid(IRenderTarget& Target);
    // Moves the block into row NewRow (9 for a row that does not exist: the block stays).
    VarnettaLib::Row& MoveToRow(Block& block, int32_t NewRow);
    bool IsConsistent() const;

    IGridOwner* Owner() const { return m_owner; }
    // Also gives the selection the same owner.
    void Owner(IGridOwner* v);

    // Half a device pixel of the last render target, in its user x units; 0 before the first.
    float Resolution = 0;

    // Library-internal: a block of a row changed its Selected.
    void SelectedChanged(Block& block);

private:
    BlockCollection m_blocks{QStringLiteral("VarnettaLib")};
    std::vector<std::unique_ptr<VarnettaLib::Row>> m_rows;
    std::shared_ptr<VarnettaLib::Selection> m_selection;
    IGridOwner* m_owner = nullptr;
    // Blocks of the last clear that nobody else held: a grid emptied is usually filled again at
    // once with as many blocks, so their memory is used again instead of freed and allocated.
    std::vector<BlockPtr> m_spare;
    BlockPtr newBlock(const QString& Key, float Left, float Width, const QString& Caption, OleColor ForeColor,
                      OleColor FillColor, int32_t FillStyle);
};

} // namespace VarnettaLib
