// The data side of an office's ordinary moments on files of 10,000, 100,000 and 1,000,000
// activities (the activity benchmarks' database, bench/eventsseed.h, its filler grown; three
// activities made a set), each against the least work that gives the same result, checked equal
// before timing. The two sides take turns; medians of PELMORA_MOMENTS_BENCH_ROUNDS rounds (5),
// the load average printed with every row.
//   backup     the setup window's backup (the storage provider's Backup of the database) / the
//              file's bytes copied by the kernel into a new file and synced;
//   upgrade    the one-time upgrade of a file of the last build (its name index without the
//              activity's text), made by the first writable open / building that index alone on
//              the same file with SQLCipher (goal 1.5x);
//   editor     the activity editor's first read of an activity in a set (Clusters.Enumerate), on
//              the file as the program makes it and on one that holds planner statistics
//              gathered before its first set was made / the same rows through the activity's
//              key and the set's index on raw SQLCipher;
//   search     the search over the group's whole span (Events.EnumerateMatch; about 50,000
//              activities, 4,000 in the smallest file) / the same activities read through the
//              group's names and the name index, and the group's series rows, on raw SQLCipher.
// Every moment but the upgrade: at most one second at 1,000,000 activities. Files are seeded once and
// kept in moments-bench in the temporary folder (or PELMORA_MOMENTS_BENCH_DIR);
// PELMORA_MOMENTS_BENCH_ONLY=100000,1000000 picks sizes.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "bench/benchdata.h"
#include "bench/eventsseed.h"
#include "connection/database.h"
#include "connection/transaction.h"
#include "data/Clusters.h"
#include "data/Events.h"
#include "data/Root.h"
#include "data/modPelmoraData.h"
#include "data/queries/storedqueries.h"
#include "data/schema/schema.h"
#include "data/tests/sessiontest.h"
#include "platform/ado/ado.h"
#include "platform/ado/sqlitekeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace pelmorabench::eventsseed;

// The group's activities in the filler: about 50,000 found over its whole span (fewer in the
// smallest file), as many as an office's group of twenty keeps over the years.
constexpr int32_t kGroupHits = 48000;

// An activity of a set of three (keys 5000-5002), the editor's activity.
constexpr int32_t kSetKey = 5000;
constexpr int32_t kOpened = 5001;

QString key()
{
    return datatest::SessionDatabase::key();
}

using pelmorabench::median;

double msOf(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

QString loadText()
{
    double l[3] = {0, 0, 0};
    if (getloadavg(l, 3) != 3)
        return QStringLiteral("?");
    return QStringLiteral("%1 %2 %3").arg(l[0], 0, 'f', 1).arg(l[1], 0, 'f', 1).arg(l[2], 0, 'f', 1);
}

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        fail(QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

// ---- raw SQLCipher ---------------------------------------------------------------------------

class Raw {
public:
    explicit Raw(const QString& path)
    {
        const auto raw = ado::sqlitekeys::rawKeyFor(path, key());
        if (!raw || sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_key(m_db, raw->constData(), static_cast<int>(raw->size())) != SQLITE_OK ||
            ado::registerSqliteUnicode(m_db) != SQLITE_OK)
            fail(QStringLiteral("cannot open %1").arg(path));
        exec("PRAGMA cache_size = -65536"); // as the layer sizes its own
    }
    ~Raw()
    {
        for (sqlite3_stmt* s : m_st)
            sqlite3_finalize(s);
        sqlite3_close_v2(m_db);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    void exec(const char* sql)
    {
        char* msg = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            const QString text = QString::fromUtf8(msg ? msg : "?");
            sqlite3_free(msg);
            fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), text));
        }
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), QString::fromUtf8(sqlite3_errmsg(m_db))));
        m_st.push_back(st);
        return st;
    }
    QString text(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        QString out;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_st;
};

// ---- the files -------------------------------------------------------------------------------

QString benchFolder()
{
    const QString env = qEnvironmentVariable("PELMORA_MOMENTS_BENCH_DIR");
    return env.isEmpty() ? QDir::temp().filePath(QStringLiteral("moments-bench")) : env;
}

