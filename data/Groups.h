#pragma once
// Groups: the collection of groups (T_Groups). A group is a named, ordered list of names and of
// activity types, owned by another group, from which Granted decides who may change it. The
// three standard groups (esgAdmins 1, esgManagers 2, esgUsers 3) exist in every database; a
// name's membership in them gives its role. The collection lists the groups visible to the
// session's account (those whose owner group holds the account's name), adds, changes, removes
// and reads one group, sets a group's place among the groups and answers Granted.
//
// Every enumeration and AddNew writes the owner of each group it reads into the session's
// permission maps, which Granted of groups, types and names reads. Events are raised
// synchronously from inside the member, before it returns.
//
// Made by Root::CreateGroups; it keeps no state of its own besides its Root.
#include "platform/com/events.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraData {

class Root;

// The event interface of Groups.
class GroupsEvents {
public:
    virtual ~GroupsEvents() = default;
    virtual void OnClear() {}
    virtual void OnAdd(int32_t Key, const QString& Name, int32_t OwnerKey) { (void)Key, (void)Name, (void)OwnerKey; }
    virtual void OnUpdate(int32_t Key, const QString& Name, int32_t OwnerKey) { (void)Key, (void)Name, (void)OwnerKey; }
    virtual void OnRemove(int32_t Key) { (void)Key; }
};

class __attribute__((visibility("default"))) Groups : public virtual com::Object {
public:
    Groups() = default;
    Groups(const Groups&) = delete;
    Groups& operator=(const Groups&) = delete;

    com::EventSource<GroupsEvents>& events() { return m_events; }

    // OnClear, then one OnAdd per visible group ordered by position; returns the count.
    int32_t Enumerate();
    // The keys of the visible groups as a 0-based array, or "" when there is none.
    com::Variant EnumerateArray();
    // Administrators only (4190). Returns the new key, or 0 when the new group is not visible to
    // the account (the row exists all the same).
    int32_t AddNew(const QString& Name, int32_t OwnerID = 0);
    // Needs the right to edit the group (4191); renaming or re-owning a standard group needs an
    // administrator (4191). Returns ID, or 0 when no such group exists (then no OnUpdate).
    int32_t Update(int32_t ID, const QString& Name, int32_t OwnerID = 0);
    // Needs the right to delete the group (4192) and another visible group above the standard
    // ones (4195). Returns 0.
    int32_t Remove(int32_t ID);
    // Reads a visible group; the out values change only when it is found. Returns ID or 0.
    int32_t Query(int32_t ID, QString& Name, int32_t& OwnerID);
    // As Query, setting the variants to "" and 0 when nothing is found.
    int32_t QueryVariant(int32_t ID, com::Variant& Name, com::Variant& OwnerID);
    // Raises 90.
    int32_t Copy(int32_t Key, int32_t OrgNames, int32_t OrgTypes);
    // The write-only property Position(Key) = NewPos: the group's place among the groups. No
    // permission is asked: the order of the groups is one shared display setting.
    void setPosition(int32_t Key, int32_t NewPos);
    // Writes the row; true when exactly one row was touched. No check, log line or event.
    bool updateGroup(int32_t ID, const QString& Name, int32_t OwnerID);
    // Operation 1 add, 2 delete, 3 edit.
    bool Granted(int32_t Operation, int32_t ID);

    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }

private:
    friend class PelmoraData::Root;
    void Init(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    PelmoraData::Root& root() const;
    bool standardGroupUnchanged(int32_t ID, const QString& Name, int32_t OwnerID);

    std::shared_ptr<PelmoraData::Root> m_root;
    com::EventSource<GroupsEvents> m_events;
};

using GroupsPtr = std::shared_ptr<Groups>;

} // namespace PelmoraData
