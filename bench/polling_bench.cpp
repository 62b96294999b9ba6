// Twenty workstations polling one PostgreSQL database the way the main window's refresh timer does,
// two of them changing activities, against one workstation polling alone.
//
// Each workstation is a process of this program (--workstation) with its own login, connection
// and Root: it logs in, then polls once a second (the shortest "RefreshTimeout") what a refresh of
// the main window reads in its read unit of work: the account check (LogVerify), the groups, the
// group's names and types, the week's activities and the messages. The workstations' phases are
// spread over the second, as unsynchronised timers are. A writer changes one activity after each
// of its polls in its own write unit of work, alternately adding a new one and changing the
// text of its last one, and says when the change was committed.
//
// The database: group "Office" with 20 names "Station 01".."Station 20" (accounts ws01..ws20),
// three activity types, 500 activities in the week shown (from Monday 2 March 2026) and 20,000 in
// the year before it.
//
// Three rounds, each "alone" then "among twenty"; prints the median and 99th percentile of the
// polls of all rounds alone and among the twenty (goal: medians within 2x), and whether every
// change was seen by every workstation within two polls of its commit.
// Without PELMORA_TEST_PG it says so and ends.
#include "bench/benchdata.h"
#include "connection/database.h"
#include "data/Events.h"
#include "data/Groups.h"
#include "data/Messages.h"
#include "data/Names.h"
#include "data/Root.h"
#include "data/Types.h"
#include "data/tests/sessiontest.h"
#include "platform/ado/tests/testserver.h"
#include "platform/com/classregistry.h"
#include "platform/com/oledate.h"
#include "platform/win32/names.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kWorkstations = 20;
constexpr int kWriters = 2;
constexpr int kPolls = 30;
constexpr int kRounds = 3;
constexpr int kPeriodMs = 1000;
const double kWeekStart = com::oleDayNumber(2026, 3, 2);

int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

using pelmoratest::connInfoValue;

// ---- a workstation --------------------------------------------------------------------------

struct Options {
    QString login, host, user, database;
    int32_t group = 0;
    int polls = 0;
    int64_t firstPollNs = 0;
    bool writer = false;
};

// --workstation <login> <host> <user> <database> <group> <polls> <first poll, monotonic ns> <0|1>
int workstation(const QStringList& a)
{
    Options o{a.at(2), a.at(3), a.at(4), a.at(5), a.at(6).toInt(), a.at(7).toInt(), a.at(8).toLongLong(), a.at(9) == "1"};
    win32::ScopedLoginName login(o.login);
    try {
        auto root = com::ClassRegistry::instance().createAs<PelmoraData::Root>(PelmoraData::kRootProgId);
        auto db = std::make_shared<Velkor::Database>();
        db->setProvider(ado::kSqlProvider);
        db->setName(o.host);
        db->Connection()->setProperty(QStringLiteral("Initial Catalog"), com::Variant(o.database));
        db->Authenticate2(o.user, QString());
        root->setDatabase(db);
        {
            auto unit = root->StartTransaction(true, QStringLiteral("Login"));
            root->Login(static_cast<int32_t>(getpid()));
            unit->Done(true, false);
        }
        // The window's data objects live as long as the window.
        auto groups = root->CreateGroups();
        auto names = root->CreateNames();
        auto types = root->CreateTypes();
        auto events = root->CreateEvents();
        auto messages = root->CreateMessages();
        pelmorabench::Collector shown;
        events->events().connect(&shown);
        const int32_t own = root->UserName();
        int32_t type = 0, last = 0, changes = 0;
        QSet<QString> seen;

        for (int k = 0; k < o.polls; ++k) {
            const int64_t due = o.firstPollNs + static_cast<int64_t>(k) * kPeriodMs * 1000000;
            const int64_t wait = due - monotonicNs();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(wait));

            const int64_t t0 = monotonicNs();
            auto unit = root->StartTransaction(false, QStringLiteral("Trigger"));
            root->LogVerify(o.group);
            groups->Enumerate();
            names->Enumerate(o.group);
            types->Enumerate(o.group);
            events->Enumerate(o.group, kWeekStart, kWeekStart + 7);
            messages->Enumerate(own, true);
            messages->Enumerate(own, false);
            unit->Done(false, false);
            const int64_t t1 = monotonicNs();
            say(QStringLiteral("POLL %1 %2 %3 %4").arg(k).arg(t0).arg(t1 - t0).arg(shown.items.size()));
            for (const auto& item : shown.items) {
                if (type == 0 && item.nameId == own)
                    type = item.typeId;
                if (item.text.startsWith(QLatin1Char('W')) && !seen.contains(item.text)) {
                    seen.insert(item.text);
                    say(QStringLiteral("SAW %1 %2").arg(item.text).arg(k));
                }
            }

            if (!o.writer || type == 0)
                continue;
            const QString text = QStringLiteral("W%1-%2").arg(o.login).arg(++changes);
            const double start = kWeekStart + changes % 5 + (8 + changes % 8) / 24.0;
            auto write = root->StartTransaction(true, QStringLiteral("Bench"));
            if (last == 0 || changes % 2 == 1)
                last = events->AddNew(own, type, start, start + 1.0 / 24, text);
            else
                events->Update(last, 0, own, type, start, start + 1.0 / 24, text);
            write->Done(true, false);
            say(QStringLiteral("WROTE %1 %2 %3").arg(text).arg(monotonicNs()).arg(last));
        }
        {
            auto unit = root->StartTransaction(true, QStringLiteral("Logout"));
            root->Logout();
            unit->Done(true, false);
        }
    } catch (const com::ComError& e) {
        say(QStringLiteral("ERROR %1 %2").arg(e.number()).arg(e.description()));
        return 1;
    }
    return 0;
}

