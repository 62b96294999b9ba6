#pragma once
// Names: the collection of the calendar's names, the people and resources whose activities the
// time grid shows (T_Names): a text, a colour and an owner group each. An account may be attached
// to a name; its role follows from its membership in the three standard groups; it may carry a
// mailbox link for an outside synchroniser (T_SyncNames) and free-form information tags
// (T_NameInfo). Each group shows an ordered list of names (Map, Unmap; see clsMembership).
//
// Every enumeration, Query, AddNew and Owner writes the owner of each name it reads into the
// session's permission maps; Granted answers from them, so a name this session has not read yet
// is refused. Events are raised synchronously from inside the member, before it returns.
//
// Names 0 (nobody) and 1 (the super user) may be changed by administrators only: Update,
// Remove, Mailbox, Info, Role and Map refuse everybody else, although Granted answers yes for
// editing them (Granted stays the plain rule that its callers know).
//
// Made by Root::CreateNames. Besides its Root it keeps Group (the key of the last group listed)
// and the mark of a running position repair.
#include "data/clsMembership.h"
#include "platform/ado/ado.h"
#include "platform/com/events.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraData {

class Root;

inline const QString kNamesClsid = QStringLiteral("{5941A660-CCE1-4412-82EA-CF497FD70AEA}");
inline const QString kIID__Names = QStringLiteral("{047023A2-EBC9-49F2-B88B-BA0EE8B5F7EC}");
inline const QString kDIID___Names = QStringLiteral("{50767360-1767-41E8-A5D8-5930923C10A9}");

// The state of a synchronisation mark (T_SyncEvents, T_SyncNames, T_SyncTypes). The data layer
// writes 1, 2 and 3; the others belong to the outside synchroniser.
enum ESyncState : int32_t {
    essSync = -1,
    essIdle = 0,
    essDelete = 1,
    essUpdate = 2,
    essCreate = 3,
    essDeleteExt = 4,
    essUpdateExt = 5,
    essCreateExt = 6,
};

// The event interface of Names. The mapping events carry the keys as decimal text.
class NamesEvents {
public:
    virtual ~NamesEvents() = default;
    virtual void OnClear() {}
    virtual void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t UserSession, int32_t OwnerKey)
    {
        (void)Key, (void)Name, (void)Color, (void)UserSession, (void)OwnerKey;
    }
    virtual void OnUpdate(int32_t Key, const QString& Name, int32_t Color, int32_t OwnerKey)
    {
        (void)Key, (void)Name, (void)Color, (void)OwnerKey;
    }
    virtual void OnRemove(int32_t Key) { (void)Key; }
    virtual void OnMapped(const QString& NameKey, const QString& GroupKey) { (void)NameKey, (void)GroupKey; }
    virtual void OnUnmapped(const QString& NameKey, const QString& GroupKey) { (void)NameKey, (void)GroupKey; }
    virtual void OnInfoClear(int32_t NameID) { (void)NameID; }
    virtual void OnInfoAdd(int32_t NameID, const QString& InfoTag, const QString& InfoValue)
    {
        (void)NameID, (void)InfoTag, (void)InfoValue;
    }
};

class __attribute__((visibility("default"))) Names : public virtual com::Object, private MembershipHost {
public:
    Names();
    ~Names() override;
    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;

    com::EventSource<NamesEvents>& events() { return m_events; }

    // The group key given to the last Enumerate or EnumerateArray (0 until then).
    int32_t Group() const { return m_group; }

    // Event forms: OnClear, then one OnAdd per name; they return the count.
    // The names of the group, by position. GroupKey 0 or less: every name without an account
    // that is in some group, each once.
    int32_t Enumerate(int32_t GroupKey);
    // The names visible to the account, by text.
    int32_t EnumerateAll();
    // The names other than the super user that are in no group and have no account.
    int32_t EnumerateUnused();
    // Array forms of the same lists: the name keys as a 0-based array, or "" when none.
    com::Variant EnumerateArray(int32_t GroupKey);
    com::Variant EnumerateAllArray();
    com::Variant EnumerateUnusedArray();

    // OnInfoClear, then one OnInfoAdd per tag of the name in position order; returns the count.
    int32_t EnumerateInfoTags(int32_t NameID);
    // The tags of the name in position order as a 0-based array of strings; Empty when none.
    com::Variant EnumerateInfoTagsArray(int32_t NameID);

