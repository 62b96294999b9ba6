// The changing members of Events: add, change and remove activities and occurrences, the bulk
// removal of old activities, and the synchronisation marks they leave for an outside calendar
// synchroniser.
#include "data/Events.h"
#include "data/Names.h"
#include "data/Root.h"
#include "data/modCollections.h"
#include "data/modEventSql.h"
#include "data/modPelmoraData.h"
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"

#include <optional>
#include <utility>

namespace PelmoraData {

using eventsql::Param;

namespace {

const QString kDone = QStringLiteral("Done");

// ESyncState values this collection writes.
constexpr int32_t kSyncDelete = 1;
constexpr int32_t kSyncUpdate = 2;
constexpr int32_t kSyncCreate = 3;

// A synchronisation mark of the activity gets State; its other fields stay. Rows touched.
int32_t markSync(Root& root, int32_t ID, int32_t State)
{
    return eventsql::run(root, QStringLiteral("spSyncEventUpdateByID"),
                         {Param::number(ID), Param::number(State), Param::nullText(), Param::nullText(),
                          Param::nullNumber()});
}

// A date the database can hold and give back: 1 January 100 to 31 December 9999, to the second.
// Anything else (NaN, an infinity, 1e300) would be stored and then refused at every read.
void requireStorableDate(double Date)
{
    auto inRange = [](double d) { return d > com::kOleDateMin - 1 && d < 2958466.0; };
    if (!inRange(Date) || !inRange(com::roundOleToSecond(Date)))
        throw com::ComError(com::vbeInvalidCall, kLibraryTitle,
                            com::vbErrorText(com::vbeInvalidCall) +
                                QStringLiteral(": %1 is not a date from 1 January 100 to 31 December 9999").arg(Date));
}

QString namesAndType(int32_t NameID, int32_t TypeID)
{
    return QStringLiteral("NameID=") + QString::number(NameID) + QStringLiteral(", TypeID=") + QString::number(TypeID);
}

} // namespace

int32_t Events::AddNew(int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop, const QString& Text)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Events, QStringLiteral("ADD"));
    WriteLog(2, namesAndType(NameID, TypeID));
    if (!Granted(1, NameID))
        RaiseDataError(&r, 4590);
    requireStorableDate(DtgStart);
    requireStorableDate(DtgStop);

    ado::RecordsetPtr rs = r.RecordSet(QStringLiteral("spEventCreateRS"), true);
    rs->AddNew();
    rs->fields().Item(QStringLiteral("EvtName")).setValue(com::Variant(NameID));
    rs->fields().Item(QStringLiteral("EvtType")).setValue(com::Variant(TypeID));
    rs->Update();
    const int32_t key = FieldLong(rs->fields(), QStringLiteral("EvtID"));
    rs->Close();

    if (DtgStart > DtgStop)
        std::swap(DtgStart, DtgStop);
    FillOrRemove(r, [&] { updateEvent(key, NameID, TypeID, DtgStart, DtgStop, Text); }, QStringLiteral("spEventRemove"),
                 {key});
    m_events.raise(&EventsEvents::OnAdd, key, 0, NameID, TypeID, DtgStart, DtgStop, Text);
    SetLogID(key);
    WriteLog(2, kDone);
    return key;
}

int32_t Events::Update(int32_t ID, int32_t Instance, int32_t NameID, int32_t TypeID, double DtgStart,
                       double DtgStop, const QString& Text)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Events, QStringLiteral("UPDATE"));
    SetLogID(ID);
    WriteLog(2, namesAndType(NameID, TypeID));
    if (!Granted(3, ID))
        RaiseDataError(&r, 4591);
    if (!Granted(1, NameID))
        RaiseDataError(&r, 4590);
    requireStorableDate(DtgStart);
    requireStorableDate(DtgStop);

    const int32_t key = Instance == 0 ? ID : CreateException(ID, Instance);
    // Stored as AddNew stores them: a stop before the start would list nowhere.
    if (DtgStart > DtgStop)
        std::swap(DtgStart, DtgStop);
    int32_t result = 0;
    if (updateEvent(key, NameID, TypeID, DtgStart, DtgStop, Text)) {
        m_events.raise(&EventsEvents::OnUpdate, key, 0, NameID, TypeID, DtgStart, DtgStop, Text);
        result = key;
    }
    WriteLog(2, kDone);
    return result;
}

