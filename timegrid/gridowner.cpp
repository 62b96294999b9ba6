/*
 * Grows the outline array on lookup: with one element, index 3 appends three more; a negative
 * index raises instead.
 */
#include "timegrid/gridowner.h"

#include "platform/com/comerror.h"

namespace VarnettaLib {

Outline& OutlineArray::OutlineAt(int32_t index)
{
    if (index < 0)
        com::raiseVb(com::vbeSubscript, QStringLiteral("VarnettaLib"));
    while (OutlineCount() <= index)
        m_items.emplace_back();
    return m_items[static_cast<size_t>(index)];
}

} // namespace VarnettaLib
