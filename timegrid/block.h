#pragma once
// The block model of the time-block grid. A Block is one coloured span on the time axis with a
// caption; a Row holds its blocks in a singly linked list sorted by (Left, Width), ties in the order
// they entered; Blocks is one grid's model: every block in a keyed collection, the rows, and the
// selection. Rows are one vertical unit each (row r covers r - 1 to r); a block's box covers 0.6
// of its row, and overlapping blocks of a row are drawn staggered vertically, the current block
// last. Positions are 32-bit floats, rounded where stated, because ordering, overlap and hit tests
// depend on that precision. Nothing here knows widgets: the grid control is reached only through
// IGridOwner and draws only through IRenderTarget.
#include "common/keyedcollection.h"
#include "interfaces/IRenderTarget.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"
#include "timegrid/gridowner.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace VarnettaLib {

class Block;
class Row;
class Blocks;
class Selection;
using BlockPtr = std::shared_ptr<Block>;
using BlockCollection = common::KeyedCollection<BlockPtr>;
using TravinLib::IRenderTarget;
using TravinLib::OleColor;

class Block : public virtual com::Object, public std::enable_shared_from_this<Block> {
public:
    const QString& Caption() const { return m_caption; }
    void Caption(const QString& v) { m_caption = v; }
    // Identity of the block in its grid; a block given where a key is expected stands for it.
    const QString& Key() const { return m_key; }
    OleColor ForeColor() const { return m_foreColor; }
    void ForeColor(OleColor v) { m_foreColor = v; }
    OleColor FillColor() const { return m_fillColor; }
    void FillColor(OleColor v) { m_fillColor = v; }
    int32_t FillStyle() const { return m_fillStyle; }
    void FillStyle(int32_t v) { m_fillStyle = v; }
    float Left() const { return m_left; }
    // In a row the block is taken out, changed and put back, so the row stays sorted.
    void Left(float v);
    float Width() const { return m_width; }
    void Width(float v);
    // Index of the parent row; 91 when the block is in no row.
    int32_t Row() const;
    // Moves the block to that row (9 for a row that does not exist: the block stays); 91 in no row.
    void Row(int32_t v);
    bool Selected() const { return m_selected; }
    // A change is stored and told to the grid (its selection and ItemClick); the same value
    // again does nothing. 91 when the block is in no row (nothing is stored then).
    void Selected(bool v);
    // True when Left <= X <= Left + Width and top <= Y <= top + 0.6 (top = BoxTop), each bound a
    // 32-bit float. Y is not changed. False in no row.
    bool HitTest(float X, float& Y) const;

    // Library-internal.
    void SetKey(const QString& v) { m_key = v; }
    float BoxTop() const;
    float BoxHeight() const;
    const BlockPtr& NextBlock() const { return m_next; }
    void NextBlock(BlockPtr v) { m_next = std::move(v); }
    BlockPtr TakeNext() { return std::move(m_next); }
    VarnettaLib::Row* ParentRow() const { return m_row; }
    void ParentRow(VarnettaLib::Row* v) { m_row = v; }
    // Stagger offset in rows, given by the last render pass.
    float VerticalOffset() const { return m_verticalOffset; }
    // Draws the box, and the caption when ShowCaption; the block's vertical offset becomes
    // Offset / 2.5 rows. Returns what the target's Box returned.
    IRenderTarget* Render(IRenderTarget& Target, bool ShowCaption, float Offset);
    // Order by Left, then Width: -1, 0 or 1; -1 against no block.
    int32_t CompareTo(const Block* other) const
    {
        if (!other)
            return -1;
        if (m_left < other->m_left)
            return -1;
        if (m_left > other->m_left)
            return 1;
        if (m_width < other->m_width)
            return -1;
        if (m_width > other->m_width)
            return 1;
        return 0;
    }
    bool IsConsistent() const { return !m_key.isEmpty() && m_row != nullptr; }

private:
    QString m_key;
    QString m_caption;
    OleColor m_foreColor = 0;
    OleColor m_fillColor = 0;
    int32_t m_fillStyle = 0;
    float m_left = 0;
    float m_width = 0;
    bool m_selected = false;
    VarnettaLib::Row* m_row = nullptr;
    float m_verticalOffset = 0;
    BlockPtr m_next;
};

class Row {
public:
    explicit Row(Blocks* parent = nullptr, int32_t index = 0) : m_parent(parent), m_index(index) {}
    ~Row();
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    OleColor RowColor() const { return m_rowColor; }
    void RowColor(OleColor v) { m_rowColor = v; }
    int32_t RowStyle() const { return m_rowStyle; }
    void RowStyle(int32_t v) { m_rowStyle = v; }

    // Library-internal.
    int32_t Index() const { return m_index; }
    void Index(int32_t v) { m_index = v; }
    Blocks* Parent() const { return m_parent; }
    void Parent(Blocks* v) { m_parent = v; }
    const BlockPtr& FirstBlock() const { return m_first; }
    // Links the block before the first block that sorts after it, and becomes its parent row.
    void Insert(const BlockPtr& block);
    // Takes the block out of the list and clears its parent row and next block (5 when the block
    // is not in this row).
    void Unlink(Block& block);
    void Clear();
    // Index + 0.2 - 1, formed in double precision and rounded to a 32-bit float.
    float BoxTop() const;
    float BoxHeight() const { return 0.6f; }
    // Hits in the reverse of the row order (the latest block first); empty outside the row's band.
    BlockCollection HitBlocks(float X, float Y) const;
    IRenderTarget* Render(IRenderTarget& Target, bool ShowCaption);
    IRenderTarget* RenderBand(IRenderTarget& Target);
    bool IsConsistent(int32_t& Count) const;

private:
    Blocks* m_parent;
    int32_t m_index;
    OleColor m_rowColor = 0xFFFFFFu;
    int32_t m_rowStyle = TravinLib::fsTransparent;
    BlockPtr m_first;
    // The block inserted last, while it is still on this row: a host fills a row in time order,
    // so the next one usually goes after it and the walk can start there.
    Block* m_lastInserted = nullptr;
};

// The index a collection of blocks looks up: a block given as an object stands for its key
// (13 for another object, 91 for Nothing); any other index is itself.
com::Variant blockIndex(const com::Variant& Index);

} // namespace VarnettaLib