int32_t Events::Remove(int32_t ID, int32_t Instance)
{
    PelmoraData::Root& r = root();
    SetLogFields(LogTag::Events, QStringLiteral("UPDATE"));
    SetLogID(ID);
    WriteLog(2, QStringLiteral("Instance=") + QString::number(Instance));
    if (!Granted(2, ID))
        RaiseDataError(&r, 4592);

    if (Instance != 0) {
        // The exception row stays and names a replacement that is gone: the occurrence is hidden.
        const int32_t x = CreateException(ID, Instance);
        eventsql::run(r, QStringLiteral("spEventRemove"), {Param::number(x)});
    } else {
        eventsql::run(r, QStringLiteral("spRecurRemoveExcept"), {Param::number(ID)});
        eventsql::run(r, QStringLiteral("spRecurRemove"), {Param::number(ID)});
        eventsql::run(r, QStringLiteral("spEventRemove"), {Param::number(ID)});
    }
    m_events.raise(&EventsEvents::OnRemove, ID, Instance);
    // The series lives on when one occurrence went: it changed, it was not deleted.
    markSync(r, ID, Instance != 0 ? kSyncUpdate : kSyncDelete);
    WriteLog(2, kDone);
    return 0;
}

int32_t Events::RemoveBefore(double Before)
{
    PelmoraData::Root& r = root();
    // It deletes the activities of every user: administrators only.
    if (r.Permissions().UserRole() != esrAdmin)
        RaiseDataError(&r, 4592);
    return eventsql::run(r, QStringLiteral("spEventRemoveBefore"), {Param::date(Before)});
}

bool Events::updateEvent(int32_t ID, int32_t NameID, int32_t TypeID, double DtgStart, double DtgStop,
                         const QString& Text)
{
    PelmoraData::Root& r = root();
    r.CreateNames()->Owner(NameID);
    const int32_t changed =
        eventsql::run(r, QStringLiteral("spEventUpdate"),
                      {Param::number(ID), Param::number(NameID), Param::number(TypeID), Param::date(DtgStart),
                       Param::date(DtgStop), Param::text(Text)});
    if (!r.CreateNames()->Mailbox(NameID).isEmpty()) {
        if (markSync(r, ID, kSyncUpdate) == 0)
            eventsql::run(r, QStringLiteral("spSyncEventAdd"),
                          {Param::number(ID), Param::number(kSyncCreate), Param::nullText(), Param::nullText(),
                           Param::nullNumber()});
    }
    return changed == 1;
}

int32_t Events::CreateException(int32_t ID, int32_t Instance)
{
    PelmoraData::Root& r = root();
    const std::optional<eventsql::EventRow> row = eventsql::readEvent(r, ID);
    if (!row)
        RaiseDataError(&r, 4595);

    // The replacement's OnAdd goes to a collection of its own, not to this one's listeners.
    const int32_t x = r.CreateEvents()->AddNew(row->nameId, row->typeId, row->start, row->stop, row->text);

    // An occurrence changed or removed before keeps its one exception row, pointed at the new
    // replacement; the earlier replacement goes. Inserting a second row would break the
    // table's key (and on the server engine the caller's unit of work with it).
    const int32_t earlier = QueryException(ID, Instance);
    bool excepted = earlier != 0;
    if (!excepted) {
        ado::RecordsetPtr rs = eventsql::open(r, QStringLiteral("spRecurQueryExcept"),
                                              {Param::number(ID), Param::number(Instance)});
        excepted = !rs->isEOF();
        rs->Close();
    }
    if (excepted) {
        if (earlier != 0 && earlier != x)
            eventsql::run(r, QStringLiteral("spEventRemove"), {Param::number(earlier)});
    } else {
        eventsql::run(r, QStringLiteral("spRecurCreate"),
                      {Param::number(ID), Param::number(0), Param::number(Instance)});
    }
    const int32_t pointed = eventsql::run(r, QStringLiteral("spRecurUpdate"),
                                          {Param::number(ID), Param::number(0), Param::number(Instance),
                                           Param::number(0), Param::number(x)});
    if (pointed == 0)
        RaiseDataError(&r, 4595);
    return x;
}

} // namespace PelmoraData
