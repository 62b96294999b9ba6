#pragma once
// Types: the collection of activity types (T_Types), each with a text, a colour and an owner
// group. Each group offers an ordered list of types (Map, Unmap; see clsMembership). The
// collection lists the types of one group, the types visible to the session's account or the
// types in no group; adds, changes, removes and reads one type; and answers Granted.
//
// Every enumeration, Query and AddNew writes the owner of each type it reads into the session's
// permission maps; Granted answers from them, so a type this session has not read yet is
// refused. Events are raised synchronously from inside the member, before it returns.
//
// Made by Root::CreateTypes. Besides its Root it keeps Group (the key of the last group listed)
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

// The event interface of Types. The mapping events carry the keys as decimal text.
class TypesEvents {
public:
    virtual ~TypesEvents() = default;
    virtual void OnClear() {}
    virtual void OnAdd(int32_t Key, const QString& Name, int32_t Color, int32_t OwnerKey)
    {
        (void)Key, (void)Name, (void)Color, (void)OwnerKey;
    }
    virtual void OnUpdate(int32_t Key, const QString& Name, int32_t Color, int32_t OwnerKey)
    {
        (void)Key, (void)Name, (void)Color, (void)OwnerKey;
    }
    virtual void OnRemove(int32_t Key) { (void)Key; }
    virtual void OnMapped(const QString& TypeKey, const QString& GroupKey) { (void)TypeKey, (void)GroupKey; }
    virtual void OnUnmapped(const QString& TypeKey, const QString& GroupKey) { (void)TypeKey, (void)GroupKey; }
};

class __attribute__((visibility("default"))) Types : public virtual com::Object, private MembershipHost {
public:
    Types();
    ~Types() override;
    Types(const Types&) = delete;
    Types& operator=(const Types&) = delete;

    com::EventSource<TypesEvents>& events() { return m_events; }

    // The group key given to the last Enumerate or EnumerateArray (0 until then).
    int32_t Group() const { return m_group; }

    // Event forms: OnClear, then one OnAdd per row; they return the count.
    // The types offered in the group, by position.
    int32_t Enumerate(int32_t GroupKey);
    // The types visible to the account.
    int32_t EnumerateAll();
    // Every type that no group offers, whoever owns it.
    int32_t EnumerateUnused();
    // Array forms of the same lists: the type keys as a 0-based array, or "" when none.
    com::Variant EnumerateArray(int32_t GroupKey);
    com::Variant EnumerateAllArray();
    com::Variant EnumerateUnusedArray();

    // Administrators only (4390). Returns the new key, or 0 when it cannot be read back.
    int32_t AddNew(const QString& Name, int32_t Color, int32_t OwnerID = 0);
    // Needs the right to edit the type (4391). Returns ID, or 0 when no such type exists.
    int32_t Update(int32_t ID, const QString& Name, int32_t Color, int32_t OwnerID);
    // Needs the right to delete the type (4392). The type's offers and activities go with it.
    // Returns 0.
    int32_t Remove(int32_t ID);
    // The out values change only when the type is found. Returns ID or 0.
    int32_t Query(int32_t ID, QString& Name, int32_t& Color, int32_t& OwnerID);
    // As Query, setting the variants to "", 0 and 0 when nothing is found.
    int32_t QueryVariant(int32_t ID, com::Variant& Name, com::Variant& Color, com::Variant& OwnerID);

    // Puts the type into the group, at Position when that is not 0 (4191 / 4391 when refused).
    int32_t Map(int32_t TypeKey, int32_t GroupKey, int32_t Position = 0);
    // Takes the type out of the group and closes the gap (4191 / 4392 / 4395 / 4396).
    int32_t Unmap(int32_t TypeKey, int32_t GroupKey);

    // Writes the row; true when exactly one row was touched. No check, log line or event.
    bool updateType(int32_t ID, const QString& Name, int32_t Color, int32_t OwnerID);
    // Operation 1 add, 2 delete, 3 edit.
    bool Granted(int32_t Operation, int32_t ID) override;

    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }

private:
    friend class PelmoraData::Root;
    void Init(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    PelmoraData::Root& root() const;

    // The two forms of the three lists of types: offered in a group, visible to the account,
    // offered nowhere.
    int32_t enumerateEvents(MemberList list, int32_t GroupKey);
    com::Variant enumerateKeys(MemberList list, int32_t GroupKey);

    // MembershipHost
    PelmoraData::Root& membershipRoot() override { return root(); }
    void raiseMapped(const QString& ItemKey, const QString& GroupKey) override;
    void raiseUnmapped(const QString& ItemKey, const QString& GroupKey) override;

    std::shared_ptr<PelmoraData::Root> m_root;
    com::EventSource<TypesEvents> m_events;
    int32_t m_group = 0;
    clsMembership m_membership;
};

using TypesPtr = std::shared_ptr<Types>;

} // namespace PelmoraData
