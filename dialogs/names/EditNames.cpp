/*
 * Carries one change to a name and writes it to the database. Callers set its state through typed
 * members or through operands addressed by name, and Prepare clears it for an insert or loads the
 * stored name for the other operations. Execute runs write, which deals with the login account and
 * the name according to m_operation. m_storedLogin, set by QueryByID, is what lets an update tell
 * a changed or removed login from an untouched one.
 */
#include "dialogs/names/EditNames.h"

#include "data/Accounts.h"
#include "data/Names.h"
#include "data/clsPermissions.h"
#include "dialogs/frame/modPelmoraDlg.h"
#include "dialogs/operands.h"

namespace PelmoraDlg {

// Operand names are compared with their case; an unknown one gives an empty Variant here, whereas
// setOperand ignores it.
com::Variant EditNames::Operand(const QString& OpName)
{
    if (OpName == QLatin1String("Root"))
        return RootVariant(m_root);
    if (OpName == QLatin1String("GroupID"))
        return com::Variant(GroupID);
    if (OpName == QLatin1String("NameID"))
        return com::Variant(NameID);
    if (OpName == QLatin1String("NameText"))
        return com::Variant(m_text);
    if (OpName == QLatin1String("Role"))
        return com::Variant(m_role);
    if (OpName == QLatin1String("Login"))
        return com::Variant(m_login);
    if (OpName == QLatin1String("LoginID"))
        return com::Variant(LoginID);
    if (OpName == QLatin1String("Sync"))
        return com::Variant(m_sync);
    if (OpName == QLatin1String("Mailbox"))
        return com::Variant(m_mailbox);
    if (OpName == QLatin1String("Color"))
        return com::Variant(m_color);
    return {};
}

void EditNames::setOperand(const QString& OpName, const com::Variant& RHS)
{
    if (OpName == QLatin1String("Root"))
        m_root = RootOperand(RHS);
    else if (OpName == QLatin1String("GroupID"))
        GroupID = com::CLng(RHS);
    else if (OpName == QLatin1String("NameID"))
        NameID = com::CLng(RHS);
    else if (OpName == QLatin1String("NameText"))
        m_text = com::CStr(RHS);
    else if (OpName == QLatin1String("Role"))
        m_role = com::CLng(RHS);
    else if (OpName == QLatin1String("Login"))
        m_login = com::CStr(RHS);
    else if (OpName == QLatin1String("LoginID"))
        LoginID = com::CLng(RHS);
    else if (OpName == QLatin1String("Sync"))
        m_sync = com::CBool(RHS);
    else if (OpName == QLatin1String("Mailbox"))
        m_mailbox = com::CStr(RHS);
    else if (OpName == QLatin1String("Color"))
        m_color = com::CLng(RHS);
}

bool EditNames::Prepare()
{
    // An insert clears NameID even if a caller has set it, so an existing name has to be chosen
    // after Prepare.
    if (m_operation == TravinLib::ecoInsert)
        Reset();
    else
        QueryByID(NameID);
    return true;
}

void EditNames::Reset()
{
    NameID = 0;
    m_text.clear();
    m_owner = PelmoraData::esgManagers;
    m_color = -1;
}

void EditNames::QueryByID(int32_t ID)
{
    auto names = m_root->CreateNames();
    QString text;
    QString login;
    int32_t color = 0;
    int32_t session = 0;
    int32_t owner = 0;
    names->Query(ID, text, color, session, login, owner);
    // The members are assigned only after this check, so a refused name leaves the command as it
    // was.
    if (!names->Granted(3, ID))
        RaiseAppError(4291, QString(), QString());
    const int32_t role = names->Role(ID);
    m_text = text;
    m_color = color;
    m_owner = owner;
    m_role = role;
    m_login = login;
    m_storedLogin = login;
    m_mailbox = names->Mailbox(ID);
}

std::shared_ptr<EditNames> EditNames::Next()
{
    auto next = std::make_shared<EditNames>();
    next->Reset();
    next->setOperation(Operation());
    next->GroupID = GroupID;
    // Reset sets the colour to -1, so the current one is copied after it; text, login and role
    // start fresh.
    next->m_color = m_color;
    next->m_root = m_root;
    return next;
}

bool EditNames::Execute()
{
    // A failure rolls the unit of work back, with any name this call added: the command must
    // not keep pointing at it, or the next OK would map a name that no longer exists.
    const int32_t before = NameID;
    try {
        write();
    } catch (...) {
        NameID = before;
        throw;
    }
    return false;
}

void EditNames::write()
{
    auto names = m_root->CreateNames();
    auto accounts = m_root->CreateAccounts();
    // The key is looked up afresh from the login text, so a LoginID set by the caller has no
    // effect here; 0 is taken to mean that no account has this login.
    LoginID = 0;
    if (!m_login.isEmpty()) {
        int32_t session = 0;
        com::Variant nameKey;
        accounts->Query(m_login, LoginID, session, nameKey);
    }
    const QString mailbox = !m_login.isEmpty() && m_sync ? m_login : QString();

    switch (m_operation) {
    case TravinLib::ecoInsert:
        if (NameID == PelmoraData::esuSuperUser)
            RaiseAppError(4899, QString(), QString());
        // An existing name is only mapped into the group; its text, login, role and mailbox are
        // not written.
        if (NameID != 0) {
            names->Map(NameID, GroupID, 0);
            break;
        }
        NameID = names->AddNew(m_text, m_color, PelmoraData::esgManagers);
        if (!m_login.isEmpty()) {
            if (LoginID != 0)
                accounts->Attach(NameID, m_login);
            else
                LoginID = accounts->AddNew(m_login, com::Variant(NameID));
        }
        names->setMailbox(NameID, mailbox);
        names->setRole(NameID, m_role);
        names->Map(NameID, GroupID, 0);
        // Cleared so that running the command again adds another name instead of taking the branch
        // that maps an existing one.
        NameID = 0;
        break;
    case TravinLib::ecoDelete:
        NameID = names->Unmap(NameID, GroupID);
        break;
    case TravinLib::ecoUpdate:
        if (LoginID != 0) {
            accounts->Attach(NameID, m_login);
        } else if (m_login.isEmpty() || m_role == PelmoraData::esrNone) {
            // A login text without an account and with role esrNone makes no account here; it
            // still goes to setMailbox below when m_sync is set.
            if (!m_storedLogin.isEmpty() && m_login.isEmpty()) {
                // The login is freed while it still belongs to this name: that is what lets a
                // manager remove it at all.
                accounts->Remove(m_storedLogin);
                accounts->Detach(NameID);
                if (m_role < PelmoraData::esrNone)
                    m_role = PelmoraData::esrNone;
            }
        } else {
            // A new login name replaces the old one: the old login must not open the name any more.
            if (!m_storedLogin.isEmpty() && m_storedLogin != m_login) {
                accounts->Remove(m_storedLogin);
                accounts->Detach(NameID);
            }
            LoginID = accounts->AddNew(m_login, com::Variant(NameID));
        }
        // The key that Update returns is the one the mailbox and the role are then stored under.
        NameID = names->Update(NameID, m_text, m_color, m_owner);
        names->setMailbox(NameID, mailbox);
        names->setRole(NameID, m_role);
        break;
    default:
        break;
    }
}

} // namespace PelmoraDlg
