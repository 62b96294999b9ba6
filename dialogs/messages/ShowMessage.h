#pragma once
// ShowMessage: shows the phone messages left for a name (operation 1) and deletes the shown one
// (operation 2). Its dialog is PelmoraDlg.ctlShowMessage.
#include "data/Root.h"
#include "interfaces/IAppCommand.h"

#include <QString>
#include <memory>

namespace PelmoraDlg {

class ShowMessage : public TravinLib::IAppCommand, public std::enable_shared_from_this<ShowMessage> {
public:
    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    // The message to delete (set by the dialog before operation 2), and the name shown.
    int32_t MsgID = 0;
    int32_t NameID = 0;
    // Public fields nothing reads or writes.
    int32_t TypeID = 0;
    int32_t MessageCntRead = 0;
    int32_t MessageCntUnread = 0;
    int32_t MessageCntAll = 0;
    int32_t MessageActive = 0;
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }
    // Kept for operand access only.
    QString Contact;
    QString Tlf;
    QString About;

    // IAppCommand
    QString DialogClass() override { return QStringLiteral("PelmoraDlg.ctlShowMessage"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override { m_operation = NewOp; }
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    bool Prepare() override { return true; }
    bool Execute() override;
    bool Undo() override { return false; }
    bool Redo() override { return false; }

private:
    std::shared_ptr<PelmoraData::Root> m_root;
    int32_t m_operation = 0;
};

} // namespace PelmoraDlg