// ---- the parent -----------------------------------------------------------------------------

struct Setup {
    std::unique_ptr<datatest::SessionDatabase> db;
    QString host, user, database;
    int32_t group = 0;
};
Setup* g_setup = nullptr;

int32_t scalar(datatest::SessionDatabase& db, const QString& sql)
{
    const std::vector<datatest::Row> rows = db.select(sql);
    return rows.empty() || rows[0].empty() ? 0 : com::CLng(rows[0][0]);
}

void seed(Setup& s)
{
    datatest::SessionDatabase& db = *s.db;
    db.exec(QStringLiteral(R"(INSERT INTO "T_Groups" ("GroupText", "GroupOwner", "GroupPos") VALUES ('Office', 3, 1))"));
    s.group = scalar(db, QStringLiteral(R"(SELECT "GroupID" FROM "T_Groups" WHERE "GroupText" = 'Office')"));
    const int32_t before = scalar(db, QStringLiteral(R"(SELECT COALESCE(MAX("NameID"), 0) FROM "T_Names")"));
    db.exec(QStringLiteral(R"(INSERT INTO "T_Names" ("NameText", "NameOwner", "NameColor")
SELECT 'Station ' || lpad(g::text, 2, '0'), 3, 0 FROM generate_series(1, %1) AS g ORDER BY g)")
                .arg(kWorkstations));
    // Every station's name is in the office and in the users' group (the user role); the office
    // is owned by the users' group, so every account may change its own activities there.
    db.exec(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos")
SELECT "NameID", g, "NameID" FROM "T_Names", (VALUES (%1), (3)) AS o(g) WHERE "NameID" > %2)")
                .arg(s.group)
                .arg(before));
    db.exec(QStringLiteral(R"(INSERT INTO "T_Users" ("UserName", "NameID")
SELECT 'ws' || lpad(("NameID" - %1)::text, 2, '0'), "NameID" FROM "T_Names" WHERE "NameID" > %1)")
                .arg(before));
    const int32_t types = scalar(db, QStringLiteral(R"(SELECT COALESCE(MAX("TypeID"), 0) FROM "T_Types")"));
    db.exec(QStringLiteral(R"(INSERT INTO "T_Types" ("TypeText", "TypeColor", "TypeOwner")
VALUES ('Meeting', 16744576, 3), ('Customer', 4243520, 3), ('Travel', 33023, 3))"));
    db.exec(QStringLiteral(R"(INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos")
SELECT "TypeID", %1, "TypeID" FROM "T_Types" WHERE "TypeID" > %2)")
                .arg(s.group)
                .arg(types));
    // Activity g goes to station g % 20 with type g % 3: the week's 500, then 20,000 in the year
    // before it.
    const QString activities = QStringLiteral(R"(INSERT INTO "T_Events" ("EvtName", "EvtType", "EvtStart", "EvtStop", "EvtText")
SELECT %1 + 1 + g % %2, %3 + 1 + g % 3, s, s + interval '1 hour', 'Activity ' || g
FROM (SELECT g, %4 AS s FROM generate_series(0, %5) AS g) AS a)");
    db.exec(activities.arg(before)
                .arg(kWorkstations)
                .arg(types)
                .arg(QStringLiteral("timestamp '2026-03-02 07:00' + (g % 5) * interval '1 day' + ((g / 20) % 10) * interval '1 hour'"))
                .arg(499));
    db.exec(activities.arg(before)
                .arg(kWorkstations)
                .arg(types)
                .arg(QStringLiteral("timestamp '2025-03-02 07:00' + ((g * 7919) % 365) * interval '1 day' + ((g / 20) % 10) * interval '1 hour'"))
                .arg(19999));
}

