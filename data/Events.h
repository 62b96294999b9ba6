#pragma once
// Events: the collection of activities (T_Events). An activity is listed as the pair (Key,
// Instance): Instance 0 is a stored activity (a single one, or the replacement of one occurrence
// of a series); Instance n >= 1 is the n-th occurrence of the repeating activity Key. A repeating
// activity has one rule row in T_Recurring (RecurType 1 to 5) and one exception row (RecurType 0)
// per occurrence taken out of it, whose RecurParm is the replacement's key; a removed occurrence
// keeps its exception row, so it stays hidden.
//
// The collection lists one group's activities in a period, expanding every series occurrence by
// occurrence; searches activities by text; reads one activity or occurrence; stores and reads a
// series' rule; and answers Granted. Events are raised synchronously from inside the member,
// before it returns. Every call reads the database anew; nothing is kept between calls.
//
// Choices where the listing would otherwise go wrong:
// - Group 0 lists the activities of every group, each activity and each occurrence once.
// - A rule row whose kind is not 1 to 5 is skipped and logged.
// - A search without an upper date reports each matching series once, at its first occurrence
//   (after the lower date when one is given) that is not taken out.
// - A series with exception rows still reads as a series.
// - Query of an occurrence that does not exist returns 0 and writes nothing.
//
// Made by Root::CreateEvents.
#include "interfaces/IRecurring.h"
#include "platform/com/events.h"
#include "platform/com/object.h"
#include "platform/com/variant.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace PelmoraData {

class Root;

// The event interface of Events. Dates are OLE automation dates.
class EventsEvents {
public:
    virtual ~EventsEvents() = default;
    virtual void OnClear() {}
    virtual void OnAdd(int32_t Key, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
                       const QString& Text)
    {
        (void)Key, (void)Instance, (void)NameID, (void)TypeID, (void)DtgStart, (void)DtgStop, (void)Text;
    }
    virtual void OnFind(int32_t Key, int32_t Instance, const QString& NameText, const QString& TypeText,
                        double DtgStart, double DtgStop, const QString& Text)
    {
        (void)Key, (void)Instance, (void)NameText, (void)TypeText, (void)DtgStart, (void)DtgStop, (void)Text;
    }
    virtual void OnUpdate(int32_t Key, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart,
                          double DtgStop, const QString& Text)
    {
        (void)Key, (void)Instance, (void)NameID, (void)TypeID, (void)DtgStart, (void)DtgStop, (void)Text;
    }
    virtual void OnRemove(int32_t Key, int32_t Instance) { (void)Key, (void)Instance; }
};

class __attribute__((visibility("default"))) Events : public virtual com::Object {
public:
    Events();
    ~Events() override;
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    com::EventSource<EventsEvents>& events() { return m_events; }

    // OnClear, then one OnAdd per activity of the group that overlaps the period (start before
    // DtgStop, stop after DtgStart): the stored activities first (Instance 0), then the
    // occurrences of every series, series by series in rising occurrence number. Returns the
    // number of OnAdd. GroupKey 0: every group.
    int32_t Enumerate(int32_t GroupKey, double DtgStart, double DtgStop);
    // The same selection without events, as a 2 x N array: (0, i) the key (32-bit), (1, i) the
    // instance, a 16-bit 0 for a stored activity and a 32-bit number for an occurrence; the empty
    // text when nothing qualifies.
    com::Variant EnumerateArray(int32_t GroupKey, double DtgStart, double DtgStop);

    // OnClear, then one OnFind per activity and occurrence whose text contains Text ("%" and "_"
    // act as wildcards; an empty Text matches every present text), narrowed to a group, a name
    // and a period when those are not 0. Stored activities come by start, then the occurrences,
    // series by series. Returns the number of OnFind.
    int32_t EnumerateMatch(const QString& Text, int32_t GroupID = 0, int32_t NameID = 0, double T0 = 0, double T1 = 0);
    // The same selection as a 2 x N array as EnumerateArray builds it; an array without elements
    // when nothing is found. Raises OnClear and no OnFind.
    com::Variant EnumerateMatchArray(const QString& Text, int32_t GroupID = 0, int32_t NameID = 0, double T0 = 0,
                                     double T1 = 0);

