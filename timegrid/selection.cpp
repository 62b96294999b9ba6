/*
 * Keeps a grid's selected blocks and their outlines in step. The link is the outline's Tag: it
 * holds the key of the block it belongs to, and an empty Tag marks the outline as free. Include
 * binds an outline and Exclude frees it, while Move and PlaceOutline go from the Tag back to the
 * block to work out the position. The current block is held apart from the items, so choosing it
 * does not select it. An owner must be set before Include.
 */
#include "timegrid/selection.h"

#include "timegrid/screenmetrics.h"
#include "timegrid/vbnumeric.h"

#include <algorithm>
#include <utility>

namespace VarnettaLib {

namespace {
[[noreturn]] void raise(int32_t n) { com::raiseVb(n, QStringLiteral("VarnettaLib")); }
} // namespace

BlockPtr Selection::Item(const com::Variant& Index) const { return m_items.Item(blockIndex(Index)); }

Outline& Selection::Include(const BlockPtr& block)
{
    if (!block)
        raise(com::vbeObjectNotSet);
    if (!m_owner)
        raise(com::vbeObjectNotSet);
    // Everything that can fail is checked before an outline is bound.
    if (m_items.Contains(block->Key()))
        raise(com::vbeKeyExists);
    // Rows count from 1 but outline tops from 0, so row 3 gives Top 2. Left is taken relative to
    // the grid's ScaleLeft.
    const float top = static_cast<float>(block->Row() - 1);
    const float left = static_cast<float>(block->Left() - m_owner->ScaleLeft());
    const float tpp = ScreenMetrics::current().TwipsPerPixelX;
    // 45 twips turned into pixels, but at least one: 15 twips per pixel gives 3, while 60 would
    // give 0.75 and is raised to 1.
    const int16_t border = toInteger(std::max(1.0, 45.0 / tpp));

    const int32_t count = m_owner->OutlineCount();
    int32_t i = 0;
    while (i < count && !m_owner->OutlineAt(i).Tag.isEmpty())
        ++i;
    Outline& outline = m_owner->OutlineAt(i); // index count creates a new outline
    outline.Tag = block->Key();
    outline.BorderWidth = border;
    outline.FillStyle = TravinLib::fsTransparent;
    outline.Left = left;
    outline.Top = top;
    outline.Width = block->Width();
    outline.Height = 1;
    m_items.Add(block, block->Key());
    return outline;
}

void Selection::Exclude(const com::Variant& Index)
{
    // An index that matches no item raises here, before anything has changed.
    const BlockPtr block = Item(Index);
    Outline* bound = nullptr;
    if (m_owner) {
        const int32_t count = m_owner->OutlineCount();
        for (int32_t i = 0; i < count; ++i) {
            Outline& o = m_owner->OutlineAt(i);
            if (o.Tag == block->Key()) { // exact, case-sensitive
                bound = &o;
                break;
            }
        }
    }
    m_items.Remove(block->Key());
    if (bound) {
        // The empty Tag is what lets a later Include reuse this outline.
        bound->Tag.clear();
        bound->Visible = false;
    }
}

void Selection::Clear()
{
    while (!m_items.isEmpty()) {
        const int32_t before = m_items.Count();
        const BlockPtr last = m_items.Item(before);
        last->Selected(false);
        // The grid excludes the block when told; without a grid (or when the block was already
        // deselected) it is excluded here, so the loop always ends.
        if (m_items.Count() == before && m_items.Contains(last->Key()) && m_items.Item(last->Key()) == last)
            Exclude(com::Variant(last->Key()));
    }
}

BlockPtr Selection::ChooseCurrent(const BlockCollection& Hits)
{
    if (Hits.isEmpty()) {
        Clear();
        m_current.reset();
        return nullptr;
    }
    // Steps to the hit after the current block and wraps at the end: with three hits, current 2
    // gives 3 and current 3 gives 1. A current block that is not among the hits leaves candidate
    // empty, so the first hit is taken.
    BlockPtr candidate;
    if (m_current) {
        for (int32_t i = 1; i <= Hits.Count(); ++i) {
            if (Hits.Item(i) == m_current) {
                candidate = i < Hits.Count() ? Hits.Item(i + 1) : Hits.Item(1);
                break;
            }
        }
    }
    m_current = candidate ? candidate : Hits.Item(1);
    return m_current;
}

void Selection::ForgetCurrent(const Block* block)
{
    if (block && m_current.get() == block)
        m_current.reset();
}

bool Selection::HitAny(float X, float& Y) const
{
    for (const auto& e : m_items)
        if (e.value->HitTest(X, Y))
            return true;
    return false;
}

void Selection::PlaceOutline(Outline& outline) const
{
    // Raises when the Tag names no selected block, so the outline must still be bound.
    const BlockPtr block = Item(com::Variant(outline.Tag));
    const float scaleLeft = m_owner ? m_owner->ScaleLeft() : 0.0f;
    outline.Left = static_cast<float>(block->Left() - scaleLeft);
    outline.Top = static_cast<float>(block->Row() - 1);
    outline.Width = block->Width();
}

int32_t Selection::Move(float ShiftX, int32_t ShiftRow, float ShiftWidth)
{
    if (!m_owner)
        return 0;
    int32_t n = 0;
    const int32_t count = m_owner->OutlineCount();
    for (int32_t i = 0; i < count; ++i) {
        Outline& o = m_owner->OutlineAt(i);
        if (o.Tag.isEmpty())
            continue;
        const BlockPtr block = Item(com::Variant(o.Tag));
        // Set on each move, because Include binds outlines as transparent and later changes to the
        // fill properties reach them only here.
        o.FillStyle = narrowToInteger(m_fillStyle);
        o.FillColor = m_fillColor;
        float x0 = static_cast<float>(block->Left() + ShiftX);
        float x1 = static_cast<float>(static_cast<float>(block->Width() + x0) + ShiftWidth);
        // A shrink beyond the block's width turns the edges round: Left 10, Width 4 and ShiftWidth
        // -6 give 10 and 8, swapped to Left 8 and Width 2.
        if (x0 > x1)
            std::swap(x0, x1);
        // Added in 64 bits so that the sum cannot wrap before the range check.
        const int64_t top = static_cast<int64_t>(block->Row()) + ShiftRow - 1;
        if (top < INT32_MIN || top > INT32_MAX)
            raise(com::vbeOverflow);
        o.Left = static_cast<float>(x0 - m_owner->ScaleLeft());
        o.Top = static_cast<float>(top);
        o.Width = static_cast<float>(x1 - x0);
        o.Height = 1;
        ++n;
    }
    // The owner is told once, after the last outline, and not at all when none is bound or a raise
    // ends the loop.
    if (n > 0)
        m_owner->OutlinesMoved();
    return n;
}

// Holds when each item reports itself selected and each visible outline names an item; hidden
// outlines are not checked.
bool Selection::IsConsistent() const
{
    if (!m_owner)
        return false;
    for (const auto& e : m_items)
        if (!e.value->Selected())
            return false;
    const int32_t count = m_owner->OutlineCount();
    for (int32_t i = 0; i < count; ++i) {
        const Outline& o = m_owner->OutlineAt(i);
        if (!o.Visible)
            continue;
        try {
            Item(com::Variant(o.Tag));
        } catch (const com::ComError&) {
            return false;
        }
    }
    return true;
}

} // namespace VarnettaLib
