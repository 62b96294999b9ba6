#include "timegrid/blocks.h"

#include "timegrid/modvarnetta.h"

#include <cmath>

namespace VarnettaLib {

namespace {
[[noreturn]] void raise(int32_t n) { com::raiseVb(n, QStringLiteral("VarnettaLib")); }
} // namespace

Blocks::Blocks() : m_selection(std::make_shared<VarnettaLib::Selection>()) {}

Blocks::~Blocks()
{
    // The owner is going away: deselect without calling it back, then unlink every block so that
    // blocks a host still holds do not point at rows that no longer exist.
    Owner(nullptr);
    try {
        m_selection->Clear();
    } catch (const com::ComError&) {
    }
    m_rows.clear();
}

void Blocks::Owner(IGridOwner* v)
{
    m_owner = v;
    m_selection->Owner(v);
}

BlockPtr Blocks::newBlock(const QString& Key, float Left, float Width, const QString& Caption, OleColor ForeColor,
                         OleColor FillColor, int32_t FillStyle)
{
    BlockPtr block;
    if (m_spare.empty()) {
        block = std::make_shared<Block>();
    } else {
        block = std::move(m_spare.back());
        m_spare.pop_back();
        // The next block taken is written a whole row of a listing later: fetched now, it is
        // there by then.
        if (!m_spare.empty()) {
            const Block* next = m_spare.back().get();
            __builtin_prefetch(next, 1);
            __builtin_prefetch(&next->Caption(), 1);
            __builtin_prefetch(&next->NextBlock(), 1);
        }
    }
    block->Left(Left);
    block->Width(Width);
    block->SetKey(Key);
    block->Caption(Caption);
    block->ForeColor(ForeColor);
    block->FillColor(FillColor);
    block->FillStyle(FillStyle);
    return block;
}

BlockPtr Blocks::AddBlock(QString Key, int32_t Row, float Left, const float& Width, const QString& Caption,
                          OleColor ForeColor, OleColor FillColor, int32_t FillStyle)
{
    if (Key.isEmpty())
        Key = modVarnetta::NewKey();
    BlockPtr block = newBlock(Key, Left, Width, Caption, ForeColor, FillColor, FillStyle);
    VarnettaLib::Row& row = RowAt(Row);
    // Adding raises for a duplicate key before the block is linked, so it leaves nothing behind.
    m_blocks.Add(block, Key);
    row.Insert(block);
    return block;
}

std::pair<BlockPtr, bool> Blocks::FindOrAddBlock(const QString& Key, int32_t Row, float Left, float Width,
                                                 const QString& Caption, OleColor ForeColor, OleColor FillColor,
                                                 int32_t FillStyle)
{
    VarnettaLib::Row& row = RowAt(Row);
    const auto [item, added] = m_blocks.FindOrAdd(
        Key, [&] { return newBlock(Key, Left, Width, Caption, ForeColor, FillColor, FillStyle); });
    if (added)
        row.Insert(*item);
    return {*item, added};
}

BlockPtr Blocks::FindBlock(const com::Variant& Index) const { return m_blocks.Item(blockIndex(Index)); }

BlockPtr Blocks::RemoveBlock(const com::Variant& Index)
{
    const com::Variant index = blockIndex(Index);
    BlockPtr block = m_blocks.Item(index);
    block->Selected(false);
    if (VarnettaLib::Row* row = block->ParentRow())
        row->Unlink(*block);
    m_blocks.Remove(index);
    m_selection->ForgetCurrent(block.get());
    return block;
}

void Blocks::ClearBlocks()
{
    m_selection->Clear();
    // Every block on a row is in the list: its links go in list order, whose blocks are known
    // up front, rather than along each row's chain, where every block waits for the one before.
    // The rows then only let go of their first blocks.
    for (const auto& entry : m_blocks) {
        entry.value->TakeNext();
        entry.value->ParentRow(nullptr);
    }
    for (auto& row : m_rows)
        row->Clear();
    // A block someone still holds keeps its state; every other one goes back to a new block's.
    m_spare.reserve(m_spare.size() + static_cast<size_t>(m_blocks.Count()));
    for (const auto& entry : m_blocks)
        if (entry.value.use_count() == 1) {
            *entry.value = Block();
            m_spare.push_back(entry.value);
        }
    m_blocks.Clear();
    m_selection->ForgetCurrent(m_selection->CurrentItem().get());
}

void Blocks::SetRowCount(int32_t N)
{
    while (RowCount() > N && RowCount() > 0) {
        VarnettaLib::Row& last = *m_rows.back();
        // Deselect first: a selected block in no row could never be deselected again.
        std::vector<BlockPtr> selected;
        for (Block* b = last.FirstBlock().get(); b; b = b->NextBlock().get())
            if (b->Selected())
                selected.push_back(b->shared_from_this());
        for (const auto& b : selected)
            b->Selected(false);
        last.Clear();
        m_rows.pop_back();
    }
    while (RowCount() < N)
        m_rows.push_back(std::make_unique<VarnettaLib::Row>(this, RowCount() + 1));
}

VarnettaLib::Row& Blocks::RowAt(int32_t Index) const
{
    if (Index < 1 || Index > RowCount())
        raise(com::vbeSubscript);
    return *m_rows[static_cast<size_t>(Index - 1)];
}

BlockCollection Blocks::HitBlocks(float X, float Y) const
{
    if (!(Y >= 0 && Y < static_cast<float>(RowCount())))
        return {};
    const auto row = static_cast<int32_t>(std::floor(static_cast<float>(Y + 1.0f)));
    if (row < 1 || row > RowCount())
        return {};
    return RowAt(row).HitBlocks(X, Y);
}

BlockPtr Blocks::HitSelect(float X, float Y) { return m_selection->ChooseCurrent(HitBlocks(X, Y)); }

IRenderTarget* Blocks::RenderBlocks(IRenderTarget& Target, bool ShowCaption)
{
    Resolution = Target.ScaleX(0.5f, TravinLib::smPixels, TravinLib::smUser);
    const int32_t topRow = m_owner ? m_owner->TopRow() : 1;
    for (auto& row : m_rows)
        if (row->Index() >= topRow)
            row->Render(Target, ShowCaption);
    return &Target;
}

IRenderTarget* Blocks::RenderGrid(IRenderTarget& Target)
{
    for (auto& row : m_rows)
        row->RenderBand(Target);
    Target.ForeColor(0);
    Target.LineWeight(1);
    for (int32_t i = 0; i <= RowCount(); ++i) {
        const float left = Target.ScaleLeft();
        const float right = static_cast<float>(left + Target.ScaleWidth());
        Target.Line(left, static_cast<float>(i), right, static_cast<float>(i));
    }
    return &Target;
}

VarnettaLib::Row& Blocks::MoveToRow(Block& block, int32_t NewRow)
{
    // The row is checked first, so a bad number leaves the block where it was.
    VarnettaLib::Row& target = RowAt(NewRow);
    const BlockPtr self = block.shared_from_this();
    if (VarnettaLib::Row* row = block.ParentRow())
        row->Unlink(block);
    target.Insert(self);
    return target;
}

bool Blocks::IsConsistent() const
{
    if (!m_selection)
        return false;
    int32_t count = 0;
    bool ok = true;
    for (const auto& row : m_rows)
        if (!row->IsConsistent(count))
            ok = false;
    return ok && count == m_blocks.Count();
}

void Blocks::SelectedChanged(Block& block)
{
    if (m_owner)
        m_owner->SelectedChanged(block.shared_from_this());
}

} // namespace VarnettaLib