struct Outcome {
    std::vector<double> polls; // seconds
    int changes = 0;
    int late = 0;   // seen by a workstation only after two or more of its polls had passed
    int failed = 0; // workstations that did not end well
    QStringList problems;
};

Outcome runScenario(int count, int writers)
{
    Outcome out;
    const Setup& s = *g_setup;
    // Every process starts and logs in before the first poll, which is the same for all.
    const int64_t first = monotonicNs() + 3000000000LL;
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const int64_t phase = static_cast<int64_t>(i) * kPeriodMs * 1000000 / count;
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--workstation"), QStringLiteral("ws%1").arg(i + 1, 2, 10, QLatin1Char('0')), s.host, s.user,
                  s.database, QString::number(s.group), QString::number(kPolls), QString::number(first + phase),
                  i < writers ? QStringLiteral("1") : QStringLiteral("0")});
        procs.push_back(std::move(p));
    }
    struct Station {
        std::vector<int64_t> pollStart;
        std::map<QString, int> saw;
    };
    std::vector<Station> stations(static_cast<size_t>(count));
    struct Change {
        QString text;
        int64_t committed;
        int32_t key;
    };
    std::vector<Change> wrote;
    for (int i = 0; i < count; ++i) {
        QProcess& p = *procs[static_cast<size_t>(i)];
        if (!p.waitForFinished(kPolls * kPeriodMs + 120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            ++out.failed;
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f[0] == QStringLiteral("POLL") && f.size() == 5) {
                stations[static_cast<size_t>(i)].pollStart.push_back(f[2].toLongLong());
                out.polls.push_back(f[3].toDouble() / 1e9);
            } else if (f[0] == QStringLiteral("SAW") && f.size() == 3) {
                stations[static_cast<size_t>(i)].saw[f[1]] = f[2].toInt();
            } else if (f[0] == QStringLiteral("WROTE") && f.size() == 4) {
                wrote.push_back({f[1], f[2].toLongLong(), f[3].toInt()});
            } else if (f[0] == QStringLiteral("ERROR")) {
                out.problems << QStringLiteral("ws%1: %2").arg(i + 1).arg(line);
            }
        }
    }
    out.changes = static_cast<int>(wrote.size());
    for (size_t w = 0; w < wrote.size(); ++w) {
        const QString& text = wrote[w].text;
        const int64_t committed = wrote[w].committed;
        // A later change of the same activity shows this one's successor instead.
        QStringList shows{text};
        for (size_t later = w + 1; later < wrote.size(); ++later)
            if (wrote[later].key == wrote[w].key)
                shows << wrote[later].text;
        for (int i = 0; i < count; ++i) {
            const Station& st = stations[static_cast<size_t>(i)];
            // The first poll that starts after the commit must show the change, or the one after.
            const auto after = std::upper_bound(st.pollStart.begin(), st.pollStart.end(), committed);
            const int firstAfter = static_cast<int>(after - st.pollStart.begin());
            if (firstAfter + 1 >= static_cast<int>(st.pollStart.size()))
                continue; // written too near the end for two more polls
            int seenAt = -1;
            for (const QString& t : shows)
                if (const auto it = st.saw.find(t); it != st.saw.end() && (seenAt < 0 || it->second < seenAt))
                    seenAt = it->second;
            if (seenAt < 0 || seenAt > firstAfter + 1) {
                ++out.late;
                if (out.problems.size() < 10)
                    out.problems << QStringLiteral("ws%1 saw %2 %3").arg(i + 1).arg(text).arg(
                                        seenAt < 0 ? QStringLiteral("never")
                                                   : QStringLiteral("at poll %1, first after it %2").arg(seenAt).arg(firstAfter));
            }
        }
    }
    return out;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

