#pragma once
// EditGroups: creates a group, changes a group's text or deletes a group (operations 1 insert,
// 2 delete, 3 update). Its dialog is PelmoraDlg.ctlEditGroups.
#include "data/Root.h"
#include "interfaces/IAppCommand.h"

#include <QString>
#include <memory>

namespace PelmoraDlg {

class EditGroups : public TravinLib::IAppCommand, public std::enable_shared_from_this<EditGroups> {
public:
    // _EditGroups
    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    int32_t GroupID = 0;
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }
    QString GroupName() const { return m_name; }
    void setGroupName(const QString& name) { m_name = name; }
    int32_t Owner() const { return m_owner; }

    // IAppCommand
    QString DialogClass() override { return QStringLiteral("PelmoraDlg.ctlEditGroups"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override { m_operation = NewOp; }
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    bool Prepare() override;
    bool Execute() override;
    bool Undo() override { return false; }
    bool Redo() override { return false; }

    // For the editor: back to a new group, and loading the group GroupID.
    void Reset();
    void FetchEdit();

private:
    std::shared_ptr<PelmoraData::Root> m_root;
    int32_t m_operation = 0;
    QString m_name;
    int32_t m_owner = 1;
};

} // namespace PelmoraDlg
