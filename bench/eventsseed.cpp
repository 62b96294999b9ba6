/*
 * Fills a calendar database with synthetic groups, names, types, events and recurrence rules for
 * benchmarks. One overload of Seed opens a connection from a path and hands it to the other, which
 * does all the inserting inside a single transaction and can gather planner statistics afterwards.
 * Rows go through prepared commands, and event keys are handed out in sequence: series first, then
 * the month's single events, then filler up to the requested total. The later stages rely on the
 * key and event counters left by the earlier ones.
 */
#include "bench/eventsseed.h"

#include "bench/benchdata.h"

#include "data/tests/sessiontest.h"
#include "platform/ado/ado.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace pelmorabench::eventsseed {

namespace {

// Prepared inserts on the seeding connection.
class Inserter {
public:
    // Parameters are bound by position, so the types must follow the order of the question marks
    // in the SQL. Only text parameters get a size, 255.
    Inserter(const ado::ConnectionPtr& cn, const QString& sql, std::vector<ado::DataType> types)
        : m_types(std::move(types))
    {
        m_cmd = std::make_shared<ado::Command>();
        m_cmd->setActiveConnection(cn);
        m_cmd->setCommandText(sql);
        m_cmd->setCommandType(ado::adCmdText);
        for (ado::DataType t : m_types)
            m_cmd->parameters().Append(
                m_cmd->CreateParameter(QString(), t, ado::adParamInput, t == ado::DataType::adVarWChar ? 255 : 0));
    }
    // Inserts one row per call. Pass exactly as many values as there are types: a shorter list
    // would leave the remaining parameters holding the previous row's values.
    void operator()(std::initializer_list<com::Variant> values)
    {
        int i = 0;
        for (const com::Variant& v : values)
            m_cmd->parameters().Item(i++)->setValue(v);
        m_cmd->Execute();
    }

private:
    std::vector<ado::DataType> m_types;
    ado::CommandPtr m_cmd;
};

// Adding fractions of a day to day numbers leaves tiny binary errors, so times are rounded to the
// second before they are stored.
com::Variant date(double d)
{
    return com::Variant(com::OleDate{com::roundOleToSecond(d)});
}

} // namespace

void Seed(const QString& path, bool analyze, int32_t total, int32_t groupFiller)
{
    auto cn = std::make_shared<ado::Connection>();
    cn->setProvider(ado::kJetProvider);
    cn->setProperty(QStringLiteral("Data Source"), com::Variant(path));
    cn->setProperty(QStringLiteral("Jet OLEDB:Database Password"), com::Variant(datatest::SessionDatabase::key()));
    cn->Open();
    Seed(cn, analyze, total, groupFiller);
    cn->Close();
}

