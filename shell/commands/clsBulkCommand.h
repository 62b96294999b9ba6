#pragma once
// clsBulkCommand: one command made of several, for an action on several selected activities. It
// keeps no operation and no operands of its own but hands them to its commands, and it is an
// IAppCommand itself, so the executor and the dialog host treat it like any other command. Its
// dialog control, ctlBulkCommand, runs it as soon as it is shown.
//
// A failure of one held command stops the loop it is in and reaches the caller; the composite
// undoes nothing itself (the unit of work around it does).
#include "common/keyedcollection.h"
#include "interfaces/IAppCommand.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace PelmoraData {
class Root;
}

namespace PelmoraShell {

inline const QString kBulkCommandDialog = QStringLiteral("PelmoraShell.ctlBulkCommand");

class clsBulkCommand : public TravinLib::IAppCommand, public std::enable_shared_from_this<clsBulkCommand> {
public:
    // Set when the operand "Root" (any case) is set on the composite; read by its control.
    std::shared_ptr<PelmoraData::Root> Root;

    // The held command at a 1-based position (a number) or under a key (a text, compared without
    // regard to case); 9 for a position out of range, 5 for an unknown key.
    TravinLib::IAppCommandPtr Item(const com::Variant& Index) const { return m_commands.Item(Index); }
    // The held commands in order (a For Each over the composite).
    std::vector<TravinLib::IAppCommandPtr> NewEnum() const { return m_commands.Values(); }
    int32_t Count() const { return m_commands.Count(); }
    // Appends under a key; a key already held raises 457 and adds nothing, Nothing raises 91.
    void Add(TravinLib::IAppCommandPtr NewCmd, const QString& NewKey);
    void Remove(const QString& Key) { m_commands.Remove(Key); }

    TravinLib::IAppCommandPtr AsCommand() { return shared_from_this(); }

    // IAppCommand
    QString DialogClass() override { return kBulkCommandDialog; }
    // The And of the held commands; True when none is held.
    bool Granted() override;
    // The first held command's; 9 when none is held.
    int32_t Operation() override;
    void setOperation(int32_t NewOp) override;
    com::Variant Operand(const QString& OpName) override;
    // Sets the operand on every held command under the name as given; "Root" in any case then
    // sets Root too (13 when the value is no data session).
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    // Prepares all, also after a False; the And of their answers (True when none is held).
    bool Prepare() override;
    // Each calls all held commands in order and answers False.
    bool Execute() override;
    bool Undo() override;
    bool Redo() override;

private:
    const TravinLib::IAppCommandPtr& first() const;

    common::KeyedCollection<TravinLib::IAppCommandPtr> m_commands;
};

} // namespace PelmoraShell
