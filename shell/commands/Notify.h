#pragma once
// Notify: a command that carries any named operands (names compared exactly, as the scripting
// dictionary it stands for does) and answers True to every action. The command factory makes it
// with the operand "Events" to tell the open dialogs about one activity.
#include "interfaces/IAppCommand.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>

namespace PelmoraShell {

class Notify : public TravinLib::IAppCommand, public std::enable_shared_from_this<Notify> {
public:
    // The object itself as IAppCommand.
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }

    // IAppCommand
    QString DialogClass() override { return QString(); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_Operation; }
    void setOperation(int32_t NewOp) override { m_Operation = NewOp; }
    // The value under the name, else Empty.
    com::Variant Operand(const QString& OpName) override;
    // Replaces the value under the name, or adds it.
    void setOperand(const QString& OpName, const com::Variant& RHS) override { m_operands[OpName] = RHS; }
    bool Prepare() override { return true; }
    bool Execute() override { return true; }
    bool Undo() override { return true; }
    bool Redo() override { return true; }

private:
    std::map<QString, com::Variant> m_operands; // case-sensitive keys
    int32_t m_Operation = 0;
};

} // namespace PelmoraShell