struct Figures {
    double median = 0, p99 = 0;
    int polls = 0, changes = 0, late = 0, failed = 0;
};

// The polls of every round of a scenario, pooled.
struct Pooled {
    std::vector<double> polls;
    int changes = 0, late = 0, failed = 0;
    void add(const Outcome& o)
    {
        polls.insert(polls.end(), o.polls.begin(), o.polls.end());
        changes += o.changes;
        late += o.late;
        failed += o.failed;
        for (const QString& p : o.problems)
            std::fprintf(stderr, "polling_bench: %s\n", qPrintable(p));
    }
    Figures figures() const
    {
        return {percentile(polls, 0.5), percentile(polls, 0.99), static_cast<int>(polls.size()), changes, late, failed};
    }
};

int parent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    std::string skip;
    Setup setup;
    setup.db = datatest::SessionDatabase::create(datatest::Engine::Postgres, skip);
    if (!setup.db) {
        std::printf("polling_bench: skipped: %s\n", skip.c_str());
        return 0;
    }
    const QString info = pelmoratest::serverConnInfo();
    setup.host = connInfoValue(info, QStringLiteral("host"));
    setup.user = connInfoValue(info, QStringLiteral("user"));
    const std::vector<datatest::Row> current = setup.db->select(QStringLiteral("SELECT current_database()"));
    setup.database = com::CStr(current.at(0).at(0));
    seed(setup);
    g_setup = &setup;
    std::printf("%d workstations (%d changing activities), %d polls each, one a second; group %d holds %d activities in the "
                "week from 2 March 2026\n",
                kWorkstations, kWriters, kPolls, setup.group,
                scalar(*setup.db, QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events" WHERE "EvtStart" >= '2026-03-02' AND "EvtStart" < '2026-03-09')")));

    // The rounds alternate, so that a change in the machine's load falls on both scenarios.
    Pooled aloneRounds, amongRounds;
    for (int round = 0; round < kRounds; ++round) {
        aloneRounds.add(runScenario(1, 0));
        amongRounds.add(runScenario(kWorkstations, kWriters));
        std::printf("round %d of %d done\n", round + 1, kRounds);
        std::fflush(stdout);
    }
    const Figures alone = aloneRounds.figures();
    const Figures among = amongRounds.figures();
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    if (alone.median > 0 && among.median > 0) {
        std::printf("poll alone: median %.2f ms, 99th percentile %.2f ms (%d polls); among %d: median %.2f ms, 99th "
                    "percentile %.2f ms (%d polls): median among/alone %.2fx (goal 2x)\n",
                    alone.median * 1e3, alone.p99 * 1e3, alone.polls, kWorkstations, among.median * 1e3, among.p99 * 1e3,
                    among.polls, among.median / alone.median);
        std::printf("changes: %d, each checked at every workstation; seen later than two polls after the commit or "
                    "never: %d\n",
                    among.changes, among.late);
    }
    g_setup = nullptr;
    return among.late == 0 && among.failed == 0 && alone.failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--workstation") == 0) {
        QCoreApplication app(argc, argv);
        const QStringList a = QCoreApplication::arguments();
        return a.size() == 10 ? workstation(a) : 2;
    }
    return parent(argc, argv);
}