    // Administrators only (4290). Returns the new key, or 0 when it cannot be read back.
    int32_t AddNew(const QString& Name, int32_t Color, int32_t OwnerID = 0);
    // Needs the right to edit the name (4291). Returns ID, or 0 when no such name exists.
    int32_t Update(int32_t ID, const QString& Name, int32_t Color, int32_t OwnerID);
    // Needs the right to delete the name (4292). The mailbox link goes first; the name's
    // activities, memberships, messages and tags go with it. A name that still has an account
    // is refused by the database. Returns 0.
    int32_t Remove(int32_t ID);
    // The out values change only when the name is found. Returns ID or 0.
    int32_t Query(int32_t ID, QString& Name, int32_t& Color, int32_t& Session, QString& UserName, int32_t& OwnerID);
    // As Query without the account's user name, setting the variants to "", 0, 0 and 0 when
    // nothing is found.
    int32_t QueryVariant(int32_t ID, com::Variant& Name, com::Variant& Color, com::Variant& Session,
                         com::Variant& OwnerID);

    // Puts the name into the group, at Position when that is not 0 (4191 / 4291 when refused).
    int32_t Map(int32_t NameKey, int32_t GroupKey, int32_t Position = 0);
    // Takes the name out of the group and closes the gap (4191 / 4292 / 4295 / 4296).
    int32_t Unmap(int32_t NameKey, int32_t GroupKey);

    // The mailbox key of the name's link, or "".
    QString Mailbox(int32_t NameID);
    // Needs the right to edit the name (4291). "" removes the link. Another text makes a link
    // when there is none, and replaces the text of one the synchroniser has not taken up yet
    // (state essCreate); a link in any other state is kept, and the log says so.
    void setMailbox(int32_t NameID, const QString& NewMailbox);

    // The value of the tag (its first 32 characters; letter case does not matter), or "".
    QString Info(int32_t NameID, const QString& Tag = QString(), int32_t Pos = 0);
    // Needs the right to edit the name (4291). Pos 0 or more writes the tag at that position
    // (an empty NewInfo stores no value); Pos below 0 deletes it. An empty Tag changes nothing.
    void setInfo(int32_t NameID, const QString& Tag, int32_t Pos, const QString& NewInfo);

    // esrAdmin, esrManager or esrUser by the lowest-numbered group the name is in; esrNone when
    // that is no standard group or there is none.
    int32_t Role(int32_t NameID);
    // Needs the right to edit the name (4291); writes the role's pattern of standard groups
    // through Map and Unmap. Other values change nothing.
    void setRole(int32_t NameID, int32_t NewRole);

    // Operation 1 add, 2 delete, 3 edit.
    bool Granted(int32_t Operation, int32_t ID) override;

    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }

    // For the data layer's own classes. Writes the row; true when exactly one row was touched.
    // No check, log line or event.
    bool updateName(int32_t ID, const QString& Name, int32_t Color, int32_t OwnerID);
    // Reads the name's owner group into the owner map and returns it; 0 (map unchanged) when the
    // name does not exist. No check, log line or event.
    int32_t Owner(int32_t NameID);

private:
    friend class PelmoraData::Root;
    void Init(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    PelmoraData::Root& root() const;
    // Names 0 and 1 are for administrators only: raises Number for anybody else.
    void requireAdminFor(int32_t ID, int32_t Number);

    // The three lists of names: members of a group, visible to the account, in no group. A
    // group key of 0 or less lists every name that is in some group, once per membership.
    ado::RecordsetPtr openList(MemberList list, int32_t GroupKey);
    int32_t enumerateEvents(MemberList list, int32_t GroupKey);
    com::Variant enumerateKeys(MemberList list, int32_t GroupKey);

    // MembershipHost
    PelmoraData::Root& membershipRoot() override { return root(); }
    void raiseMapped(const QString& ItemKey, const QString& GroupKey) override;
    void raiseUnmapped(const QString& ItemKey, const QString& GroupKey) override;

    std::shared_ptr<PelmoraData::Root> m_root;
    com::EventSource<NamesEvents> m_events;
    int32_t m_group = 0;
    clsMembership m_membership;
};

using NamesPtr = std::shared_ptr<Names>;

} // namespace PelmoraData
