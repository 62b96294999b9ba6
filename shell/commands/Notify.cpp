/*
 * Looks up one operand without adding an entry for an unknown name.
 */
#include "shell/commands/Notify.h"

namespace PelmoraShell {

com::Variant Notify::Operand(const QString& OpName)
{
    const auto it = m_operands.find(OpName);
    return it == m_operands.end() ? com::Variant() : it->second;
}

} // namespace PelmoraShell
