#pragma once
// IFilter: a reader of one older release's database, the contract between the converter and its
// readers. The converter creates one reader per attempt and calls it in this order, dropping it
// when the attempt ends:
//   1. Detect (False: nothing else is called);
//   2. Name, Client set, Root set;
//   3. first unit of work: GetProperties, then Root get (the converter's super-user step);
//   4. second unit of work: GetHollydays; when copying (not demonstration data) GetGroups,
//      GetEventTypes, GetNames;
//   5. GetEvents again and again, each call in a unit of work of its own, until it answers true;
//   6. a further unit of work: GetAccounts.
// A reader starts and ends no unit of work of its own: every write goes through the Root it was
// given, inside the converter's unit of work of that step, which the converter commits after the
// step or rolls back when the step raises. Because every GetEvents call runs in a fresh unit of
// work, a reader keeps its own position between calls, and keeps its maps from old ids to new ids
// for as long as it lives.
//
// Lost-item lists: each Get... step but GetProperties receives a new, empty list, owned by the
// converter; the reader appends one text per item it could not carry over, and the converter
// writes them to its item log, in that order, once the step returned. GetProperties gets none.
#include "interfaces/IFilterEvents.h"
#include "platform/com/object.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace ado {
class Connection;
}
namespace PelmoraData {
class Root;
}

namespace PelmoraConvert {

inline const QString kIID_IFilter = QStringLiteral("{7B26C324-4A32-4C00-BACF-EE935A90E0DA}");

// The thirteen members in slot order.
class IFilter : public virtual com::Object {
public:
    // Slot 0: Source is the old database's connection, not yet opened, its connection string
    // set; the reader opens it itself. True only for a database of the reader's release. Never
    // raises: any failure answers false.
    virtual bool Detect(const std::shared_ptr<ado::Connection>& Source) = 0;
    // Slot 1: the database properties. LostProperties is always nullptr.
    virtual void GetProperties(QStringList* LostProperties) = 0;
    // Slots 2 to 4: the groups; the activity types and their places in the groups; the names and
    // their places in the groups.
    virtual void GetGroups(QStringList& LostGroups) = 0;
    virtual void GetEventTypes(QStringList& LostTypes) = 0;
    virtual void GetNames(QStringList& LostNames) = 0;
    // Slot 5: the next batch of activities; true when none is left, false while more may follow.
    virtual bool GetEvents(QStringList& LostEvents) = 0;
    // Slot 6: the login accounts.
    virtual void GetAccounts(QStringList& LostAccounts) = 0;
    // Slot 7: the holidays; nothing of the list is logged.
    virtual void GetHollydays(QStringList& LostHollydays) = 0;
    // Slots 8 and 9: the converter's Root, attached to the new database; every write goes
    // through it.
    virtual std::shared_ptr<PelmoraData::Root> Root() const = 0;
    virtual void setRoot(std::shared_ptr<PelmoraData::Root> NewRoot) = 0;
    // Slot 10: the reader's display name ("Osprey (release 4.00)").
    virtual QString Name() const = 0;
    // Slots 11 and 12: the receiver of the reader's reports; a reader reports only while one is
    // set.
    virtual IFilterEventsPtr Client() const = 0;
    virtual void setClient(IFilterEventsPtr NewClient) = 0;
};

using IFilterPtr = std::shared_ptr<IFilter>;

} // namespace PelmoraConvert