struct Files {
    QString seed;      // as the program makes it: no planner statistics
    QString analysed;  // the same with planner statistics
    QString lastBuild; // the same as the last build left it: the name index without the text
};

// Seeds the size's files once (kept for the next run).
Files seeded(int32_t total)
{
    const QDir dir(benchFolder());
    Files f{dir.filePath(QStringLiteral("%1.mdb").arg(total)), dir.filePath(QStringLiteral("%1-analysed.mdb").arg(total)),
            dir.filePath(QStringLiteral("%1-lastbuild.mdb").arg(total))};
    if (!QFile::exists(f.seed)) {
        QElapsedTimer t;
        t.start();
        const QString partial = f.seed + QStringLiteral(".new");
        QFile::remove(partial);
        PelmoraData::Schema::createFromTemplate(QStringLiteral(PELMORA_EMPTY_TEMPLATE), partial, key());
        Seed(partial, false, total, std::min(kGroupHits, total * 2 / 5));
        {
            Raw raw(partial);
            raw.exec(QStringLiteral("UPDATE \"T_Events\" SET \"EvtCluster\" = %1 WHERE \"EvtID\" BETWEEN %1 AND %2")
                         .arg(kSetKey)
                         .arg(kSetKey + 2)
                         .toUtf8()
                         .constData());
        }
        if (!QFile::rename(partial, f.seed))
            fail(QStringLiteral("cannot keep %1").arg(f.seed));
        std::printf("seeded %d activities in %.1f s\n", total, static_cast<double>(t.elapsed()) / 1e3);
    }
    if (!QFile::exists(f.analysed)) {
        // Analysed while no activity had a set (a file converted, or analysed by a tool, before
        // its first set), the set made afterwards.
        copyFile(f.seed, f.analysed + QStringLiteral(".new"));
        {
            Raw raw(f.analysed + QStringLiteral(".new"));
            raw.exec(R"(UPDATE "T_Events" SET "EvtCluster" = NULL; ANALYZE;)");
            raw.exec(QStringLiteral("UPDATE \"T_Events\" SET \"EvtCluster\" = %1 WHERE \"EvtID\" BETWEEN %1 AND %2")
                         .arg(kSetKey)
                         .arg(kSetKey + 2)
                         .toUtf8()
                         .constData());
        }
        QFile::rename(f.analysed + QStringLiteral(".new"), f.analysed);
    }
    if (!QFile::exists(f.lastBuild)) {
        copyFile(f.seed, f.lastBuild + QStringLiteral(".new"));
        Raw(f.lastBuild + QStringLiteral(".new"))
            .exec(R"(DROP INDEX "T_NamesT_Events"; CREATE INDEX "T_NamesT_Events" ON "T_Events" ("EvtName", "EvtStart", "EvtStop"); VACUUM;)");
        QFile::rename(f.lastBuild + QStringLiteral(".new"), f.lastBuild);
    }
    std::fflush(stdout);
    return f;
}

PelmoraData::RootPtr rootOn(const QString& path)
{
    auto db = std::make_shared<Velkor::Database>();
    db->setName(path);
    auto root = PelmoraData::Root::create();
    root->setDatabase(db);
    return root;
}

ado::ConnectionPtr openLayer(const QString& path)
{
    auto cn = std::make_shared<ado::Connection>();
    cn->setProvider(ado::kJetProvider);
    cn->setProperty(QStringLiteral("Data Source"), com::Variant(path));
    cn->setProperty(QStringLiteral("Jet OLEDB:Database Password"), com::Variant(key()));
    cn->Open();
    return cn;
}

int64_t countEvents(const QString& path)
{
    auto cn = openLayer(path);
    ado::RecordsetPtr rs = cn->Execute(QStringLiteral(R"(SELECT count(*) FROM "T_Events")"));
    const int64_t n = com::CLng(rs->fields().Item(0).Value());
    rs->Close();
    cn->Close();
    return n;
}

// ---- the moments -----------------------------------------------------------------------------