    // Reads activity ID (Instance 0) or its occurrence Instance. An occurrence that was replaced
    // reads as its replacement, whose key is returned. Returns 0 and leaves the out values as they
    // were when there is no such activity or occurrence.
    int32_t Query(int32_t ID, int32_t Instance, int32_t& NameID, int32_t& TypeID, double& DtgStart, double& DtgStop,
                  QString& Text);
    // As Query into values that start as 0, 0, date 0, date 0 and "", which the variants receive
    // whatever Query found.
    int32_t QueryVariant(int32_t ID, int32_t Instance, com::Variant& NameID, com::Variant& TypeID,
                         com::Variant& DtgStart, com::Variant& DtgStop, com::Variant& Text);

    // A group that holds the activity's name and type and whose owner group holds the account's
    // name; 0 when none.
    int32_t Group(int32_t EvtID);

    // The rule of a repeating activity (without its first occurrence's dates), or nullptr.
    PelmoraInterfaces::IRecurringPtr Recurring(int32_t EventID);
    // Stores the rule, or with nullptr removes the rule and every exception row (replacements
    // stay as stored activities). Needs the right to edit the activity (4591).
    void setRecurring(int32_t EventID, const PelmoraInterfaces::IRecurringPtr& NewRecur);
    // The repeating activity whose occurrence EvtID replaces; 0 when it replaces none.
    int32_t Origin(int32_t EvtID);

    // Adds an activity for NameID (4590 when refused) with start before stop, whichever order
    // they come in; OnAdd with Instance 0. Returns the new key.
    int32_t AddNew(int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop, const QString& Text);
    // Changes activity ID, or with Instance not 0 a replacement made for that occurrence (it lists
    // in its place from then on; a replacement made earlier goes). Start is stored before stop.
    // Needs the right to edit ID (4591) and to add for NameID (4590). OnUpdate with the key
    // written and Instance 0; returns that key, or 0 when nothing was written (a member of a
    // shared activity).
    int32_t Update(int32_t ID, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
                   const QString& Text);
    // Removes occurrence Instance for good, or with Instance 0 the activity with its rule and
    // replacements (4592). OnRemove; a synchronisation mark of ID becomes essDelete, or essUpdate
    // when one occurrence went. Returns 0.
    int32_t Remove(int32_t ID, int32_t Instance);
    // Deletes every activity of every user that ended before Before, except series and
    // activities with exception rows; administrators only (4592). Returns the number deleted.
    int32_t RemoveBefore(double Before);

    // Operation 1 (add) for the name ID; 2 (delete) and 3 (edit) for the activity ID. A user may
    // add for their own name and names owned by one of their groups, and change an activity whose
    // type is owned by one of their groups and whose name is theirs or owned by one of them.
    bool Granted(int32_t Operation, int32_t ID);

    std::shared_ptr<PelmoraData::Root> Root() const { return m_root; }

private:
    friend class PelmoraData::Root;
    void Init(std::shared_ptr<PelmoraData::Root> root) { m_root = std::move(root); }
    PelmoraData::Root& root() const;

    struct Listing;
    // The period listing behind Enumerate and EnumerateArray; reports through the listing.
    int32_t enumeratePeriod(Listing& out, int32_t GroupKey, double DtgStart, double DtgStop);
    // The search behind EnumerateMatch and EnumerateMatchArray.
    int32_t enumerateMatch(Listing& out, const QString& Text, int32_t GroupID, int32_t NameID, double T0, double T1);
    // Writes an activity's fields and its synchronisation mark; true when exactly one row changed.
    bool updateEvent(int32_t ID, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
                     const QString& Text);
    // Splits occurrence Instance off series ID as an activity of its own; returns its key.
    int32_t CreateException(int32_t ID, int32_t Instance);
    // The replacement key of occurrence Instance of ID (0 when it is not taken out).
    int32_t QueryException(int32_t ID, int32_t Instance);

    std::shared_ptr<PelmoraData::Root> m_root;
    com::EventSource<EventsEvents> m_events;
};

using EventsPtr = std::shared_ptr<Events>;

} // namespace PelmoraData
