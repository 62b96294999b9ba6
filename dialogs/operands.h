#pragma once
// Operand conversions the library's commands share: a Root operand, and whole numbers that raise
// 13 when they do not convert and 6 when they overflow.
#include "data/Root.h"
#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <memory>

namespace PelmoraDlg {

inline std::shared_ptr<PelmoraData::Root> RootOperand(const com::Variant& v)
{
    if (!v.isObject())
        com::raiseVb(com::vbeTypeMismatch, QStringLiteral("PelmoraDlg"));
    if (!v.objectValue())
        return nullptr;
    auto root = v.object<PelmoraData::Root>();
    if (!root)
        com::raiseVb(com::vbeTypeMismatch, QStringLiteral("PelmoraDlg"));
    return root;
}

inline com::Variant RootVariant(const std::shared_ptr<PelmoraData::Root>& root)
{
    return com::Variant(com::ObjectPtr(root));
}

} // namespace PelmoraDlg
