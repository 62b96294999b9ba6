#pragma once
// SuperUser: the administrator session. While a started object runs, the session's account acts
// as the built-in super user (name 1, esuSuperUser) with its administrator rights, without
// logging out; ending the session gives the account back its own name and rights. Root::SuperUser
// makes and starts one; ChangePassword replaces the super-user password.
//
// The password is kept as a salted hash (libsodium's crypto_pwhash_str) in the "Password" row of
// the shared settings, never in clear and never logged; it is checked here, in the client,
// before anything in the database changes. While no password is set, only a session whose name
// is an administrator's may start a session, and only with the empty password.
//
// The end of a session runs queries, so it belongs inside the caller's unit of work: call End()
// there. The destructor calls End() as well but never raises; when it fails there (no unit of
// work, a lost connection), the account stays at name 1. For that case a start records the
// account's own name in the settings row "SuperUser." + account, and the account's next Login
// gives it its own name back (RepairSuperUserSession).
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace Velkor {
class Database;
}

namespace PelmoraData {

class Root;

inline const QString kSuperUserClsid = QStringLiteral("{DBA8D55B-B0AF-4C17-A778-E2BEBF1D6678}");
inline const QString kIID__SuperUser = QStringLiteral("{71197342-BD47-4EB1-A5A8-21A87DC2FD73}");

// The settings row that records an account's own name while its super-user session runs.
QString SuperUserSessionProperty(const QString& account);

class __attribute__((visibility("default"))) SuperUser : public virtual com::Object,
                                                        public std::enable_shared_from_this<SuperUser> {
public:
    // Ends a running session; never raises.
    ~SuperUser() override;
    SuperUser(const SuperUser&) = delete;
    SuperUser& operator=(const SuperUser&) = delete;

    // Replaces the super-user password by NewPassword (none when empty) when OldPassword is the
    // current one, or when none is set. True when the password was replaced; a wrong old password
    // gives false and changes nothing. Raises 91 once the session has ended.
    bool ChangePassword(const QString& OldPassword, const QString& NewPassword);

    // Ends the session: the account gets its own name back (where it still holds name 1), the
    // record of the session goes, and the session reloads its own permissions. Does nothing once
    // ended, nor for an account that was name 1 already. Errors reach the caller; call it again
    // after one, or let the destructor try.
    void End();

    // The account's own name key: Null before a start, the key while running, 0 after the end.
    com::Variant OwnName() const { return m_ownName; }
    bool Running() const { return m_root != nullptr; }

private:
    friend class PelmoraData::Root;
    SuperUser() : m_ownName(com::Variant::null()) {}
    static std::shared_ptr<SuperUser> create() { return std::shared_ptr<SuperUser>(new SuperUser()); }
    // Checks Passwd and starts the session on root: raises 911 (the account has no name; the
    // description is the account) or 903 (wrong password) before anything changes. Returns this.
    std::shared_ptr<SuperUser> Start(const std::shared_ptr<PelmoraData::Root>& root, const QString& Passwd);

    std::shared_ptr<PelmoraData::Root> m_root;
    QString m_account;
    com::Variant m_ownName;
};

using SuperUserPtr = std::shared_ptr<SuperUser>;

// Called by Login once the account's session is written: an account at name 1 whose super-user
// session was never ended (a crash) gets back the own name its start recorded, and the record
// goes. An account at name 1 without a record is left alone; it may belong there.
void RepairSuperUserSession(Root& root, const QString& account);

// Stores the super-user password of Database inside the caller's unit of work on it, without a
// session: for a program that prepares a database (the converter). A text in clear is hashed, a
// stored hash (as ChangePassword writes it) is kept as it is, and an empty text, Empty or Null
// sets none. With OnlyWhenNone a database that has a password keeps it. True when the password
// row was written. Nothing of the value is logged.
bool StoreSuperUserPassword(Velkor::Database& Database, const com::Variant& Password, bool OnlyWhenNone);

} // namespace PelmoraData
