// A stored-query point read through the data-access layer against the same prepared statement on
// raw SQLCipher, on one keyed file. Both sides bind the key, step, and turn all six columns into
// values the caller can keep (the text as a QString); before timing, both read every key and must
// agree on every value. The layer runs either a command made for each call or one command kept
// and run again with its parameter's value set in place. Nine interleaved repetitions; prints the
// medians of wall time per call and layer/raw (goal for the kept command in a transaction: 1.3x).
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include "platform/ado/ado.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 10000;
const QString kKey = QStringLiteral("bench-key");

struct Fixture {
    QTemporaryDir dir;
    QString file;
    ado::ConnectionPtr cn;
    sqlite3* raw = nullptr;
    sqlite3_stmt* rawStmt = nullptr;

    Fixture()
    {
        file = dir.filePath(QStringLiteral("bench.db"));
        ado::createDatabaseFile(file, kKey);
        cn = std::make_shared<ado::Connection>();
        cn->setProperty(QStringLiteral("Data Source"), com::Variant(file));
        cn->setProperty(QStringLiteral("Jet OLEDB:Database Password"), com::Variant(kKey));
        cn->Open();
        cn->Execute(QStringLiteral(
            "CREATE TABLE T_Events (EvtID INTEGER PRIMARY KEY AUTOINCREMENT, EvtName INTEGER, EvtType INTEGER, "
            "EvtStart REAL, EvtStop REAL, EvtText TEXT COLLATE NOCASE_U)"));
        cn->BeginTrans();
        auto cmd = std::make_shared<ado::Command>();
        cmd->setActiveConnection(cn);
        cmd->setCommandText(QStringLiteral("INSERT INTO T_Events (EvtName, EvtType, EvtStart, EvtStop, EvtText) "
                                           "VALUES (?, ?, ?, ?, ?)"));
        cmd->setCommandType(ado::adCmdText);
        for (int i = 0; i < 5; ++i)
            cmd->parameters().Append(cmd->CreateParameter());
        for (int i = 0; i < kRows; ++i) {
            auto& p = cmd->parameters();
            p.Item(0)->setValue(com::Variant(int32_t(i % 50)));
            p.Item(1)->setValue(com::Variant(int32_t(i % 7)));
            p.Item(2)->setValue(com::Variant(com::OleDate{45000.0 + i / 24.0}));
            p.Item(3)->setValue(com::Variant(com::OleDate{45000.0 + i / 24.0 + 1.0 / 48}));
            p.Item(4)->setValue(com::Variant(QStringLiteral("Activity number %1 with some text").arg(i)));
            cmd->Execute();
        }
        cn->CommitTrans();

        ado::StoredQuery q;
        q.name = QStringLiteral("benchEventQueryByID");
        q.params = {{QStringLiteral("QryEventID"), ado::DataType::adInteger}};
        q.sql = QStringLiteral("SELECT EvtID, EvtName, EvtType, EvtStart, EvtStop, EvtText FROM T_Events WHERE EvtID = ?");
        q.columns = {{QStringLiteral("EvtID"), ado::DataType::adInteger},
                     {QStringLiteral("EvtName"), ado::DataType::adInteger},
                     {QStringLiteral("EvtType"), ado::DataType::adInteger},
                     {QStringLiteral("EvtStart"), ado::DataType::adDate},
                     {QStringLiteral("EvtStop"), ado::DataType::adDate},
                     {QStringLiteral("EvtText"), ado::DataType::adVarWChar, 255}};
        ado::QueryCatalogue::instance().add(q);

        const QByteArray path = file.toUtf8();
        sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        const QByteArray key = kKey.toUtf8();
        sqlite3_key(raw, key.constData(), static_cast<int>(key.size()));
        sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master; PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
        ado::registerSqliteUnicode(raw);
        const QByteArray sql = q.sql.toUtf8();
        sqlite3_prepare_v2(raw, sql.constData(), -1, &rawStmt, nullptr);
    }
    ~Fixture()
    {
        sqlite3_finalize(rawStmt);
        sqlite3_close_v2(raw);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

struct Row {
    int32_t id, name, type;
    double start, stop;
    QString text;
};

const QString kQueryName = QStringLiteral("benchEventQueryByID");

// The six columns as a caller of the layer reads them, by name.
Row layerRow(ado::Fields& fl)
{
    Row r;
    r.id = fl.Item(QStringLiteral("EvtID")).Value().longValue();
    r.name = fl.Item(QStringLiteral("EvtName")).Value().longValue();
    r.type = fl.Item(QStringLiteral("EvtType")).Value().longValue();
    r.start = fl.Item(QStringLiteral("EvtStart")).Value().dateValue();
    r.stop = fl.Item(QStringLiteral("EvtStop")).Value().dateValue();
    r.text = fl.Item(QStringLiteral("EvtText")).Value().stringValue();
    return r;
}

// A command made for the call, as code that runs a query once writes it.
Row layerPointQuery(Fixture& f, int32_t id)
{
    auto cmd = std::make_shared<ado::Command>();
    cmd->setActiveConnection(f.cn);
    cmd->setCommandText(kQueryName);
    cmd->setCommandType(ado::adCmdStoredProc);
    cmd->parameters().Append(
        cmd->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, com::Variant(id)));
    auto rs = cmd->Execute();
    Row r = layerRow(rs->fields());
    rs->Close();
    return r;
}

// One command prepared once and run again with its parameter's value set in place.
struct KeptCommand {
    ado::CommandPtr cmd;
    ado::ParameterPtr id;
    explicit KeptCommand(Fixture& f) : cmd(std::make_shared<ado::Command>())
    {
        cmd->setActiveConnection(f.cn);
        cmd->setCommandText(kQueryName);
        cmd->setCommandType(ado::adCmdStoredProc);
        id = cmd->CreateParameter(QString(), ado::DataType::adInteger, ado::adParamInput, 0, com::Variant(int32_t(0)));
        cmd->parameters().Append(id);
    }
    Row run(int32_t key)
    {
        id->setValue(com::Variant(key));
        auto rs = cmd->Execute();
        Row r = layerRow(rs->fields());
        rs->Close();
        return r;
    }
};

// The same read on the raw prepared statement; false when there is no row.
bool rawPointQuery(Fixture& f, int32_t id, Row& r)
{
    sqlite3_bind_int(f.rawStmt, 1, id);
    if (sqlite3_step(f.rawStmt) != SQLITE_ROW) {
        sqlite3_reset(f.rawStmt);
        return false;
    }
    r.id = sqlite3_column_int(f.rawStmt, 0);
    r.name = sqlite3_column_int(f.rawStmt, 1);
    r.type = sqlite3_column_int(f.rawStmt, 2);
    r.start = sqlite3_column_double(f.rawStmt, 3);
    r.stop = sqlite3_column_double(f.rawStmt, 4);
    r.text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(f.rawStmt, 5)),
                               sqlite3_column_bytes(f.rawStmt, 5));
    sqlite3_reset(f.rawStmt);
    return true;
}

