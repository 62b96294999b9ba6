/*
 * Mirrors a block's Selected state into the model's Selection and looks up outlines by their tag.
 */
#include "timegrid/tests/gridownerdouble.h"

namespace VarnettaLib::testing {

void GridOwnerDouble::SelectedChanged(const BlockPtr& block)
{
    if (block->Selected()) {
        Outline& o = m_model.Selection()->Include(block);
        o.Visible = dragging;
    } else {
        m_model.Selection()->Exclude(com::Variant(block));
    }
    // Noted after the selection is updated, for deselecting as well as selecting.
    itemClicks << block->Key();
}

int32_t GridOwnerDouble::outlineOf(const QString& key)
{
    for (int32_t i = 0; i < outlines.OutlineCount(); ++i)
        if (outlines.OutlineAt(i).Tag == key)
            return i;
    return -1;
}

} // namespace VarnettaLib::testing