int rounds()
{
    return qEnvironmentVariableIsSet("PELMORA_MOMENTS_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("PELMORA_MOMENTS_BENCH_ROUNDS")
                                                                     : 5;
}

// Times both sides in turns; prints one row and returns whether its goals hold.
// The one-time upgrade has its ratio for goal (ratioGoal); every other moment one second at
// 1,000,000 activities.
bool row(const char* moment, int32_t total, const std::function<double()>& program, const std::function<double()>& floor,
         double ratioGoal = 0)
{
    std::vector<double> p, f;
    for (int i = 0; i < rounds(); ++i) {
        p.push_back(program());
        f.push_back(floor());
    }
    const double mp = median(p), mf = median(f), ratio = mp / mf;
    const bool secondMet = ratioGoal > 0 || total != 1000000 || mp <= 1000;
    const bool ratioMet = ratioGoal <= 0 || ratio <= ratioGoal;
    std::printf("%-34s %9d %10.2f %10.2f %7.2fx %s%s  load %s\n", moment, total, mp, mf, ratio,
                secondMet ? "" : " (over 1 s: NOT met)", ratioMet ? "" : " (ratio NOT met)", qPrintable(loadText()));
    std::fflush(stdout);
    return secondMet && ratioMet;
}

// The setup window's backup, on a working copy of the seed.
bool backupRow(int32_t total, const Files& files, const QString& work)
{
    const QString database = QDir(work).filePath(QStringLiteral("Pelmora.mdb"));
    const QString backup = QDir(work).filePath(QStringLiteral("AUTOBAK.Pelmora"));
    const QString plain = QDir(work).filePath(QStringLiteral("plain.copy"));
    copyFile(files.seed, database);
    auto root = rootOn(database);
    auto backupOnce = [&] {
        auto storage = root->Storage(com::Variant(root->Database()));
        if (!storage || !storage->Backup(QStringLiteral("AUTOBAK.Pelmora")))
            fail(QStringLiteral("the backup failed"));
    };
    auto plainOnce = [&] {
        QFile::remove(plain);
        const int in = ::open(QFile::encodeName(database).constData(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(QFile::encodeName(plain).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool ok = in >= 0 && out >= 0;
        for (ssize_t n = 1; ok && n > 0;) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            ok = n >= 0;
        }
        ok = ok && ::fsync(out) == 0;
        ::close(in);
        ok = ::close(out) == 0 && ok;
        if (!ok)
            fail(QStringLiteral("the plain copy failed"));
    };
    // Same result: both copies open with the key and hold every activity.
    backupOnce();
    plainOnce();
    const int64_t n = countEvents(database);
    if (countEvents(backup) != n || countEvents(plain) != n)
        fail(QStringLiteral("the backup and the plain copy differ from the database"));
    return row("backup from the setup window", total, [&] { return msOf(backupOnce); }, [&] { return msOf(plainOnce); });
}

// The one-time upgrade of a file of the last build against building its index alone.
bool upgradeRow(int32_t total, const Files& files, const QString& work)
{
    const QString file = QDir(work).filePath(QStringLiteral("upgrade.mdb"));
    const char* const indexAlone =
        R"(CREATE INDEX "ixAlone" ON "T_Events" ("EvtName", "EvtStart", "EvtStop", "EvtType", "EvtText"))";
    auto upgraded = [&] {
        Raw raw(file);
        return raw.text(R"(SELECT sql FROM sqlite_master WHERE name = 'T_NamesT_Events')");
    };
    // Same result: the program's index and the one built alone hold the same columns.
    copyFile(files.lastBuild, file);
    openLayer(file)->Close();
    const QString made = upgraded();
    copyFile(files.lastBuild, file);
    {
        Raw raw(file);
        raw.exec(indexAlone);
    }
    const QString alone = Raw(file).text(R"(SELECT sql FROM sqlite_master WHERE name = 'ixAlone')");
    if (QString(made).replace(QLatin1String("T_NamesT_Events"), QLatin1String("ixAlone")) != alone)
        fail(QStringLiteral("the upgrade made %1, the floor %2").arg(made, alone));
    return row("upgrade of the last build's file", total,
               [&] {
                   copyFile(files.lastBuild, file);
                   return msOf([&] { openLayer(file)->Close(); });
               },
               [&] {
                   copyFile(files.lastBuild, file);
                   return msOf([&] {
                       Raw raw(file);
                       raw.exec(indexAlone);
                   });
               },
               1.5);
}

class SetMembers : public PelmoraData::ClustersEvents {
public:
    std::set<int32_t> keys;
    void OnClear() override { keys.clear(); }
    void OnAdd(int32_t EventID, int32_t) override { keys.insert(EventID); }
};

// The activity editor's first read of its activity's set.
bool editorRow(int32_t total, const QString& file, const char* label)
{
    auto root = rootOn(file);
    SetMembers members;
    auto program = [&] {
        auto unit = root->StartTransaction(true, QStringLiteral("ClustersEnumerate"));
        auto clusters = root->CreateClusters();
        const int cookie = clusters->events().connect(&members);
        clusters->Enumerate(kOpened);
        clusters->events().disconnect(cookie);
        unit->Done(false, false);
    };
    Raw raw(file);
    sqlite3_stmt* own = raw.prepare(R"(SELECT "EvtCluster" FROM "T_Events" WHERE "EvtID" = ?)");
    sqlite3_stmt* set = raw.prepare(R"(SELECT "EvtID", "EvtName" FROM "T_Events" INDEXED BY "ixEvtCluster" WHERE "EvtCluster" = ?)");
    std::set<int32_t> rawKeys;
    auto floor = [&] {
        rawKeys.clear();
        sqlite3_bind_int(own, 1, kOpened);
        if (sqlite3_step(own) == SQLITE_ROW && sqlite3_column_type(own, 0) != SQLITE_NULL) {
            sqlite3_bind_int(set, 1, sqlite3_column_int(own, 0));
            while (sqlite3_step(set) == SQLITE_ROW)
                rawKeys.insert(sqlite3_column_int(set, 0));
            sqlite3_reset(set);
        }
        sqlite3_reset(own);
    };
    program();
    floor();
    if (members.keys != rawKeys || members.keys.size() != 3)
        fail(QStringLiteral("the editor's set differs from the raw read"));
    return row(label, total, [&] { return msOf(program); }, [&] { return msOf(floor); });
}

class Found : public PelmoraData::EventsEvents {
public:
    std::set<int32_t> keys;
    void OnClear() override { keys.clear(); }
    void OnFind(int32_t key, int32_t, const QString&, const QString&, double, double, const QString&) override
    {
        keys.insert(key);
    }
};

// The search over the group's whole span.
bool searchRow(int32_t total, const QString& file, const char* label)
{
    auto root = rootOn(file);
    Found found;
    const double t0 = std::floor(kSpanStart), t1 = std::floor(kSpanStop) + 1; // as the search dialog asks
    auto program = [&] {
        auto unit = root->StartTransaction(true, QStringLiteral("EnumerateMatch"));
        auto events = root->CreateEvents();
        const int cookie = events->events().connect(&found);
        events->EnumerateMatch(QString(), kGroup, 0, t0, t1);
        events->events().disconnect(cookie);
        unit->Done(false, false);
    };
    Raw raw(file);
    sqlite3_stmt* singles = raw.prepare(R"(SELECT e."EvtID", n."NameText", t."TypeText", e."EvtStart", e."EvtStop", e."EvtText"
FROM "T_MapNames" AS mn CROSS JOIN "T_Events" AS e INDEXED BY "T_NamesT_Events" CROSS JOIN "T_Names" AS n
  CROSS JOIN "T_Types" AS t CROSS JOIN "T_MapTypes" AS mt
WHERE mn."GroupID" = ?1 AND e."EvtName" = mn."NameID" AND e."EvtStart" < ?3 AND e."EvtStop" > ?2
  AND n."NameID" = e."EvtName" AND t."TypeID" = e."EvtType" AND mt."TypeID" = e."EvtType" AND mt."GroupID" = mn."GroupID"
  AND NOT EXISTS (SELECT 1 FROM "T_Recurring" AS r WHERE r."RecurEvent" = e."EvtID")
ORDER BY e."EvtStart")");
    sqlite3_stmt* series = raw.prepare(R"(SELECT e."EvtID", e."EvtStart", e."EvtStop", r."RecurType", r."RecurInst", r."RecurIval"
FROM "T_MapNames" AS mn CROSS JOIN "T_Events" AS e JOIN "T_Recurring" AS r ON r."RecurEvent" = e."EvtID"
WHERE mn."GroupID" = ?1 AND e."EvtName" = mn."NameID" AND r."RecurType" > 0)");
    std::set<int32_t> rawKeys;
    struct Single {
        int32_t key;
        QString name, type, text;
        double t0, t1;
    };
    std::vector<Single> rows;
    auto floor = [&] {
        rawKeys.clear();
        rows.clear();
        raw.exec("BEGIN");
        sqlite3_bind_int(singles, 1, kGroup);
        sqlite3_bind_double(singles, 2, t0);
        sqlite3_bind_double(singles, 3, t1);
        while (sqlite3_step(singles) == SQLITE_ROW) {
            rows.push_back({sqlite3_column_int(singles, 0),
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(singles, 1))),
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(singles, 2))),
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(singles, 5))),
                            sqlite3_column_double(singles, 3), sqlite3_column_double(singles, 4)});
            rawKeys.insert(rows.back().key);
        }
        sqlite3_reset(singles);
        sqlite3_bind_int(series, 1, kGroup);
        while (sqlite3_step(series) == SQLITE_ROW)
            rawKeys.insert(sqlite3_column_int(series, 0));
        sqlite3_reset(series);
        raw.exec("COMMIT");
    };
    program();
    floor();
    if (found.keys != rawKeys)
        fail(QStringLiteral("the search found %1 activities, the raw read %2").arg(found.keys.size()).arg(rawKeys.size()));
    return row(label, total, [&] { return msOf(program); }, [&] { return msOf(floor); });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    datatest::MachineSettings settings;
    settings.store().setString(datatest::kMachineKey, PelmoraData::kSettingDatabasePassword, key());
    // The program's stored queries bring their file upgrades with them.
    PelmoraData::registerStoredQueries(ado::QueryCatalogue::instance());
    QDir().mkpath(benchFolder());
    const QString work = QDir(benchFolder()).filePath(QStringLiteral("work"));
    QDir(work).removeRecursively();
    QDir().mkpath(work);

    std::vector<int32_t> sizes{10000, 100000, 1000000};
    if (qEnvironmentVariableIsSet("PELMORA_MOMENTS_BENCH_ONLY")) {
        const QStringList only = qEnvironmentVariable("PELMORA_MOMENTS_BENCH_ONLY").split(QLatin1Char(','));
        std::erase_if(sizes, [&](int32_t n) { return !only.contains(QString::number(n)); });
    }
    bool met = true;
    try {
        std::vector<Files> files;
        for (int32_t n : sizes)
            files.push_back(seeded(n));
        std::printf("\n%-34s %9s %10s %10s %8s\n", "moment (ms, medians)", "activities", "program", "least work", "ratio");
        for (size_t i = 0; i < sizes.size(); ++i) {
            const int32_t n = sizes[i];
            met = backupRow(n, files[i], work) && met;
            met = upgradeRow(n, files[i], work) && met;
            met = editorRow(n, files[i].seed, "editor's first read") && met;
            met = editorRow(n, files[i].analysed, "editor's first read, statistics") && met;
            met = searchRow(n, files[i].seed, "search over a group's whole span") && met;
            met = searchRow(n, files[i].analysed, "search, statistics") && met;
        }
    } catch (const com::ComError& e) {
        std::fprintf(stderr, "moments_bench: %d %s\n", e.number(), qPrintable(e.description()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moments_bench: %s\n", e.what());
        return 1;
    }
    QDir(work).removeRecursively();
    std::printf("goals %s\n", met ? "met" : "NOT met");
    return 0;
}