// Before timing: every way reads the same row with the same values for every key.
bool sameReads(Fixture& f)
{
    KeptCommand kept(f);
    auto same = [](const Row& a, const Row& b) {
        return a.id == b.id && a.name == b.name && a.type == b.type && a.start == b.start && a.stop == b.stop &&
               a.text == b.text;
    };
    for (int32_t id = 1; id <= kRows; ++id) {
        Row raw;
        if (!rawPointQuery(f, id, raw) || raw.id != id)
            return false;
        if (!same(layerPointQuery(f, id), raw) || !same(kept.run(id), raw))
            return false;
    }
    return true;
}

void BM_LayerPointQuery(benchmark::State& state)
{
    Fixture& f = fixture();
    int32_t id = 1;
    if (state.range(0))
        f.cn->BeginTrans();
    for (auto _ : state) {
        Row r = layerPointQuery(f, id);
        benchmark::DoNotOptimize(r);
        id = id % kRows + 1;
    }
    if (state.range(0))
        f.cn->CommitTrans();
}
// 0: each query on its own (autocommit); 1: inside a unit of work, as the data layer runs them.
BENCHMARK(BM_LayerPointQuery)->Arg(0)->Arg(1);

void BM_LayerKeptCommand(benchmark::State& state)
{
    Fixture& f = fixture();
    KeptCommand kept(f);
    int32_t id = 1;
    if (state.range(0))
        f.cn->BeginTrans();
    for (auto _ : state) {
        Row r = kept.run(id);
        benchmark::DoNotOptimize(r);
        id = id % kRows + 1;
    }
    if (state.range(0))
        f.cn->CommitTrans();
}
BENCHMARK(BM_LayerKeptCommand)->Arg(0)->Arg(1);

void BM_RawPointQuery(benchmark::State& state)
{
    Fixture& f = fixture();
    int32_t id = 1;
    if (state.range(0))
        sqlite3_exec(f.raw, "BEGIN", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        Row r;
        if (!rawPointQuery(f, id, r))
            state.SkipWithError("no row");
        benchmark::DoNotOptimize(r);
        id = id % kRows + 1;
    }
    if (state.range(0))
        sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
}
BENCHMARK(BM_RawPointQuery)->Arg(0)->Arg(1);

