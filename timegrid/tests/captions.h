#pragma once
// The captions of a label list's rows, top to bottom: what a user reads down the list.
#include "timegrid/labellistctl.h"

#include <QStringList>

namespace VarnettaLib::testing {

inline QStringList captions(const LabelListCtl& list)
{
    QStringList out;
    for (int32_t i = 1; i <= list.ItemCount(); ++i)
        out << list.Caption(com::Variant(i));
    return out;
}

} // namespace VarnettaLib::testing
