#pragma once
// clsNullCommand: the operands of the current selection, published to the open dialogs through
// the executor's Operands. It changes no data: every action answers False. Operand names are
// compared without regard to case. Its dialog control, ctlNullCommand, is never shown.
#include "interfaces/IAppCommand.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraData {
class Root;
}

namespace PelmoraShell {

inline const QString kNullCommandDialog = QStringLiteral("PelmoraShell.ctlNullCommand");

class clsNullCommand : public TravinLib::IAppCommand, public std::enable_shared_from_this<clsNullCommand> {
public:
    // The operands it knows; callers may set them directly.
    int32_t GroupID = 0;
    int32_t NameID = 0;
    int32_t TypeID = 0;
    int32_t EventID = 0;
    int32_t Instance = 0;
    double DtgStart = 0; // OLE date
    std::shared_ptr<PelmoraData::Root> Root;
    com::Variant Events; // the selection array, or Empty

    TravinLib::IAppCommandPtr AsCommand() { return shared_from_this(); }

    // IAppCommand
    QString DialogClass() override { return kNullCommandDialog; }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_Operation; }
    void setOperation(int32_t NewOp) override { m_Operation = NewOp; }
    // "ROOT", "GROUPID", "NAMEID", "TYPEID", "EVENTID", "INSTANCE", "DTGSTART", "EVENTS" in any
    // case; any other name reads Empty.
    com::Variant Operand(const QString& OpName) override;
    // Integers through CLng (13, 6), the date through CDate, "ROOT" only a data session or
    // Nothing (13); any other name is ignored.
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    bool Prepare() override { return false; }
    bool Execute() override { return false; }
    bool Undo() override { return false; }
    bool Redo() override { return false; }

private:
    int32_t m_Operation = 0;
};

} // namespace PelmoraShell