// Expects an open connection with no transaction running and tables that don't yet hold these
// keys. The connection stays open for the caller. One transaction spares a separate commit for
// every row.
void Seed(const ado::ConnectionPtr& cn, bool analyze, int32_t total, int32_t groupFiller)
{
    cn->BeginTrans();

    cn->Execute(QStringLiteral(R"(INSERT INTO "T_Groups" ("GroupID", "GroupText", "GroupOwner", "GroupPos")
VALUES (%1, 'Bench', 3, 1), (%2, 'Others', 3, 2))")
                    .arg(kGroup)
                    .arg(kOtherGroup));
    Inserter name(cn, QStringLiteral(R"(INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor") VALUES (?, ?, 3, 0))"),
                  {ado::DataType::adInteger, ado::DataType::adVarWChar});
    Inserter mapName(cn, QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos") VALUES (?, ?, ?))"),
                     {ado::DataType::adInteger, ado::DataType::adInteger, ado::DataType::adInteger});
    // Names 2-21 are the group's, 22-121 the other group's.
    for (int32_t i = 0; i < kGroupNames + kOtherNames; ++i) {
        const int32_t id = 2 + i;
        name({com::Variant(id), com::Variant(QStringLiteral("Person %1").arg(id))});
        // Pos keeps counting across both groups, so the other group's first name, 22, gets
        // position 21 rather than 1.
        mapName({com::Variant(id), com::Variant(i < kGroupNames ? kGroup : kOtherGroup), com::Variant(i + 1)});
    }
    cn->Execute(QStringLiteral(R"(INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner")
VALUES (1, 'Meeting', 0, 3), (2, 'Holiday', 0, 3), (3, 'Travel', 0, 3))"));
    for (int32_t g : {kGroup, kOtherGroup})
        cn->Execute(QStringLiteral(R"(INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (1, %1, 1), (2, %1, 2), (3, %1, 3))")
                        .arg(g));

    Inserter event(cn, QStringLiteral(R"(INSERT INTO "T_Events" ("EvtID", "EvtName", "EvtType", "EvtStart", "EvtStop", "EvtText")
VALUES (?, ?, ?, ?, ?, ?))"),
                   {ado::DataType::adInteger, ado::DataType::adInteger, ado::DataType::adInteger, ado::DataType::adDate,
                    ado::DataType::adDate, ado::DataType::adVarWChar});
    Inserter recur(cn, QStringLiteral(R"(INSERT INTO "T_Recurring" ("RecurEvent", "RecurType", "RecurInst", "RecurIval", "RecurParm")
VALUES (?, ?, ?, ?, ?))"),
                   {ado::DataType::adInteger, ado::DataType::adInteger, ado::DataType::adInteger,
                    ado::DataType::adInteger, ado::DataType::adInteger});
    auto add = [&](int32_t id, int32_t nameId, int32_t type, double t0, double t1, const QString& text) {
        event({com::Variant(id), com::Variant(nameId), com::Variant(type), date(t0), date(t1), com::Variant(text)});
    };
    // Kind 0 is an exception to the series: inst is then the number of the affected occurrence,
    // counted from 1, and parm the event replacing it, or 0 if it is just dropped. For the other
    // kinds inst is the number of occurrences.
    auto rule = [&](int32_t id, int32_t kind, int32_t inst, int32_t ival, int32_t parm) {
        recur({com::Variant(id), com::Variant(kind), com::Variant(inst), com::Variant(ival), com::Variant(parm)});
    };

    Lcg rnd;
    int32_t nextId = 1;
    int32_t singles = 0;
    // The series, keys 1-200; their replacements come first among the month's stored activities.
    for (int32_t i = 0; i < kSeries; ++i) {
        const int32_t id = nextId++;
        // With 20 names and four kinds of series, i % 4 is fixed for each name, so a name gets
        // series of one kind only.
        const int32_t nameId = 2 + i % kGroupNames;
        const int32_t type = 1 + i % kTypes;
        const double hour = (8 + i % 9) * kHour;
        const QString text = QStringLiteral("Series %1").arg(id);
        switch (i % 4) {
        case 0: { // daily, ten days inside the month; every other one loses its 4th day
            // The start is at most 17 days into the month, so the tenth occurrence is at most 26
            // days in.
            const double t0 = kMonthStart + i % 18 + hour;
            add(id, nameId, type, t0, t0 + kHour, text);
            rule(id, 1, 10, 0, 0);
            if (i % 8 == 0)
                rule(id, 0, 4, 0, 0);
            break;
        }
        case 1: { // weekly since January 2025; every other one has this month's first replaced
            const double t0 = com::oleDayNumber(2025, 1, 6) + i % 7 + hour;
            add(id, nameId, type, t0, t0 + 1.5 * kHour, text);
            rule(id, 2, 200, 0, 0);
            if (i % 8 == 1) {
                // Finds the first occurrence after the month starts. If t0 lies 100.6 days before
                // it, the quotient truncates to 14 and n is 16; occurrence 16 is 105 days after
                // t0, 4.4 days into the month. This needs t0 to precede the month.
                const int32_t n = static_cast<int32_t>((kMonthStart - t0) / 7) + 2;
                const double moved = t0 + 7.0 * (n - 1) + 2 * kHour;
                // Replacements take keys directly after the series without advancing nextId, so
                // the first is 201. They count as singles too.
                const int32_t replacement = kSeries + 1 + singles++;
                add(replacement, nameId, type, moved, moved + kHour, text + QStringLiteral(" moved"));
                rule(id, 0, n, 0, replacement);
            }
            break;
        }
        case 2: { // every second week since June 2025
            const double t0 = com::oleDayNumber(2025, 6, 2) + i % 14 + hour;
            add(id, nameId, type, t0, t0 + 2 * kHour, text);
            // An interval of 1 skips one week between occurrences; the weekly series above use 0.
            rule(id, 2, 100, 1, 0);
            break;
        }
        default: { // monthly since 2024
            // The day stays within 1 to 28, so it exists in every month.
            const double t0 = com::oleDayNumber(2024, 1, 1 + i % 28) + hour;
            add(id, nameId, type, t0, t0 + kHour, text);
            rule(id, 3, 60, 0, 0);
            break;
        }
        }
    }
    // Skips the keys used by replacements: 25 of the 200 series have one, so numbering resumes at
    // 226.
    nextId = kSeries + 1 + singles;
    // The rest of the month's stored activities; a few run across its start or end.
    for (; singles < kMonthSingles; ++singles) {
        const int32_t id = nextId++;
        double t0 = kMonthStart + rnd.below(31) + (7 + rnd.below(11)) * kHour;
        double t1 = t0 + (1 + rnd.below(6)) * 0.5 * kHour;
        // The random times above are drawn even when overwritten here, so these rows use up as
        // many random numbers as the others.
        if (singles % 100 == 0) {
            t0 = kMonthStart - 1;
            t1 = kMonthStart + 1;
        } else if (singles % 100 == 50) {
            t0 = kMonthStop - 1;
            t1 = kMonthStop + 2;
        }
        add(id, 2 + rnd.below(kGroupNames), 1 + rnd.below(kTypes), t0, t1, QStringLiteral("Activity %1").arg(id));
    }
    // Filler: the group's names in the five years before the month and the five after it, half on
    // each side, then the other group's names anywhere in those years.
    const int32_t pastDays = static_cast<int32_t>(kMonthStart - 1 - kSpanStart);
    const int32_t futureDays = static_cast<int32_t>(kSpanStop - kMonthStop - 1);
    const int32_t allDays = static_cast<int32_t>(kSpanStop - kSpanStart);
    // A negative groupFiller asks for the default share, scaled to total. The product is formed in
    // 64 bits so that it can't overflow before the division.
    if (groupFiller < 0)
        groupFiller = static_cast<int32_t>(int64_t{kGroupFiller} * total / kTotalEvents);
    // The total includes the series and singles already added; if they reach it, no filler is
    // written. The group's filler comes first, so a small total can leave the other group without
    // events.
    for (int32_t k = 0; nextId <= total; ++k) {
        const int32_t id = nextId++;
        const bool ours = k < groupFiller;
        double day = 0;
        if (!ours)
            day = kSpanStart + rnd.below(allDays);
        else if (k % 2 != 0)
            day = kSpanStart + rnd.below(pastDays);
        else
            day = kMonthStop + 1 + rnd.below(futureDays);
        const double t0 = day + (7 + rnd.below(11)) * kHour;
        const int32_t nameId = ours ? 2 + rnd.below(kGroupNames) : 2 + kGroupNames + rnd.below(kOtherNames);
        add(id, nameId, 1 + rnd.below(kTypes), t0, t0 + kHour, QStringLiteral("Activity %1").arg(id));
    }
    cn->CommitTrans();
    // The program never runs ANALYZE, so by default the planner works without statistics, as it
    // does in the field.
    if (analyze)
        cn->Execute(QStringLiteral("ANALYZE"));
}

} // namespace pelmorabench::eventsseed