// Open-to-first-read: a new connection on the keyed file (the connection layer re-opens an idle
// one at the next unit of work) against one on an unkeyed copy, and against keying with the
// passphrase on every open, as SQLCipher does on its own.
struct OpenFiles {
    QString keyed, plain;
    OpenFiles()
    {
        keyed = fixture().file;
        plain = fixture().dir.filePath(QStringLiteral("plain.db"));
        ado::createDatabaseFile(plain, QString());
        auto c = std::make_shared<ado::Connection>();
        c->setProperty(QStringLiteral("Data Source"), com::Variant(plain));
        c->Open();
        c->Execute(QStringLiteral("CREATE TABLE T_Events (EvtID INTEGER PRIMARY KEY, EvtText TEXT); "
                                  "INSERT INTO T_Events VALUES (1, 'x')"));
    }
};

OpenFiles& openFiles()
{
    static OpenFiles f;
    return f;
}

void openAndRead(const QString& file, const QString& key)
{
    auto c = std::make_shared<ado::Connection>();
    c->setProperty(QStringLiteral("Data Source"), com::Variant(file));
    if (!key.isEmpty())
        c->setProperty(QStringLiteral("Jet OLEDB:Database Password"), com::Variant(key));
    c->Open();
    benchmark::DoNotOptimize(c->Execute(QStringLiteral("SELECT EvtID FROM T_Events WHERE EvtID = 1")));
    c->Close();
}

void BM_OpenKeyed(benchmark::State& state)
{
    for (auto _ : state)
        openAndRead(openFiles().keyed, kKey);
}
BENCHMARK(BM_OpenKeyed)->Unit(benchmark::kMillisecond);

void BM_OpenPlain(benchmark::State& state)
{
    for (auto _ : state)
        openAndRead(openFiles().plain, QString());
}
BENCHMARK(BM_OpenPlain)->Unit(benchmark::kMillisecond);

void BM_OpenPassphraseRaw(benchmark::State& state)
{
    const QByteArray path = openFiles().keyed.toUtf8(), key = kKey.toUtf8();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
        sqlite3_exec(db, "SELECT EvtID FROM T_Events WHERE EvtID = 1", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    }
}
BENCHMARK(BM_OpenPassphraseRaw)->Unit(benchmark::kMillisecond);

// Wall time per call of every repetition, by benchmark and argument; the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                times[r.run_name.str()].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    double median(const std::string& name) const
    {
        const auto it = times.find(name);
        if (it == times.end() || it->second.empty())
            return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> times;
};

} // namespace

int main(int argc, char** argv)
{
    // Every benchmark takes turns with the others, so that a change in the machine's load falls
    // on all of them.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                            const_cast<char*>("--benchmark_repetitions=9")};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // Built and checked before timing, so profiles of one benchmark hold only its loop.
    if (!sameReads(fixture())) {
        std::fprintf(stderr, "ado_bench: the layer and raw sqlite3 read different rows\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* arg : {"0", "1"}) {
        const double raw = reporter.median(std::string("BM_RawPointQuery/") + arg);
        const double perCall = reporter.median(std::string("BM_LayerPointQuery/") + arg);
        const double kept = reporter.median(std::string("BM_LayerKeptCommand/") + arg);
        if (raw <= 0)
            continue;
        const char* how = *arg == '0' ? "autocommit" : "in a transaction";
        if (perCall > 0)
            std::printf("layer/raw per call, a command per call, %s: %.2fx (%.0f ns vs %.0f ns, medians of wall time)\n",
                        how, perCall / raw, perCall * 1e9, raw * 1e9);
        if (kept > 0)
            std::printf("layer/raw per call, one prepared command, %s: %.2fx (%.0f ns vs %.0f ns, medians of wall "
                        "time)%s\n",
                        how, kept / raw, kept * 1e9, raw * 1e9, *arg == '1' ? " (goal 1.3x)" : "");
    }
    const double keyed = reporter.median("BM_OpenKeyed");
    const double plain = reporter.median("BM_OpenPlain");
    const double passphrase = reporter.median("BM_OpenPassphraseRaw");
    if (keyed > 0 && plain > 0 && passphrase > 0)
        std::printf("open to first read: keyed %.2f ms, unkeyed %.2f ms (%.2fx); keying with the passphrase "
                    "every time %.2f ms\n",
                    keyed * 1e3, plain * 1e3, keyed / plain, passphrase * 1e3);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    benchmark::Shutdown();
    return 0;
}
