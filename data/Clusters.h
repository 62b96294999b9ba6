#pragma once
// Clusters: shared activities. An activity that several names share is a set of activity rows,
// one per name, that carry the same set key in EvtCluster; the key is the EvtID of one of them.
// Type, times and text are the same in every member. A repeating set has one rule row per member;
// an occurrence taken out of it has one exception row per member, each pointing at the
// replacement activity of the same name in the replacement set. A removed occurrence keeps its
// exception rows, pointing at activities that are gone.
//
// The members work directly on the database inside the caller's unit of work and cache nothing.
// The key row after a re-keying, and the member copied for an occurrence's replacement, is the
// member with the lowest EvtID.
//
// Choices where the set would otherwise go wrong:
// - Update writes start before stop, whichever order they come in.
// - RemoveNames removes the whole set only for a list without elements.
// - Changing an occurrence again replaces its earlier replacement set; each member keeps one
//   exception row for it, pointing at the new replacement.
// - A set of one member can have an occurrence changed.
// - Recurring reads the rule row also when exception rows sort before it.
//
// Made by Root::CreateClusters.
#include "interfaces/IRecurring.h"
#include "platform/com/events.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraData {

class Root;

inline const QString kClustersClsid = QStringLiteral("{BA975062-3FB4-4606-A5F7-AEBF42943B88}");
inline const QString kIID__Clusters = QStringLiteral("{F8A68FAE-0840-4DCF-8F79-330B2DF4B22D}");
inline const QString kDIID___Clusters = QStringLiteral("{0E0FA578-8591-4EF4-9004-F7FB7F016BF3}");

// The event interface of Clusters. OnRemove is part of the interface and never raised.
class ClustersEvents {
public:
    virtual ~ClustersEvents() = default;
    virtual void OnClear() {}
    virtual void OnAdd(int32_t EventID, int32_t NameID) { (void)EventID, (void)NameID; }
    virtual void OnRemove(int32_t EventID, int32_t NameID) { (void)EventID, (void)NameID; }
};

class __attribute__((visibility("default"))) Clusters : public virtual com::Object {
public:
    Clusters();
    ~Clusters() override;
    Clusters(const Clusters&) = delete;
    Clusters& operator=(const Clusters&) = delete;

    com::EventSource<ClustersEvents>& events() { return m_events; }

    // Makes the activity a set of one (leaving any set it was in); returns EventID. 4690.
    com::Variant Create(int32_t EventID);
    // OnClear, the query, OnClear again, then OnAdd(member, name) per member of the activity's
    // set. Returns the set key, or Empty for an activity in no set.
    com::Variant Enumerate(int32_t EvtID);
    // OnClear; the members' keys as a 0-based array, or Empty.
    com::Variant EnumerateArray(int32_t EvtID);
    // Adds a member per name of the array (a copy of a member of the set), with a
    // synchronisation mark essCreate when the name has a mailbox. Returns ClusterID. 4690.
    com::Variant Append(int32_t ClusterID, const com::Variant& NameIDs);
    // Hides occurrence Instance of the repeating set with nothing in its place; returns the key
    // of the replacement set that was made and deleted. 4692.
    int32_t RemoveInstance(int32_t ClusterID, int32_t Instance);
    // Removes the members of these names (marks essDelete) and re-keys the set: returns its key
    // afterwards, 0 when none remains. A list without elements removes the whole set. 4692.
    int32_t RemoveNames(int32_t ClusterID, const com::Variant& NameIDs);
    // Removes rule, exceptions and every member; marks essDelete. Returns 0. 4692 (4691).
    int32_t RemoveAll(int32_t ClusterID);
    // Writes type, times and text into every member of the set (Instance 0), or of a new
    // replacement set for occurrence Instance; marks the set's members essUpdate. Returns the
    // key of the set written, or Empty when no row changed. 4691.
    com::Variant Update(int32_t ClusterID, int32_t Instance, int32_t TypeKey, double DtgStart, double DtgStop,
                        const QString& Text);
    // The member of that name becomes a single activity; returns the set's key afterwards
    // (ClusterID when nothing changed, 0 when no member remains). 4691.
    com::Variant Detach(int32_t ClusterID, int32_t NameID);

    // The set's rule (read from its key row), or nullptr.
    PelmoraInterfaces::IRecurringPtr Recurring(int32_t ClusterID);
    // nullptr removes rule, exception rows and replacements of every member; a rule is written
    // into every member, exceptions stay. 4691.
    void setRecurring(int32_t ClusterID, const PelmoraInterfaces::IRecurringPtr& NewRecur);
    // The repeating set whose occurrence the set ClusterID replaces; 0 when none.
    int32_t Origin(int32_t ClusterID);

    // Administrators and managers may do everything with shared activities, for any name;
    // Operation and ID do not change the answer.
    bool Granted(int32_t Operation, int32_t ID);

    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }

private:
    friend class PelmoraData::Root;
    void Init(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    PelmoraData::Root& root() const;

    // The common entry of a member: log fields and entry line, then the permission check.
    void enter(const QString& operation, int32_t id, const QString& entry, int32_t code, int32_t refusal);
    // The key row of the set (lowest EvtID), 0 when the set has no member.
    int32_t firstMember(int32_t ClusterID);
    // Re-keys the set to its key row; returns the new key or 0.
    int32_t RenameSet(int32_t ClusterID);
    // Makes the replacement set of occurrence Instance and the exception rows; returns its key.
    int32_t CreateExceptionSet(int32_t ClusterID, int32_t Instance);

    std::shared_ptr<PelmoraData::Root> m_root;
    com::EventSource<ClustersEvents> m_events;
};

using ClustersPtr = std::shared_ptr<Clusters>;

} // namespace PelmoraData
