// Opening a database of an earlier release: the snapshot import of a Jet 4 file of 20,000 rows
// made by the fixture writer, against reading the same rows with libmdb alone (cracking and
// decoding every field, nothing stored). Prints both medians and their ratio (goal: within 3x).
#include "platform/ado/ado.h"
#include "platform/ado/legacy.h"
#include "platform/ado/tests/jetfixturewriter.h"
#include "platform/com/oledate.h"

#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include <QFile>
#include <QTemporaryDir>
#include "bench/medianreporter.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/stat.h>

namespace {

constexpr int kRows = 20000;

// The fixture file lives in a temporary directory that is removed with this object, so the object
// has to outlive each benchmark that opens the path.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    Fixture()
    {
        using namespace jetfixture;
        path = dir.filePath(QStringLiteral("Pelmora.mdb"));
        Database db;
        db.version = JetVersion::Jet4;
        Table t;
        t.name = QStringLiteral("T_Events");
        t.columns = {{QStringLiteral("EventID"), ColumnType::Long},    {QStringLiteral("GroupID"), ColumnType::Long},
                     {QStringLiteral("Start"), ColumnType::DateTime},  {QStringLiteral("Stop"), ColumnType::DateTime},
                     {QStringLiteral("Kind"), ColumnType::Integer},     {QStringLiteral("Done"), ColumnType::YesNo},
                     {QStringLiteral("Title"), ColumnType::Text, 100}, {QStringLiteral("Note"), ColumnType::Memo}};
        // Starts lie one hour apart and each row lasts 0.0625 days, which is 90 minutes: row 24
        // runs from 45001.0 to 45001.0625. Only rows whose index divides by 4 carry a note, so
        // 5,000 of the 20,000 memos are filled and the rest are null.
        for (int i = 0; i < kRows; ++i)
            t.rows.push_back({com::Variant(int32_t(i + 1)), com::Variant(int32_t(i % 40)),
                              com::Variant(com::OleDate{45000.0 + i / 24.0}),
                              com::Variant(com::OleDate{45000.0 + i / 24.0 + 0.0625}), com::Variant(int16_t(i % 9)),
                              com::Variant(i % 3 == 0), com::Variant(QStringLiteral("Møde om budget %1").arg(i)),
                              i % 4 ? com::Variant::null() : com::Variant(QStringLiteral("Husk papirerne til mødet"))});
        db.tables.push_back(t);
        writeJetFile(path, db);
    }
    // A new modification time, so that the next open reads the file again.
    void touch()
    {
        // The counter is static so that it carries on from call to call. The first call sets 1 ns,
        // the next 2 ns, and the remainder keeps it within 0 to 999,999,998, inside the range
        // utimensat accepts. The seconds stay fixed and UTIME_OMIT leaves the access time alone,
        // so successive calls differ in the nanoseconds alone.
        static long ns = 0;
        struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, (ns = (ns + 1) % 999999999)}};
        utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
};

Fixture& fixture()
{
    // Built on the first call and shared by both benchmarks, so they read the same file.
    static Fixture f;
    return f;
}

void BM_OpenSnapshot(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // The new file time is set with the clock stopped; opening and closing the connection are
        // what counts.
        state.PauseTiming();
        f.touch();
        state.ResumeTiming();
        auto c = std::make_shared<ado::Connection>();
        c->Open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1").arg(f.path));
        c->Close();
    }
}
BENCHMARK(BM_OpenSnapshot)->Unit(benchmark::kMillisecond)->Repetitions(9);

// libmdb alone: every row cracked and every field decoded as the import decodes it.
void BM_BareRead(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray path = QFile::encodeName(f.path);
    std::vector<char> text(4096);
    for (auto _ : state) {
        // The handle is opened and closed within each pass, so opening the file and reading the
        // catalog count here as they do in the snapshot's time.
        MdbHandle* mdb = mdb_open(path.constData(), MDB_NOFLAGS);
        GPtrArray* catalog = mdb_read_catalog(mdb, MDB_TABLE);
        int64_t rows = 0;
        for (unsigned e = 0; e < catalog->len; ++e) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, e));
            if (entry->object_type != MDB_TABLE || (entry->flags & int(0x80000002u)))
                continue;
            MdbTableDef* table = mdb_read_table(entry);
            mdb_read_columns(table);
            // One slot for each column, reused for every row: cracking the next row overwrites the
            // last one's fields, so they are decoded before moving on.
            std::vector<MdbField> fields(table->num_cols);
            mdb_rewind_table(table);
            // Each step loads the table's next data page into the handle's page buffer, from which
            // the row count and the rows below are read.
            while (mdb_read_next_dpg(table)) {
                const int n = mdb_get_int16(mdb->pg_buf, mdb->fmt->row_count_offset);
                for (int r = 0; r < n; ++r) {
                    int start = 0;
                    size_t size = 0;
                    // Rows that cannot be located, or whose start has bit 0x4000 set, are neither
                    // cracked nor counted. The mask below keeps the low 13 bits as the offset in
                    // the page: 0x8123 gives 0x0123.
                    if (mdb_find_row(mdb, r, &start, &size) != 0 || (start & 0x4000))
                        continue;
                    mdb_crack_row(table, start & 0x1fff, size, fields.data());
                    for (unsigned i = 0; i < table->num_cols; ++i) {
                        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
                        if (fields[i].is_null)
                            continue;
                        if (col->col_type == MDB_TEXT || col->col_type == MDB_MEMO) {
                            const char* src = static_cast<const char*>(fields[i].value);
                            size_t len = size_t(fields[i].siz);
                            // A memo's value begins with a header, so the text and its length are
                            // taken from behind it.
                            if (col->col_type == MDB_MEMO) {
                                src += MDB_MEMO_OVERHEAD;
                                len -= MDB_MEMO_OVERHEAD;
                            }
                            // The results go to DoNotOptimize because nothing else uses them and
                            // the compiler could otherwise drop the work.
                            benchmark::DoNotOptimize(mdb_unicode2ascii(mdb, src, len, text.data(), text.size()));
                        } else if (col->col_type == MDB_DATETIME || col->col_type == MDB_DOUBLE) {
                            benchmark::DoNotOptimize(mdb_get_double(fields[i].value, 0));
                        } else {
                            benchmark::DoNotOptimize(mdb_get_int32(fields[i].value, 0));
                        }
                    }
                    ++rows;
                }
            }
            mdb_free_tabledef(table);
        }
        benchmark::DoNotOptimize(rows);
        mdb_close(mdb);
    }
}
BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond)->Repetitions(9);

using pelmorabench::MedianReporter;

} // namespace

int main(int argc, char** argv)
{
    // The added flag comes before the caller's arguments, so the same flag given on the command
    // line is parsed later and wins. Interleaving mixes the repetitions of both benchmarks, which
    // spreads a drift in machine load over both medians.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    fixture(); // written before timing
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double open = reporter.median("BM_OpenSnapshot");
    const double bare = reporter.median("BM_BareRead");
    // Without two positive medians no ratio is printed, which also rules out a division by zero.
    // The medians are in seconds, hence the factor 1e3. The import count shows whether the opens
    // really read the file again.
    if (open > 0 && bare > 0)
        std::printf("Open of a Jet 4 file of %d rows (snapshot import) %.3f ms, libmdb alone %.3f ms (medians): "
                    "open/bare %.2fx (goal 3x); %d imports\n",
                    kRows, open * 1e3, bare * 1e3, open / bare, ado::legacySnapshotImports());
    benchmark::Shutdown();
    return 0;
}
