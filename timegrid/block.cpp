/*
 * Keeps the blocks of a row sorted in a linked list, draws them and finds those under a point. The
 * row owns its first block and each block owns the next, while pointers back to the row are raw
 * and are cleared by Unlink and Clear. Changing a block's left edge or width takes it out and
 * inserts it again to keep the order. Rendering a row spreads overlapping blocks vertically and
 * stores the offset in each block, which HitTest then reads, so hits follow the positions last
 * drawn.
 */
#include "timegrid/block.h"

#include "timegrid/blocks.h"
#include "timegrid/modvarnetta.h"

namespace VarnettaLib {

namespace {
[[noreturn]] void raise(int32_t n) { com::raiseVb(n, QStringLiteral("VarnettaLib")); }
} // namespace

com::Variant blockIndex(const com::Variant& Index)
{
    if (Index.isObject()) {
        const auto block = Index.object<Block>();
        if (!block)
            raise(Index.objectValue() ? com::vbeTypeMismatch : com::vbeObjectNotSet);
        return com::Variant(block->Key());
    }
    return Index;
}

// --- Block -----------------------------------------------------------------------------------

void Block::Left(float v)
{
    if (auto* row = m_row) {
        // Unlink drops the list's reference, which may be the last one, and clears the block's
        // row, so both are held in locals until Insert has put the block back.
        const BlockPtr self = shared_from_this();
        row->Unlink(*this);
        m_left = v;
        row->Insert(self);
    } else {
        m_left = v;
    }
}

void Block::Width(float v)
{
    if (auto* row = m_row) {
        const BlockPtr self = shared_from_this();
        row->Unlink(*this);
        m_width = v;
        row->Insert(self);
    } else {
        m_width = v;
    }
}

int32_t Block::Row() const
{
    if (!m_row)
        raise(com::vbeObjectNotSet);
    return m_row->Index();
}

void Block::Row(int32_t v)
{
    if (!m_row || !m_row->Parent())
        raise(com::vbeObjectNotSet);
    m_row->Parent()->MoveToRow(*this, v);
}

void Block::Selected(bool v)
{
    if (v == m_selected)
        return;
    if (!m_row || !m_row->Parent())
        raise(com::vbeObjectNotSet);
    m_selected = v;
    m_row->Parent()->SelectedChanged(*this);
}

bool Block::HitTest(float X, float& Y) const
{
    if (!m_row)
        return false;
    const float right = static_cast<float>(m_left + m_width);
    const float top = BoxTop();
    // In row 1 with no offset the box runs from 0.2 to 0.8, edges included. Render draws with the
    // same 0.6f; the two must stay equal for hits to match the picture.
    const float bottom = static_cast<float>(top + 0.6f);
    return m_left <= X && X <= right && top <= Y && Y <= bottom;
}

float Block::BoxTop() const
{
    const float rowTop = m_row ? m_row->BoxTop() : 0.0f;
    return static_cast<float>(rowTop + m_verticalOffset);
}

float Block::BoxHeight() const { return m_row ? m_row->BoxHeight() : 0.6f; }

IRenderTarget* Block::Render(IRenderTarget& Target, bool ShowCaption, float Offset)
{
    Target.FillColor(m_fillColor);
    Target.FillStyle(m_fillStyle);
    const int16_t lineWeight = Target.LineWeight();
    Target.LineWeight(m_selected ? 4 : 1);
    // Row::Render passes offsets from -0.5 to just under 0.5, which become -0.2 to just under 0.2
    // here, so the box stays inside its row's unit height.
    m_verticalOffset = static_cast<float>(Offset / 2.5);
    const float top = BoxTop();
    const float right = static_cast<float>(m_left + m_width);
    IRenderTarget* result = Target.Box(m_left, top, right, static_cast<float>(top + 0.6f), false);
    Target.LineWeight(lineWeight);

    if (ShowCaption) {
        const float scaleLeft = Target.ScaleLeft();
        // The caption is kept to the visible part: a block from 2 to 10 in a view from 5 to 8 gets
        // its text at 5 with room for 3. A block wholly outside the view shows none.
        const float textLeft = modVarnetta::Max(m_left, scaleLeft);
        const float textRight =
            modVarnetta::Min(right, static_cast<float>(scaleLeft + Target.ScaleWidth()));
        if (right > textLeft && textLeft < textRight) {
            const OleColor foreColor = Target.ForeColor();
            Target.ForeColor(m_foreColor);
            const float room = static_cast<float>(textRight - textLeft);
            const QString s =
                modVarnetta::FittingText(m_caption, room, [&Target](const QString& t) { return Target.TextWidth(t); });
            Target.Text(textLeft, BoxTop(), s);
            Target.ForeColor(foreColor);
        }
    }
    return result;
}

// --- Row -------------------------------------------------------------------------------------

Row::~Row() { Clear(); }

void Row::Insert(const BlockPtr& block)
{
    Block* prev = nullptr;
    // The walk follows raw links: the row owns every block on it, and copying each link's
    // shared pointer on the way costs more than the comparisons.
    Block* cur = m_first.get();
    // Every block before the hint sorts at or before it, so one sorting at or after the hint
    // goes behind all of them.
    if (Block* hint = m_lastInserted; hint && hint != block.get() && block->CompareTo(hint) >= 0) {
        prev = hint;
        cur = hint->NextBlock().get();
    }
    // Equal blocks are passed too, so a new block lands behind its equals.
    while (cur && block->CompareTo(cur) >= 0) {
        prev = cur;
        cur = cur->NextBlock().get();
    }
    // The new block takes hold of the rest of the list first; relinking prev before that could
    // release the tail's only owner.
    block->NextBlock(prev ? prev->NextBlock() : m_first);
    if (prev)
        prev->NextBlock(block);
    else
        m_first = block;
    block->ParentRow(this);
    m_lastInserted = block.get();
}

// The caller must hold a shared pointer to the block, since relinking may drop the last other one
// while the block is still used below.
void Row::Unlink(Block& block)
{
    if (m_lastInserted == &block)
        m_lastInserted = nullptr;
    if (m_first.get() == &block) {
        m_first = block.NextBlock();
    } else {
        Block* prev = m_first.get();
        while (prev && prev->NextBlock().get() != &block)
            prev = prev->NextBlock().get();
        if (!prev)
            raise(com::vbeInvalidCall);
        prev->NextBlock(block.NextBlock());
    }
    block.ParentRow(nullptr);
    block.NextBlock(nullptr);
}

// The destructor runs this too. Blocks held elsewhere must not keep a pointer to a dead row, and
// releasing the chain through its first block alone would nest one destructor call per block,
// which a long row could turn into a stack overflow.
void Row::Clear()
{
    // The list is taken apart from the front, each link moved rather than copied; every block
    // leaves in no row and without a next block, as Unlink leaves it.
    m_lastInserted = nullptr;
    BlockPtr b = std::move(m_first);
    while (b) {
        BlockPtr next = b->TakeNext();
        b->ParentRow(nullptr);
        b = std::move(next);
    }
}

float Row::BoxTop() const
{
    // Rows count from 1 and are one unit high: row 3 covers 2 to 3, and its boxes start at 2.2
    // before any offset.
    return static_cast<float>(static_cast<double>(m_index) + static_cast<double>(0.2f) - 1.0);
}

BlockCollection Row::HitBlocks(float X, float Y) const
{
    BlockCollection hits;
    if (!(static_cast<float>(m_index - 1) <= Y && Y <= static_cast<float>(m_index)))
        return hits;
    for (Block* b = m_first.get(); b; b = b->NextBlock().get()) {
        float y = Y;
        if (!b->HitTest(X, y))
            continue;
        const QString key = b->Key().isEmpty() ? modVarnetta::NewKey() : b->Key();
        // Later blocks go in front: hits on A, B and C in list order come out as C, B, A.
        if (hits.isEmpty())
            hits.Add(b->shared_from_this(), key);
        else
            hits.AddBefore(b->shared_from_this(), key, 1);
    }
    return hits;
}

IRenderTarget* Row::Render(IRenderTarget& Target, bool ShowCaption)
{
    const int32_t drawStyle = Target.DrawStyle();
    Target.DrawStyle(TravinLib::dsSolid);
    const float resolution = m_parent ? m_parent->Resolution : 0.0f;
    const BlockPtr current = m_parent && m_parent->Selection() ? m_parent->Selection()->CurrentItem() : nullptr;

    Block* groupStart = nullptr;
    int32_t n = 0;
    for (Block* b = m_first.get(); b; b = b->NextBlock().get()) {
        if (!groupStart) {
            groupStart = b;
            n = 1;
        } else {
            ++n;
        }
        const float end = static_cast<float>(b->Left() + b->Width());
        // With a resolution of 0.25 and this block ending at 5, a next block starting at 4.75
        // joins the group (5 <= 5) and one at 4.9 starts a new one. The row's last block has no
        // next, so it falls through and its group is drawn.
        if (const Block* next = b->NextBlock().get()) {
            // The block after next is fetched while this group draws: a walk along the chain
            // would otherwise wait for each block in turn.
            if (const Block* after = next->NextBlock().get()) {
                __builtin_prefetch(&after->Caption());
                __builtin_prefetch(&after->NextBlock());
            }
            // Overlap is measured against the group's last block only.
            if (static_cast<float>(resolution + next->Left()) <= end)
                continue;
        }

        // Integer halving spreads the group around 0: one block gets 0, two get -0.5 and 0, three
        // get -1/3, 0 and 1/3.
        int32_t k = -(n / 2);
        Block* currentInGroup = nullptr;
        float currentOffset = 0;
        Block* g = groupStart;
        for (int32_t i = 0; i < n; ++i, ++k, g = g->NextBlock().get()) {
            const float offset = static_cast<float>(static_cast<double>(k) / n);
            // The current block keeps the offset of its place but is drawn after the others, so it
            // lies on top of its group.
            if (current && g == current.get()) {
                currentInGroup = g;
                currentOffset = offset;
            } else {
                g->Render(Target, ShowCaption, offset);
            }
        }
        if (currentInGroup)
            currentInGroup->Render(Target, ShowCaption, currentOffset);
        groupStart = nullptr;
        n = 0;
    }
    Target.DrawStyle(drawStyle);
    return &Target;
}

IRenderTarget* Row::RenderBand(IRenderTarget& Target)
{
    const int32_t drawStyle = Target.DrawStyle();
    Target.FillColor(m_rowColor);
    Target.FillStyle(m_rowStyle);
    Target.DrawStyle(TravinLib::dsTransparent);
    const float left = Target.ScaleLeft();
    const float width = Target.ScaleWidth();
    Target.Box(left, static_cast<float>(m_index - 1), static_cast<float>(left + width),
               static_cast<float>(m_index), false);
    Target.DrawStyle(drawStyle);
    return &Target;
}

bool Row::IsConsistent(int32_t& Count) const
{
    bool ok = true;
    const Block* prev = nullptr;
    for (const Block* b = m_first.get(); b; b = b->NextBlock().get()) {
        // Adds to the caller's running count, and the walk goes on after a failed check, so Count
        // takes in the whole list.
        ++Count;
        if (!b->IsConsistent() || b->ParentRow() != this || (prev && b->Left() < prev->Left()))
            ok = false;
        prev = b;
    }
    return ok;
}

} // namespace VarnettaLib
