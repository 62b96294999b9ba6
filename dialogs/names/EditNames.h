#pragma once
// EditNames: adds a name to a group (a new one, or an existing one placed at the group's end),
// takes a name out of a group, or changes a name with its login, its role and the mailbox of its
// login (operations 1 insert, 2 delete, 3 update). Its dialog is PelmoraDlg.ctlEditNames, which
// also calls its load (QueryByID) and its successor (Next).
#include "data/Root.h"
#include "interfaces/IAppCommand.h"

#include <QString>
#include <memory>

namespace PelmoraDlg {

class EditNames : public TravinLib::IAppCommand, public std::enable_shared_from_this<EditNames> {
public:
    // _EditNames
    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }
    void setRoot(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    int32_t NameID = 0;
    int32_t GroupID = 0;
    int32_t LoginID = 0;
    TravinLib::IAppCommandPtr Command() { return shared_from_this(); }
    QString NameText() const { return m_text; }
    void setNameText(const QString& text) { m_text = text; }
    int32_t NameColor() const { return m_color; }
    void setNameColor(int32_t color) { m_color = color; }
    int32_t NameRole() const { return m_role; }
    void setNameRole(int32_t role) { m_role = role; }
    QString NameLogin() const { return m_login; }
    void setNameLogin(const QString& login) { m_login = login; }
    bool NameSync() const { return m_sync; }
    void setNameSync(bool sync) { m_sync = sync; }
    QString NameMailbox() const { return m_mailbox; }
    void setNameMailbox(const QString& mailbox) { m_mailbox = mailbox; }
    int32_t Owner() const { return m_owner; }

    // IAppCommand
    QString DialogClass() override { return QStringLiteral("PelmoraDlg.ctlEditNames"); }
    bool Granted() override { return true; }
    int32_t Operation() override { return m_operation; }
    void setOperation(int32_t NewOp) override { m_operation = NewOp; }
    com::Variant Operand(const QString& OpName) override;
    void setOperand(const QString& OpName, const com::Variant& RHS) override;
    bool Prepare() override;
    bool Execute() override;
    bool Undo() override { return false; }
    bool Redo() override { return false; }

    // For the editor: reads the name from the database (4291 when the session may not edit
    // it), and a fresh command for the next entry of the same kind.
    void QueryByID(int32_t ID);
    std::shared_ptr<EditNames> Next();

private:
    void Reset();
    void write();

    std::shared_ptr<PelmoraData::Root> m_root;
    int32_t m_operation = 0;
    QString m_text;
    int32_t m_color = -1;
    int32_t m_role = 0;
    QString m_login;
    bool m_sync = false;
    QString m_mailbox;
    int32_t m_owner = 2;
    QString m_storedLogin;
};

} // namespace PelmoraDlg
