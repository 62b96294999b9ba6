#pragma once
// Group membership and order, shared by the two collections whose items sit in groups at a
// position: activity types (T_MapTypes) and names (T_MapNames). Map puts an item into a group
// and may give it a position; Unmap takes it out and then closes the gap in the positions by
// mapping the members after it again. Both ask the group's permission (Groups.Granted, 4191)
// before the item's own, and run inside the caller's unit of work.
//
// Positions are meant to run 1, 2, 3 ... but Map with a position moves only that one row, so
// two members may share a position; the group lists sort ties by the item key, which keeps the
// order the same on both engines.
//
// What it deliberately does not do: renumber a group on Map, or report a failed position repair
// to the caller (Unmap has done its work by then; the failure goes to the log).
#include "data/modCollections.h"
#include "platform/ado/ado.h"

#include <QString>
#include <cstdint>

namespace PelmoraData {

class Root;

// What one of the two twins uses.
struct MembershipTraits {
    QString moduleTag;     // "DAT-TYP"
    QString queryItem;     // (GroupKey, ItemKey) -> ItemPos, GroupCount; no row on an empty table
    QString queryAdd;      // (ItemKey, GroupKey, Pos)
    QString queryMove;     // (ItemKey, GroupKey, Pos)
    QString queryRemove;   // (ItemKey, GroupKey)
    QString queryList;     // (GroupKey) -> the members ordered by Pos
    QString queryVisible;  // (account) -> the items visible to the session's account
    QString queryUnused;   // () -> the items in no group
    QString keyColumn;     // "TypeID"
    int32_t mapRefused;    // the item may not be edited
    int32_t unmapRefused;  // the item may not be deleted
    int32_t notFound;      // the look-up returned no row
    int32_t notMember;     // the item is not in the group
    bool unmapWritesDone;  // Types.Unmap ends with "Done", Names.Unmap does not
};

extern const MembershipTraits kTypeMembership;
extern const MembershipTraits kNameMembership;

// Opens one of the twin's lists: a group's members (queryList), the visible items
// (queryVisible) or the items in no group (queryUnused).
ado::RecordsetPtr OpenMemberList(Root& root, const MembershipTraits& traits, MemberList list, int32_t GroupKey);

// The collection that owns a clsMembership: its session, its item permission and its events.
class MembershipHost {
public:
    virtual ~MembershipHost() = default;
    virtual Root& membershipRoot() = 0;
    virtual bool Granted(int32_t Operation, int32_t ID) = 0;
    // The keys as decimal text ("12", "3").
    virtual void raiseMapped(const QString& ItemKey, const QString& GroupKey) = 0;
    virtual void raiseUnmapped(const QString& ItemKey, const QString& GroupKey) = 0;
};

class clsMembership {
public:
    clsMembership(const MembershipTraits& traits, MembershipHost& host) : m_traits(traits), m_host(host) {}
    clsMembership(const clsMembership&) = delete;
    clsMembership& operator=(const clsMembership&) = delete;

    // Puts the item into the group (at the end) unless it is there, then gives it Position when
    // that is not 0 and differs from where it is. Returns ItemKey.
    int32_t Map(int32_t ItemKey, int32_t GroupKey, int32_t Position = 0);
    // Takes the item out of the group and closes the gap. Returns ItemKey.
    int32_t Unmap(int32_t ItemKey, int32_t GroupKey);

    // Set while a repair of this object runs.
    bool Repairing() const { return m_repairing; }

private:
    void RepairPositions(int32_t GroupKey);
    void checkGroup(int32_t GroupKey);

    const MembershipTraits& m_traits;
    MembershipHost& m_host;
    bool m_repairing = false;
};

} // namespace PelmoraData
