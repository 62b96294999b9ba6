/*
 * Puts items into groups, takes them out and keeps their positions in sequence, for whichever host
 * and set of query names it was constructed with. Map and Unmap both check the group, then the
 * item, then look up the current membership before they write anything. Unmap finishes with
 * RepairPositions, which calls Map again for the members behind the gap, so those calls repeat the
 * permission checks. Events go out through the host after the database write they report.
 */
#include "data/clsMembership.h"

#include "data/Groups.h"
#include "data/Root.h"
#include "data/modCollections.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"

#include <exception>
#include <vector>

namespace PelmoraData {

// Values are matched to the fields of MembershipTraits by position. The first nine are all
// strings, so two swapped entries would still compile and run the wrong query.
const MembershipTraits kTypeMembership{
    QStringLiteral("DAT-TYP"),
    QStringLiteral("spMapTypesQueryItem"),
    QStringLiteral("spMapTypesAdd"),
    QStringLiteral("spMapTypesMove"),
    QStringLiteral("spMapTypesRemove"),
    QStringLiteral("spMapTypesQuery"),
    QStringLiteral("spTypeQueryAll"),
    QStringLiteral("spMapTypesQueryUnmapped"),
    QStringLiteral("TypeID"),
    4391,
    4392,
    4395,
    4396,
    true,
};

const MembershipTraits kNameMembership{
    QStringLiteral("DAT-NAM"),
    QStringLiteral("spMapNamesQueryItem"),
    QStringLiteral("spMapNamesAdd"),
    QStringLiteral("spMapNamesMove"),
    QStringLiteral("spMapNamesRemove"),
    QStringLiteral("spMapNamesQuery"),
    QStringLiteral("spNameQueryAll"),
    QStringLiteral("spMapNamesQueryUnmapped"),
    QStringLiteral("NameID"),
    4291,
    4292,
    4295,
    4296,
    false,
};

// GroupKey matters only for InGroup; the other two lists ignore it.
ado::RecordsetPtr OpenMemberList(Root& root, const MembershipTraits& traits, MemberList list, int32_t GroupKey)
{
    switch (list) {
    case MemberList::InGroup:
        return OpenQuery(root, traits.queryList, {GroupKey});
    case MemberList::Visible:
        return OpenQuery(root, traits.queryVisible, {QueryArg::account()});
    case MemberList::Unused:
        break;
    }
    return OpenQuery(root, traits.queryUnused, {});
}

namespace {

struct ItemLookup {
    bool row = false;       // the look-up returned a row
    bool member = false;    // the item is in the group
    int32_t position = 0;   // its position when it is
    int32_t count = 0;      // the number of members of the group
};

ItemLookup lookUp(Root& root, const MembershipTraits& t, int32_t ItemKey, int32_t GroupKey)
{
    ItemLookup r;
    // This query takes the group first, while the add, move and remove queries take the item
    // first.
    ado::RecordsetPtr rs = OpenQuery(root, t.queryItem, {GroupKey, ItemKey});
    if (!rs->isEOF()) {
        const ado::Fields& f = rs->fields();
        r.row = true;
        // Membership is read from Null itself, because FieldLong turns a Null position into 0 and
        // would hide the difference. A row with a Null ItemPos still carries a usable GroupCount.
        r.member = !f.Item(QStringLiteral("ItemPos")).Value().isNull();
        r.position = FieldLong(f, QStringLiteral("ItemPos"));
        r.count = FieldLong(f, QStringLiteral("GroupCount"));
    }
    rs->Close();
    return r;
}

} // namespace

void clsMembership::checkGroup(int32_t GroupKey)
{
    Root& root = m_host.membershipRoot();
    if (!root.CreateGroups()->Granted(3, GroupKey))
        RaiseDataError(&root, 4191);
}

int32_t clsMembership::Map(int32_t ItemKey, int32_t GroupKey, int32_t Position)
{
    Root& root = m_host.membershipRoot();
    SetLogFields(m_traits.moduleTag, QStringLiteral("MAP"));
    SetLogID(ItemKey);
    WriteLog(2, QStringLiteral("GroupID=") + QString::number(GroupKey));

    checkGroup(GroupKey);
    if (!m_host.Granted(3, ItemKey))
        RaiseDataError(&root, m_traits.mapRefused);

    const ItemLookup item = lookUp(root, m_traits, ItemKey, GroupKey);
    int32_t current = item.position;
    if (!item.member) {
        // A new item goes to the end: with 4 members it gets position 5, and with no row from the
        // look-up it gets 1.
        current = item.count + 1;
        RunAction(root, m_traits.queryAdd, {ItemKey, GroupKey, current});
        m_host.raiseMapped(QString::number(ItemKey), QString::number(GroupKey));
    }
    // Continuing that example, Position 2 causes a move, while 0 or 5 leaves the item where it was
    // added.
    if (Position != 0 && Position != current)
        RunAction(root, m_traits.queryMove, {ItemKey, GroupKey, Position});

    WriteLog(2, QStringLiteral("Done"));
    return ItemKey;
}

int32_t clsMembership::Unmap(int32_t ItemKey, int32_t GroupKey)
{
    Root& root = m_host.membershipRoot();
    SetLogFields(m_traits.moduleTag, QStringLiteral("UNMAP"));
    SetLogID(ItemKey);
    WriteLog(2, QStringLiteral("GroupID=") + QString::number(GroupKey));

    checkGroup(GroupKey);
    if (!m_host.Granted(2, ItemKey))
        RaiseDataError(&root, m_traits.unmapRefused);

    const ItemLookup item = lookUp(root, m_traits, ItemKey, GroupKey);
    if (!item.row)
        RaiseDataError(&root, m_traits.notFound);
    if (!item.member)
        RaiseDataError(&root, m_traits.notMember);

    // The item takes the last position before it is removed, and the others keep theirs. Removing
    // the second of 1, 2, 3, 4 leaves 1, 3, 4, which RepairPositions turns into 1, 2, 3.
    RunAction(root, m_traits.queryMove, {ItemKey, GroupKey, item.count});
    RunAction(root, m_traits.queryRemove, {ItemKey, GroupKey});
    m_host.raiseUnmapped(QString::number(ItemKey), QString::number(GroupKey));

    RepairPositions(GroupKey);

    if (m_traits.unmapWritesDone)
        WriteLog(2, QStringLiteral("Done"));
    return ItemKey;
}

void clsMembership::RepairPositions(int32_t GroupKey)
{
    // A call that arrives while a repair of this object is running returns at once, so repairs do
    // not nest. ClearMark resets the flag on every way out, including an exception.
    if (m_repairing)
        return;
    m_repairing = true;
    struct ClearMark {
        bool& mark;
        ~ClearMark() { mark = false; }
    } clearMark{m_repairing};

    Root& root = m_host.membershipRoot();
    try {
        std::vector<int32_t> moved;
        int32_t start = 0;
        int32_t i = 1;
        ado::RecordsetPtr rs = OpenQuery(root, m_traits.queryList, {GroupKey});
        while (!rs->isEOF()) {
            const ado::Fields& f = rs->fields();
            // start becomes the first place where the stored position differs from the running
            // number. For 1, 3, 4 that is 2, and every member from there on is collected, even one
            // that already has the right number.
            if (start == 0 && FieldLong(f, QStringLiteral("Pos")) != i)
                start = i;
            if (start != 0)
                moved.push_back(FieldLong(f, m_traits.keyColumn));
            ++i;
            rs->MoveNext();
        }
        rs->Close();
        // The list was read to its end and closed first, so these moves cannot disturb the rows
        // being read. In the example the two collected members get 2 and 3; Map skips the move for
        // one already in place.
        for (size_t k = 0; k < moved.size(); ++k)
            Map(moved[k], GroupKey, start + static_cast<int32_t>(k));
    } catch (const com::ComError& e) {
        // Unmap has done its work; the members not reached keep their positions. Each statement
        // undoes only itself on failure, so the caller's unit of work stays usable.
        WriteLog(1, QStringLiteral("RepairPositions(%1) stopped: %2(x%3)")
                        .arg(GroupKey)
                        .arg(e.description(), QString::number(static_cast<uint32_t>(e.number()), 16).toUpper()));
    } catch (const std::exception& e) {
        WriteLog(1, QStringLiteral("RepairPositions(%1) stopped: %2").arg(GroupKey).arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        WriteLog(1, QStringLiteral("RepairPositions(%1) stopped.").arg(GroupKey));
    }
}

} // namespace PelmoraData
