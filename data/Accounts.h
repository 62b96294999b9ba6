#pragma once
// Accounts: the login slots of T_Users. A slot is free (empty user name), claimed (a login name
// without a name of the calendar) or in use (a login attached to a name); a name has at most one
// account in use. The collection lists the accounts, claims a slot for a login and attaches it
// to a name (an existing one, or one made for it), attaches and detaches, frees a slot, reads
// one account and counts the slots and the accounts logged on.
//
// A database made from the template has no slot: AddNew adds one when none is free, so that
// the first login of a new database works. The first account attached in a new database makes
// its name an administrator (the administrators' group then holds only the super user).
//
// Who may change logins: AddNew, Attach and Detach need the right to edit the target name, and
// an administrator when that name is the super user (or nobody) or an administrator's; Remove
// needs the right to edit the name the login is attached to, or an administrator when it is
// attached to none. Refusals raise 4291 and change nothing. The one exception is a login's
// first use (Root::Login with a name to attach): a login that has no slot may attach itself,
// and only to a name that has no account and is not an administrator's, or to a new name.
//
// Made by Root::CreateAccounts; keeps nothing but its Root.
#include "platform/com/events.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraData {

class Root;

inline const QString kAccountsClsid = QStringLiteral("{9C5566B4-F248-4B29-A9A0-E1E5A214CB43}");
inline const QString kIID__Accounts = QStringLiteral("{1B6DFB7C-5A85-4495-8EDF-51466F0D0968}");
inline const QString kDIID___Accounts = QStringLiteral("{57AEEAB8-1F53-4287-982B-B750294C3331}");

// The event interface of Accounts. OnUpdate is part of the interface but never raised.
class AccountsEvents {
public:
    virtual ~AccountsEvents() = default;
    virtual void OnClear() {}
    virtual void OnAdd(int32_t UserKey, const QString& UserName, int32_t Session, const com::Variant& NameKey)
    {
        (void)UserKey, (void)UserName, (void)Session, (void)NameKey;
    }
    virtual void OnUpdate(int32_t UserKey, const QString& UserName, int32_t Session, const com::Variant& NameKey)
    {
        (void)UserKey, (void)UserName, (void)Session, (void)NameKey;
    }
    virtual void OnRemove(const QString& UserName) { (void)UserName; }
    virtual void OnAttached(int32_t NameKey, const QString& UserName) { (void)NameKey, (void)UserName; }
    // The name key as decimal text.
    virtual void OnDetached(const QString& NameKey) { (void)NameKey; }
};

class __attribute__((visibility("default"))) Accounts : public virtual com::Object {
public:
    Accounts() = default;
    ~Accounts() override;
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    com::EventSource<AccountsEvents>& events() { return m_events; }

    // OnClear, then one OnAdd per slot in use or claimed (free slots are skipped); the count.
    int32_t Enumerate();
    // The user name of every slot, free ones ("") included, as a 0-based array; "" when the
    // table is empty.
    com::Variant EnumerateArray();

    // Claims the slot of UserName (its own, else the lowest free one, else a new one) and
    // attaches it to Name: a name key (32-bit integer), or a text for which a new name is made
    // (colour -1, owner group 2). Another kind of Name raises 4890 after the claim. Returns the
    // account key; 0 for an empty UserName. The session's role follows only when UserName is
    // the session's own login.
    int32_t AddNew(const QString& UserName, const com::Variant& Name);
    // Frees the slot of UserName. Returns 0.
    int32_t Remove(const QString& UserName);
    // The out values change only when UserName has a slot. Returns the account key, or 0.
    int32_t Query(const QString& UserName, int32_t& UserKey, int32_t& Session, com::Variant& NameKey);
    // As Query, setting UserKey and Session to 0 when nothing is found.
    int32_t QueryVariant(const QString& UserName, com::Variant& UserKey, com::Variant& Session,
                         com::Variant& NameKey);
    // Detaches the name's account, then attaches the slot of UserName to the name. Returns the
    // number of slots attached; when UserName has no slot, 0 and nothing changes. A login
    // attached to another name needs the right to change that name's login as well (4291).
    int32_t Attach(int32_t NameKey, const QString& UserName);
    // The name's account keeps its slot and login but loses the name. Returns 0.
    int32_t Detach(int32_t NameKey);
    // The number of slots, free ones included.
    int32_t Count();
    // The number of accounts logged on with a name.
    int32_t CountActive();

    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }

    // For the data layer's own classes: sets the login of slot UserID ("" as Null). Returns 0.
    int32_t updateLogin(int32_t UserID, const QString& UserName);

private:
    friend class PelmoraData::Root;
    void Init(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    PelmoraData::Root& root() const;

    // AddNew; firstUse is the login attaching itself (Root::Login with a name).
    int32_t addNew(const QString& UserName, const com::Variant& Name, bool firstUse);
    // Raises 4291 unless the session may change the login of name NameKey.
    void requireNameRight(int32_t NameKey);
    // Raises 4291 unless a login without a slot may attach itself to Name.
    void requireFirstUse(const QString& UserName, const com::Variant& Name);
    // Claims a slot for UserName, adding a free one when there is none.
    void claimSlot(const QString& UserName);

    std::shared_ptr<PelmoraData::Root> m_root;
    com::EventSource<AccountsEvents> m_events;
};

using AccountsPtr = std::shared_ptr<Accounts>;

} // namespace PelmoraData
