/*
 * Builds a small, known set of activities through the data layer and reads the stored rows back as
 * short texts or numbers that tests can compare. start() comes first and leaves a unit of work
 * open; commit() closes it for tests whose dialogs open their own. The reading methods all go
 * through select(), which follows that state and picks the connection to use. The ids gathered by
 * start() are the handles with which tests address single activities.
 */
#include "dialogs/tests/eventsworld.h"

#include "data/Clusters.h"
#include "data/Events.h"
#include "data/clsPermissions.h"

#include <algorithm>
#include <cmath>

namespace dlgtest {

using namespace datatest;

// Adds the activities only if the database started; otherwise the fixture's reason is passed on
// and the ids stay 0.
std::string EventsWorld::start(Engine engine, const TestSession& session)
{
    const std::string skip = fx.start(engine);
    if (!skip.empty())
        return skip;
    // The activities are always added with the manager's rights, whatever session the caller
    // wants. That session takes over at the end, when nothing more has to be written.
    use(managerSession());
    auto events = fx.root->CreateEvents();
    auto clusters = fx.root->CreateClusters();

    weekly = events->AddNew(kBror, kMeeting, D + 9 * H, D + 10 * H, QStringLiteral("Weekly planning"));
    // The cluster must exist before names can be appended to it. Its key is the id of the row it
    // was made from, so the query for weeklyRows can filter on that id.
    clusters->Create(weekly);
    // The array counts from 1, so its two names sit at 1 and 2.
    com::SafeArray names = com::SafeArray::vector(1, 2);
    names.at(1) = com::Variant(int32_t{kCilla});
    names.at(2) = com::Variant(int32_t{kDorte});
    clusters->Append(weekly, com::Variant(std::move(names)));
    auto rule = fx.root->CreateRecurring(PelmoraInterfaces::ermWeekly);
    rule->setCount(10);
    rule->setInterval(0);
    clusters->setRecurring(weekly, rule);
    // Read after Append, so the rows made for the added names are included.
    weeklyRows = fx.column(QStringLiteral(R"(SELECT "EvtID" FROM "T_Events" WHERE "EvtCluster" = %1 ORDER BY "EvtID")")
                               .arg(weekly));

    standup = events->AddNew(kCilla, kMeeting, D + 8 * H, D + 9 * H, QStringLiteral("Standup"));
    auto daily = fx.root->CreateRecurring(PelmoraInterfaces::ermDaily);
    daily->setCount(5);
    daily->setInterval(0);
    // An activity of one person gets its rule through the events object; the shared one above gets
    // it through the clusters object.
    events->setRecurring(standup, daily);

    dentist = events->AddNew(kBror, kHoliday, D + 38 * H, D + 39 * H, QStringLiteral("Dentist"));
    workshop = events->AddNew(kCilla, kMeeting, D + 58 * H, D + 60 * H, QStringLiteral("Workshop"));
    use(session);
    return {};
}

void EventsWorld::stop()
{
    fx.stop();
}

void EventsWorld::commit()
{
    fx.unit->Done(true, true);
    // Dropping the pointer matters as much as Done: select() tests it to decide which connection
    // reads.
    fx.unit.reset();
}

void EventsWorld::use(const TestSession& session)
{
    fx.useSession(session);
    PelmoraData::clsPermissions& p = fx.root->Permissions();
    for (auto [name, owner] : {std::pair<int32_t, int32_t>{kAlma, 2}, {kBror, 2}, {kCilla, 2}, {kDorte, kTeam}})
        p.setNameOwner(name, owner);
    for (auto [type, owner] :
         {std::pair<int32_t, int32_t>{kMeeting, kTeam}, {kHoliday, 2}, {kTravel, kBoard}, {kSpare, kTeam}})
        p.setTypeOwner(type, owner);
}

// A 24th of a day has no exact binary form, so D + 9 * H may come out a little under nine hours.
// Rounding gives 9 where cutting off could give 8.
int EventsWorld::hours(double t)
{
    return static_cast<int>(std::lround((t - D) / H));
}

// For example, the key row of the weekly planning reads "Bror 9-10*" and the dentist "Bror 38-39".
// The query sets no order, hence the sort. A null cluster counts as not shared, just like 0.
QStringList EventsWorld::rows(const QString& text)
{
    QStringList out;
    for (const Row& r : select(QStringLiteral(R"(SELECT "NameText", "EvtStart", "EvtStop", "EvtCluster"
FROM "T_Events" JOIN "T_Names" ON "T_Names"."NameID" = "T_Events"."EvtName" WHERE "EvtText" = '%1')")
                                      .arg(text)))
        out << QStringLiteral("%1 %2-%3%4")
                   .arg(com::CStr(r[0]))
                   .arg(hours(com::CDate(r[1])))
                   .arg(hours(com::CDate(r[2])))
                   .arg(r[3].isNull() || com::CLng(r[3]) == 0 ? QString() : QStringLiteral("*"));
    out.sort();
    return out;
}

// Ordered by id so that two snapshots can be compared as lists. Null times become empty text and a
// null cluster becomes 0.
QStringList EventsWorld::all()
{
    QStringList out;
    for (const Row& r : select(QStringLiteral(R"(SELECT "EvtID", "EvtName", "EvtType", "EvtStart", "EvtStop", "EvtText", "EvtCluster"
FROM "T_Events" ORDER BY "EvtID")")))
        out << QStringLiteral("%1:%2:%3:%4-%5:%6:%7")
                   .arg(com::CLng(r[0]))
                   .arg(com::CLng(r[1]))
                   .arg(com::CLng(r[2]))
                   .arg(r[3].isNull() ? QString() : QString::number(com::CDate(r[3])))
                   .arg(r[4].isNull() ? QString() : QString::number(com::CDate(r[4])))
                   .arg(com::CStr(r[5]))
                   .arg(r[6].isNull() ? 0 : com::CLng(r[6]));
    return out;
}

std::vector<Row> EventsWorld::select(const QString& sql)
{
    // Outside a unit of work the Root's connection is closed; the test's own one reads.
    return fx.unit ? fx.select(sql) : fx.sdb->select(sql);
}

// No row and a null value both give 0, so a caller cannot tell them from a stored 0.
int32_t EventsWorld::scalar(const QString& sql)
{
    const std::vector<Row> r = select(sql);
    return r.empty() || r[0][0].isNull() ? 0 : com::CLng(r[0][0]);
}

// Null values become 0 and keep their place, so the result has one entry for each row.
std::vector<int32_t> EventsWorld::column(const QString& sql)
{
    std::vector<int32_t> out;
    for (const Row& r : select(sql))
        out.push_back(r[0].isNull() ? 0 : com::CLng(r[0]));
    return out;
}

// Rules and exceptions share one table and differ only in RecurType, so this count and the one in
// exceptions() never overlap.
int32_t EventsWorld::rules(int32_t evt)
{
    return scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Recurring" WHERE "RecurEvent" = %1 AND "RecurType" > 0)")
                         .arg(evt));
}

int32_t EventsWorld::exceptions(int32_t evt)
{
    return scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Recurring" WHERE "RecurEvent" = %1 AND "RecurType" = 0)")
                         .arg(evt));
}

} // namespace dlgtest
