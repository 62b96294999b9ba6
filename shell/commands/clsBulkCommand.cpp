/*
 * Passes each command call on to the held commands in the order they were added. Setters and
 * actions reach all of them, the operation and operand getters ask just the first, and Granted
 * stops at the first refusal. Add hands nothing on to a newcomer, so commands must be added before
 * the operation and operands are set.
 */
#include "shell/commands/clsBulkCommand.h"

#include "data/Root.h"
#include "platform/com/comerror.h"

namespace PelmoraShell {

void clsBulkCommand::Add(TravinLib::IAppCommandPtr NewCmd, const QString& NewKey)
{
    // Refused here because the loops below call every held command without a null check.
    if (!NewCmd)
        com::raiseVb(com::vbeObjectNotSet);
    m_commands.Add(std::move(NewCmd), NewKey);
}

const TravinLib::IAppCommandPtr& clsBulkCommand::first() const
{
    if (m_commands.isEmpty())
        com::raiseVb(com::vbeSubscript);
    return m_commands.Item(1);
}

bool clsBulkCommand::Granted()
{
    for (const auto& cmd : m_commands.Values())
        if (!cmd->Granted())
            return false;
    return true;
}

int32_t clsBulkCommand::Operation()
{
    return first()->Operation();
}

void clsBulkCommand::setOperation(int32_t NewOp)
{
    for (const auto& cmd : m_commands.Values())
        cmd->setOperation(NewOp);
}

com::Variant clsBulkCommand::Operand(const QString& OpName)
{
    return first()->Operand(OpName);
}

void clsBulkCommand::setOperand(const QString& OpName, const com::Variant& RHS)
{
    for (const auto& cmd : m_commands.Values())
        cmd->setOperand(OpName, RHS);
    if (OpName.compare(QLatin1String("Root"), Qt::CaseInsensitive) == 0) {
        if (!RHS.isObject())
            com::raiseVb(com::vbeTypeMismatch);
        auto root = RHS.object<PelmoraData::Root>();
        // An object of another class raises, by which time the held commands already have the
        // value; Nothing passes and clears Root.
        if (RHS.objectValue() && !root)
            com::raiseVb(com::vbeTypeMismatch);
        Root = std::move(root);
    }
}

bool clsBulkCommand::Prepare()
{
    bool all = true;
    // Prepare stands left of the && so that it still runs after an earlier False.
    for (const auto& cmd : m_commands.Values())
        all = cmd->Prepare() && all;
    return all;
}

bool clsBulkCommand::Execute()
{
    for (const auto& cmd : m_commands.Values())
        cmd->Execute();
    return false;
}

bool clsBulkCommand::Undo()
{
    for (const auto& cmd : m_commands.Values())
        cmd->Undo();
    return false;
}

bool clsBulkCommand::Redo()
{
    for (const auto& cmd : m_commands.Values())
        cmd->Redo();
    return false;
}

} // namespace PelmoraShell
