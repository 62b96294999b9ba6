// How the program copes as the years pile up: databases of 10,000, 100,000 and 1,000,000
// activities spread over four and over forty years, on 50 and on 500 names (every name holds
// activities), each opened by the real program in a process of its own; SQLCipher files always,
// and server databases as well when PELMORA_TEST_PG names a PostgreSQL cluster.
//
// The bench prepares a private installation (PelmoraConfig --apply, as scripts/start does) in a
// folder that outlives the run (PELMORA_SCALE_BENCH_DIR, else scale-bench in the temporary
// folder), starts the program once so the first-use window makes the account, and seeds one
// file per size with prepared inserts in one transaction, as the program makes its files (no
// planner statistics), the day's backup recorded as made today at every run of the bench so
// that no timed start makes it; the seeded files stay there for the next run. The group shown ("Personale") holds the first user's name and 24 more; the others
// belong to a group of their own. The activities are spread evenly over the names and over the
// span centred on the day of seeding: half an hour to three hours, one in fifty a few days.
//
// The server half does the same on the cluster: a database made with the server schema, on which
// the program's first start (its data link pointed there) makes the account, is the template of
// one database per size, seeded with the same rows and then vacuumed and analysed. A finished
// database carries a mark (its comment: the schema it was made with and its span) and is kept
// for the next run while the mark names this build's schema and it holds its activities.
//
// Each round (nine, or PELMORA_SCALE_BENCH_ROUNDS) runs every database once, in turn (a file is
// copied into place first; for a server database the data link names it). A run is one process
// of the program's own Main at the week scale on today; the time from just before its start to
// its main window's first paint is the start-up. After the paint the process, at three positions
// of the data (its first month, today, its last month; after one untimed round of refreshes a
// year into the data, which warms what a process warms once), changes to the week scale, then to
// the month scale and times that first month refresh (RefreshWindow(0, 0)), then the median of five
// repeated ones; it reports the blocks shown and its peak resident size. Right after each file's
// run, one more start of the program on it with its daily backup due (last made yesterday) is
// timed, and then a plain copy of the file by the kernel (synced): the backup's share of the
// start (the start with it due less the start of the same round without) against that copy,
// at most one second at 1,000,000 activities.
//
// Printed for each engine: the medians per database, then the goals, each the median over the
// rounds of that round's ratio. A refresh showing the same number of blocks (the databases with
// the same activities per name and year: 100,000 on 50 names against 1,000,000 on 500 names over
// the same years, or on the same names over ten times the years) costs at most 1.3x more at
// 1,000,000 than at 100,000, at every position; start-up on those databases within 1.5x.
#include "bench/benchdata.h"
#include "bench/childprocess.h"
#include "data/queries/storedqueries.h"
#include "data/schema/schema.h"
#include "platform/ado/ado.h"
#include "platform/ado/tests/testserver.h"
#include "platform/com/classregistry.h"
#include "platform/com/oledate.h"
#include "forms/modal.h"
#include "forms/msgbox.h"
#include "platform/registry/settingsstore.h"
#include "shell/startup/frmCreate.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/mainwindow/mainwindowsettings.h"
#include "shell/modPelmoraShell.h"
#include "shell/startup/startup.h"
#include "timegrid/varnettactl.h"
#include "timegrid/viewports.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");
constexpr int kShownNames = 25;
constexpr int kRepeats = 5;
constexpr int kWeekScale = 3;
constexpr int kMonthScale = 4;

using pelmorabench::monotonicNs;
using pelmorabench::say;

using pelmorabench::median;

// ---- the child: the program itself --------------------------------------------------------

class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> after) : m_after(std::move(after)) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!m_seen && e->type() == QEvent::Paint && o->isWidgetType() &&
            qobject_cast<PelmoraShell::frmMain*>(static_cast<QWidget*>(o)->window())) {
            m_seen = true;
            // The zero-time timer runs after the whole repaint.
            QTimer::singleShot(0, [this] {
                say(QStringLiteral("PAINT %1").arg(monotonicNs()));
                m_after();
                _exit(0);
            });
        }
        return false;
    }

private:
    std::function<void()> m_after;
    bool m_seen = false;
};

using pelmorabench::FirstUseOk;
using pelmorabench::ReportingBoxes;

// The refreshes at the three positions, after the first paint.
void measureRefreshes(double first, double last)
{
    auto* w = qobject_cast<PelmoraShell::frmMain*>(PelmoraShell::State().MainWindow.data());
    const QDate d = QDate::currentDate();
    const double today = com::oleDayNumber(d.year(), d.month(), d.day());
    const struct {
        const char* name;
        double at;
    } positions[] = {{"start", first}, {"today", today}, {"end", last - 31}};
    // A process's first refreshes also warm what it keeps for its life (the server prepares and
    // plans each statement at its first runs and plans it again at its sixth; the grid lays out
    // the month scale once). That is done once, a year into the data, so that the first position
    // is measured as the others are.
    w->mViews->View(kWeekScale);
    w->mViews->Start(first + 366);
    w->RefreshWindow(0, 0);
    w->mViews->View(kMonthScale);
    w->mViews->Start(first + 366);
    for (int i = 0; i < kRepeats + 2; ++i)
        w->RefreshWindow(0, 0);
    for (const auto& p : positions) {
        w->mViews->View(kWeekScale);
        w->mViews->Start(p.at);
        w->RefreshWindow(0, 0);
        w->mViews->View(kMonthScale);
        w->mViews->Start(p.at);
        QElapsedTimer t;
        t.start();
        w->RefreshWindow(0, 0);
        const qint64 firstNs = t.nsecsElapsed();
        std::vector<double> again;
        for (int i = 0; i < kRepeats; ++i) {
            t.restart();
            w->RefreshWindow(0, 0);
            again.push_back(static_cast<double>(t.nsecsElapsed()));
        }
        say(QStringLiteral("REFRESH %1 %2 %3 %4")
                .arg(QLatin1String(p.name))
                .arg(firstNs)
                .arg(median(again), 0, 'f', 0)
                .arg(w->vnwMain->NewEnum().size()));
    }
    // The peak of this program's own memory: getrusage would also count the bench process this
    // one was forked from.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                say(QStringLiteral("RSS %1").arg(line.mid(6).trimmed().split(' ').value(0).toLongLong()));
}

int child(QApplication& app, double first, double last)
{
    QApplication::setApplicationName(PelmoraShell::kAppTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    forms::ScopedModalService modal(std::make_shared<FirstUseOk>());
    forms::ScopedMessageBoxService boxes(std::make_shared<ReportingBoxes>());
    PelmoraShell::ScopedErrorDisplay errors(
        [](const com::ComError& e) { say(QStringLiteral("ERROR %1 %2").arg(e.number()).arg(e.description())); });
    FirstPaint paint([first, last] {
        if (first != 0)
            measureRefreshes(first, last);
    });
    app.installEventFilter(&paint);
    return pelmorabench::runProgram(app);
}

// ---- the parent ----------------------------------------------------------------------------

struct Shape {
    int activities, years, names;
    QString tag() const { return QStringLiteral("%1-%2y-%3n").arg(activities).arg(years).arg(names); }
    // Activities per name and year, which decides the blocks a month shows.
    double density() const { return static_cast<double>(activities) / names / years; }
};

struct Run {
    double startMs = 0;
    std::map<QString, std::pair<double, double>> refresh; // position -> first, repeated (ms)
    std::map<QString, int> blocks;
    double rssMb = 0;
};

std::optional<Run> runChild(const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const int64_t started = monotonicNs();
    p.start(QCoreApplication::applicationFilePath(), args);
    const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (output)
        *output = out;
    if (!ok) {
        p.kill();
        std::fprintf(stderr, "scale_bench: %s failed: %s\n", qPrintable(args.join(QLatin1Char(' '))), qPrintable(out));
        return std::nullopt;
    }
    Run r;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f[0] == QLatin1String("PAINT") && f.size() == 2)
            r.startMs = static_cast<double>(f[1].toLongLong() - started) / 1e6;
        else if (f[0] == QLatin1String("REFRESH") && f.size() == 5) {
            r.refresh[f[1]] = {f[2].toDouble() / 1e6, f[3].toDouble() / 1e6};
            r.blocks[f[1]] = f[4].toInt();
        } else if (f[0] == QLatin1String("RSS") && f.size() == 2)
            r.rssMb = f[1].toDouble() / 1024.0;
    }
    if (r.startMs <= 0) {
        std::fprintf(stderr, "scale_bench: %s never painted: %s\n", qPrintable(args.join(QLatin1Char(' '))), qPrintable(out));
        return std::nullopt;
    }
    return r;
}

ado::ConnectionPtr openFile(const QString& path, const QString& key)
{
    auto cn = std::make_shared<ado::Connection>();
    cn->setProvider(ado::kJetProvider);
    cn->setProperty(QStringLiteral("Data Source"), com::Variant(path));
    cn->setProperty(QStringLiteral("Jet OLEDB:Database Password"), com::Variant(key));
    cn->Open();
    return cn;
}

int32_t scalar(const ado::ConnectionPtr& cn, const QString& sql)
{
    ado::RecordsetPtr rs = cn->Execute(sql);
    const int32_t v = rs->isEOF() ? 0 : com::CLng(rs->fields().Item(0).Value());
    rs->Close();
    return v;
}

// Seeds a copy of the pristine database on an open connection (either engine); returns the first
// and last day of the activities.
std::pair<double, double> seed(const ado::ConnectionPtr& cn, const Shape& s, double today)
{
    const int32_t shown = scalar(cn, QStringLiteral(R"(SELECT "GroupID" FROM "T_Groups" WHERE "GroupText" = 'Personale')"));
    const int32_t firstName = scalar(cn, QStringLiteral(R"(SELECT MAX("NameID") FROM "T_MapNames" WHERE "GroupID" = %1)").arg(shown));
    const int32_t firstType = scalar(cn, QStringLiteral(R"(SELECT MIN("TypeID") FROM "T_MapTypes" WHERE "GroupID" = %1)").arg(shown));
    cn->BeginTrans();
    cn->Execute(QStringLiteral(R"(INSERT INTO "T_Groups" ("GroupText", "GroupOwner", "GroupPos") VALUES ('Others', 3, 9))"));
    const int32_t others = scalar(cn, QStringLiteral(R"(SELECT MAX("GroupID") FROM "T_Groups")"));
    const int32_t nameBase = scalar(cn, QStringLiteral(R"(SELECT MAX("NameID") FROM "T_Names")"));
    cn->Execute(QStringLiteral(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor")
SELECT %2 + i, 'Person ' || i, 3, (i * 40503) % 16777216 FROM n)")
                    .arg(s.names - 1)
                    .arg(nameBase));
    cn->Execute(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos")
SELECT "NameID", CASE WHEN "NameID" - %2 < %3 THEN %1 ELSE %4 END, "NameID" FROM "T_Names" WHERE "NameID" > %2)")
                    .arg(shown)
                    .arg(nameBase)
                    .arg(kShownNames)
                    .arg(others));
    const int32_t typeBase = scalar(cn, QStringLiteral(R"(SELECT MAX("TypeID") FROM "T_Types")"));
    std::vector<int32_t> types{firstType};
    for (int32_t i = 1; i < 5; ++i) {
        cn->Execute(QStringLiteral(R"(INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner") VALUES (%1, 'Kind %2', %3, 3))")
                        .arg(typeBase + i)
                        .arg(i)
                        .arg(0x305070 * i & 0xFFFFFF));
        types.push_back(typeBase + i);
    }
    cn->Execute(QStringLiteral(R"(INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos")
SELECT "TypeID", g."GroupID", "TypeID" FROM "T_Types", (SELECT %1 AS "GroupID" UNION ALL SELECT %2) AS g
WHERE "TypeID" > %3 OR ("TypeID" = %4 AND g."GroupID" = %2))")
                    .arg(shown)
                    .arg(others)
                    .arg(typeBase)
                    .arg(firstType));

    // Many rows to a statement, as many as the file engine takes parameters (999): the server
    // takes each statement as a round trip.
    constexpr int kRowsPerInsert = 199;
    auto makeInsert = [&cn](int rows) {
        auto insert = std::make_shared<ado::Command>();
        insert->setActiveConnection(cn);
        insert->setCommandType(ado::adCmdText);
        QString text = QStringLiteral(R"(INSERT INTO "T_Events" ("EvtName", "EvtType", "EvtStart", "EvtStop", "EvtText") VALUES )");
        for (int r = 0; r < rows; ++r) {
            text += QLatin1String(r ? ", (?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?)");
            for (ado::DataType t : {ado::DataType::adInteger, ado::DataType::adInteger, ado::DataType::adDate,
                                    ado::DataType::adDate, ado::DataType::adVarWChar})
                insert->parameters().Append(insert->CreateParameter(
                    QString(), t, ado::adParamInput, t == ado::DataType::adVarWChar ? 255 : 0, com::Variant()));
        }
        insert->setCommandText(text);
        return insert;
    };
    const ado::CommandPtr full = makeInsert(kRowsPerInsert);
    ado::CommandPtr insert;
    int rows = 0, row = 0;
    const int spanDays = s.years * 365;
    const double first = today - spanDays / 2;
    pelmorabench::Lcg rnd;
    for (int i = 0; i < s.activities; ++i) {
        if (row == 0) {
            rows = std::min(kRowsPerInsert, s.activities - i);
            insert = rows == kRowsPerInsert ? full : makeInsert(rows);
        }
        // Name i % names (0: the first user's); the day drawn evenly over the span.
        const int n = i % s.names;
        const double start = first + rnd.below(spanDays) + (7 * 60 + rnd.below(10 * 60)) / 1440.0;
        const double length = rnd.below(50) == 0 ? 1 + rnd.below(5) : (30 + rnd.below(150)) / 1440.0;
        auto& ps = insert->parameters();
        const int p = row * 5;
        ps.Item(p)->setValue(com::Variant(int32_t(n == 0 ? firstName : nameBase + n)));
        ps.Item(p + 1)->setValue(com::Variant(types[static_cast<size_t>(rnd.below(5))]));
        ps.Item(p + 2)->setValue(com::Variant(com::OleDate{start}));
        ps.Item(p + 3)->setValue(com::Variant(com::OleDate{start + length}));
        ps.Item(p + 4)->setValue(QStringLiteral("Activity %1").arg(i));
        if (++row == rows) {
            insert->Execute();
            row = 0;
        }
    }
    cn->CommitTrans();
    return {first, first + spanDays};
}

// Seeded as the program fills a file: without planner statistics (the program never gathers any).
std::pair<double, double> seedFile(const QString& path, const QString& key, const Shape& s, double today)
{
    auto cn = openFile(path, key);
    const auto range = seed(cn, s, today);
    cn->Close();
    return range;
}

// The day's date as the daily backup records it ("yyyy.mm.dd").
QString backupDay(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy.MM.dd"));
}

// Records the last daily backup as made on `day`.
void setLastBackup(const ado::ConnectionPtr& cn, const QDate& day)
{
    cn->Execute(QStringLiteral(R"(DELETE FROM "T_Properties" WHERE "Name" = 'AutoClean.Last')"));
    cn->Execute(QStringLiteral(R"(INSERT INTO "T_Properties" ("Name", "Value") VALUES ('AutoClean.Last', '%1'))")
                    .arg(backupDay(day)));
}

// A seeded file is brought to what the program's first start of today finds: what the program's
// upgrades add, once, as its first writable open would do it (the open itself applies them;
// otherwise every timed run would pay for the upgrade of its fresh copy); no planner statistics
// (files an earlier build of this bench seeded held some); and the day's backup made already, so
// that a timed start does not make it (the backup is timed as a row of its own).
void bringUpToDate(const QString& path, const QString& key)
{
    auto cn = openFile(path, key);
    if (scalar(cn, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")) != 0)
        cn->Execute(QStringLiteral("DROP TABLE sqlite_stat1"));
    setLastBackup(cn, QDate::currentDate());
    cn->Close();
}

// The least work that gives a backup: the file's bytes copied by the kernel into a new file,
// synced. Returns the milliseconds it took, or -1.
double plainCopyMs(const QString& from, const QString& to)
{
    QFile::remove(to);
    const int64_t started = monotonicNs();
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        ok = n >= 0;
        if (n <= 0)
            break;
    }
    ok = ok && ::fsync(out) == 0;
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    const double ms = static_cast<double>(monotonicNs() - started) / 1e6;
    QFile::remove(to);
    return ok ? ms : -1;
}

QString benchFolder()
{
    const QString env = qEnvironmentVariable("PELMORA_SCALE_BENCH_DIR");
    return env.isEmpty() ? QDir::temp().filePath(QStringLiteral("scale-bench")) : env;
}

using Ranges = std::map<QString, std::pair<double, double>>;

// The office looks at its week today, in the group "Personale" of the database given.
void showPersonale(const ado::ConnectionPtr& cn)
{
    const int32_t group = scalar(cn, QStringLiteral(R"(SELECT "GroupID" FROM "T_Groups" WHERE "GroupText" = 'Personale')"));
    PelmoraShell::MainWindowSettings view;
    view.Load();
    view.ViewScale = kWeekScale;
    view.Group = group;
    view.Save(0, true, 0);
}

// Runs the program on every shape's database as `place` puts it in the program's way: one
// untimed run each, then the rounds; prints the medians and the goals. False when a run failed.
// The daily backup at start-up, for the file engine: placeDue puts a shape's file in place with
// its last backup made yesterday, seedOf names the seed file.
struct BackupRow {
    std::function<bool(const Shape&)> placeDue;
    std::function<QString(const Shape&)> seedOf;
    QString scratch;
};

bool measure(const char* title, const char* column, const std::vector<Shape>& shapes, const Ranges& ranges,
             const std::function<bool(const Shape&)>& place, int rounds, const BackupRow* backup = nullptr)
{
    std::map<QString, std::vector<Run>> runs;
    std::map<QString, std::vector<double>> dueStarts, copies;
    auto args = [&](const Shape& s) {
        return QStringList{QStringLiteral("--measured"), QString::number(ranges.at(s.tag()).first, 'f', 1),
                           QString::number(ranges.at(s.tag()).second, 'f', 1)};
    };
    // A first run of each database, untimed and without the refreshes: it must reach the window
    // with nothing asked.
    for (const Shape& s : shapes) {
        QString out;
        if (!place(s) || !runChild({QStringLiteral("--measured"), QStringLiteral("0"), QStringLiteral("0")}, &out) || out.contains(QStringLiteral("DIALOG")) ||
            out.contains(QStringLiteral("ERROR")) || out.contains(QStringLiteral("MSGBOX"))) {
            std::fprintf(stderr, "scale_bench: %s did not show the main window on its own: %s\n", qPrintable(s.tag()),
                         qPrintable(out));
            return false;
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (const Shape& s : shapes) {
            if (!place(s))
                return false;
            std::optional<Run> r = runChild(args(s));
            if (!r)
                return false;
            runs[s.tag()].push_back(*r);
            if (backup) {
                // Right after: a start with the day's backup due, then the plain copy of the file.
                if (!backup->placeDue(s))
                    return false;
                std::optional<Run> due = runChild({QStringLiteral("--measured"), QStringLiteral("0"), QStringLiteral("0")});
                const double copy = plainCopyMs(backup->seedOf(s), backup->scratch);
                if (!due || copy < 0)
                    return false;
                dueStarts[s.tag()].push_back(due->startMs);
                copies[s.tag()].push_back(copy);
            }
        }
    }

    struct Summary {
        double start = 0, rss = 0;
        std::map<QString, std::pair<double, double>> refresh;
        std::map<QString, int> blocks;
    };
    std::map<QString, Summary> sum;
    const char* const positions[] = {"start", "today", "end"};
    std::printf("\n%s\n%-18s %9s %8s", title, column, "start-up", "RSS MB");
    for (const char* p : positions)
        std::printf(" | %-5s first/again ms (blocks)", p);
    std::printf("\n");
    for (const Shape& s : shapes) {
        Summary& m = sum[s.tag()];
        const auto& rs = runs[s.tag()];
        std::vector<double> st, rss;
        for (const Run& r : rs) {
            st.push_back(r.startMs);
            rss.push_back(r.rssMb);
        }
        m.start = median(st);
        m.rss = *std::max_element(rss.begin(), rss.end());
        std::printf("%-18s %9.1f %8.1f", qPrintable(s.tag()), m.start, m.rss);
        for (const char* p : positions) {
            std::vector<double> f, a;
            for (const Run& r : rs) {
                f.push_back(r.refresh.at(QString::fromLatin1(p)).first);
                a.push_back(r.refresh.at(QString::fromLatin1(p)).second);
            }
            m.refresh[QString::fromLatin1(p)] = {median(f), median(a)};
            m.blocks[QString::fromLatin1(p)] = rs.front().blocks.at(QString::fromLatin1(p));
            std::printf(" | %8.1f / %7.1f (%5d)", median(f), median(a), m.blocks[QString::fromLatin1(p)]);
        }
        std::printf("\n");
    }

    // The goals: every 1,000,000 database against the 100,000 one with as many activities per
    // name and year (the same blocks in a month).
    bool met = true, compared = false;
    std::printf("\n1,000,000 against 100,000 with the same activities per name and year (goals: refresh 1.3x at "
                "every position, start-up 1.5x):\n");
    for (const Shape& big : shapes) {
        if (big.activities != 1000000)
            continue;
        for (const Shape& small : shapes) {
            if (small.activities != 100000 || small.density() != big.density())
                continue;
            compared = true;
            const Summary& b = sum[big.tag()];
            const Summary& l = sum[small.tag()];
            // Each round ran both databases, one shortly after the other: the median of the
            // rounds' own ratios, which a slower stretch of the machine moves less than it
            // moves either median.
            const auto& bigRuns = runs[big.tag()];
            const auto& smallRuns = runs[small.tag()];
            auto ratio = [&](const std::function<double(const Run&)>& of) {
                std::vector<double> r;
                for (size_t i = 0; i < std::min(bigRuns.size(), smallRuns.size()); ++i)
                    r.push_back(of(bigRuns[i]) / of(smallRuns[i]));
                return median(r);
            };
            const double startUp = ratio([](const Run& r) { return r.startMs; });
            std::printf("%s / %s: start-up %.2fx", qPrintable(big.tag()), qPrintable(small.tag()), startUp);
            met = met && startUp <= 1.5;
            for (const char* p : positions) {
                const QString k = QString::fromLatin1(p);
                const double first = ratio([&](const Run& r) { return r.refresh.at(k).first; });
                const double again = ratio([&](const Run& r) { return r.refresh.at(k).second; });
                std::printf(", %s %.2fx / %.2fx (blocks %d / %d)", p, first, again, b.blocks.at(k), l.blocks.at(k));
                met = met && first <= 1.3 && again <= 1.3;
            }
            std::printf("\n");
        }
    }
    if (backup) {
        // The backup's share of a start is the start with the backup due less the start of the
        // same round without; the least work it stands for is a plain copy of the file.
        std::printf("\nfirst start of the day with the daily backup due (goal: the backup adds at most 1 s at "
                    "1,000,000 activities)\n%-18s %9s %9s %9s %11s %7s\n",
                    column, "start-up", "with due", "backup", "plain copy", "ratio");
        for (const Shape& s : shapes) {
            const auto& plain = runs[s.tag()];
            const auto& due = dueStarts[s.tag()];
            std::vector<double> extra, ratio;
            std::vector<double> st;
            for (size_t i = 0; i < std::min(plain.size(), due.size()); ++i) {
                extra.push_back(due[i] - plain[i].startMs);
                ratio.push_back(extra.back() / copies[s.tag()][i]);
                st.push_back(plain[i].startMs);
            }
            const double added = median(extra);
            std::printf("%-18s %9.1f %9.1f %9.1f %11.1f %6.2fx\n", qPrintable(s.tag()), median(st), median(due), added,
                        median(copies[s.tag()]), median(ratio));
            if (s.activities == 1000000)
                met = met && added <= 1000;
        }
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    if (compared)
        std::printf("goals %s\n", met ? "met" : "NOT met");
    std::fflush(stdout);
    return true;
}

// ---- the server half -----------------------------------------------------------------------

using pelmoratest::connInfoValue;

struct Server {
    QString host, user, admin;

    ado::ConnectionPtr open(const QString& database) const { return pelmoratest::openServerDatabase(host, user, database); }
    // Points the program's data link at database.
    bool link(const QString& path, const QString& database) const
    {
        return pelmoratest::writeServerDataLink(path, host, database, user);
    }
};

// The mark a finished seeding leaves on a server database (its comment): "scale_bench <schema>
// [<first> <last>]"; empty when there is none.
QStringList serverMark(const ado::ConnectionPtr& admin, const QString& database)
{
    ado::RecordsetPtr rs = admin->Execute(
        QStringLiteral("SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname = '%1'").arg(database));
    QString mark;
    if (!rs->isEOF() && !rs->fields().Item(0).Value().isNothingLike())
        mark = com::CStr(rs->fields().Item(0).Value());
    rs->Close();
    return mark.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void dropDatabase(const ado::ConnectionPtr& admin, const QString& database)
{
    if (scalar(admin, QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = '%1'").arg(database)) != 0)
        admin->Execute(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(database));
}

// One database per shape on the cluster, each made from a database the first-use window made
// the account on, and seeded like the files. A database whose mark names this build's schema
// and that holds its activities is kept for the next run.
bool serverHalf(const QString& home, const QString& shared, const std::vector<Shape>& shapes, double today, int rounds)
{
    const QString info = pelmoratest::serverConnInfo();
    const Server sv{connInfoValue(info, QStringLiteral("host")), connInfoValue(info, QStringLiteral("user")),
                    connInfoValue(info, QStringLiteral("dbname"))};
    const QString link = QDir(shared).filePath(QStringLiteral("Pelmora.udl"));
    const QString schema = QString::fromLatin1(
        QCryptographicHash::hash(PelmoraData::Schema::postgresDdl().toUtf8(), QCryptographicHash::Md5).toHex().left(12));
    const QString dumps = QDir(home).filePath(QStringLiteral("dumps"));
    QDir().mkpath(dumps);
    registry::SettingsStore::machine().setString(kKey, QStringLiteral("BackupFolder"), dumps);

    auto admin = sv.open(sv.admin);
    const QString pristine = QStringLiteral("scale_bench_pristine");
    if (serverMark(admin, pristine) != QStringList{QStringLiteral("scale_bench"), schema}) {
        dropDatabase(admin, pristine);
        admin->Execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(pristine));
        auto cn = sv.open(pristine);
        PelmoraData::Schema::createPostgresSchema(*cn);
        cn->Close();
        QString out;
        if (!sv.link(link, pristine) ||
            !runChild({QStringLiteral("--measured"), QStringLiteral("0"), QStringLiteral("0")}, &out) ||
            !out.contains(QStringLiteral("DIALOG frmCreate"))) {
            std::fprintf(stderr, "scale_bench: the first start on the server did not make the account: %s\n", qPrintable(out));
            return false;
        }
        admin->Execute(QStringLiteral("COMMENT ON DATABASE %1 IS 'scale_bench %2'").arg(pristine, schema));
    }
    auto database = [](const Shape& s) { return QStringLiteral("scale_bench_%1").arg(s.tag().replace(QLatin1Char('-'), QLatin1Char('_'))); };
    Ranges ranges;
    for (const Shape& s : shapes) {
        const QString db = database(s);
        QStringList mark = serverMark(admin, db);
        bool intact = mark.size() == 4 && mark[0] == QLatin1String("scale_bench") && mark[1] == schema;
        if (intact) {
            auto cn = sv.open(db);
            intact = scalar(cn, QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events")")) == s.activities;
            cn->Close();
        }
        if (!intact) {
            QElapsedTimer t;
            t.start();
            dropDatabase(admin, db);
            admin->Execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(db, pristine));
            auto cn = sv.open(db);
            const auto range = seed(cn, s, today);
            // The names and types came with their keys: the counters go past them.
            cn->Execute(QStringLiteral(R"(SELECT setval(pg_get_serial_sequence('"T_Names"', 'NameID'), MAX("NameID")) FROM "T_Names")"));
            cn->Execute(QStringLiteral(R"(SELECT setval(pg_get_serial_sequence('"T_Types"', 'TypeID'), MAX("TypeID")) FROM "T_Types")"));
            cn->Execute(QStringLiteral("VACUUM ANALYZE"));
            cn->Close();
            mark = QStringList{QStringLiteral("scale_bench"), schema, QString::number(range.first, 'f', 1),
                               QString::number(range.second, 'f', 1)};
            admin->Execute(QStringLiteral("COMMENT ON DATABASE %1 IS '%2'").arg(db, mark.join(QLatin1Char(' '))));
            std::printf("seeded server database %s in %.1f s\n", qPrintable(db), static_cast<double>(t.elapsed()) / 1e3);
            std::fflush(stdout);
        }
        ranges[s.tag()] = {mark[2].toDouble(), mark[3].toDouble()};
    }
    admin->Close();
    {
        auto cn = sv.open(pristine);
        showPersonale(cn);
        cn->Close();
    }
    return measure("server (PostgreSQL)", "database", shapes, ranges,
                   [&](const Shape& s) { return sv.link(link, database(s)); }, rounds);
}

int parent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = benchFolder();
    const QString home = QDir(base).filePath(QStringLiteral("home"));
    for (const char* f : {"config", "data", "run"})
        QDir(home).mkpath(QString::fromLatin1(f));
    QFile::setPermissions(QDir(home).filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QDir(home).filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(home).filePath("data").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", QDir(home).filePath("run").toLocal8Bit());
    qputenv("XDG_STATE_HOME", QDir(home).filePath("state").toLocal8Bit());
    qputenv("PELMORA_MACHINE_SETTINGS", QDir(home).filePath("config/pelmora/machine.ini").toLocal8Bit());
    const QString shared = QDir(home).filePath("data/pelmora/shared");
    const QString database = QDir(shared).filePath(QStringLiteral("Pelmora.mdb"));
    const QString link = QDir(shared).filePath(QStringLiteral("Pelmora.udl"));
    const QString fileLink = QDir(base).filePath(QStringLiteral("file.udl"));
    const QString pristine = QDir(base).filePath(QStringLiteral("pristine.mdb"));

    if (!QFile::exists(pristine)) {
        QProcess prepare;
        prepare.setProcessChannelMode(QProcess::ForwardedChannels);
        prepare.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("PelmoraConfig")),
                      {QStringLiteral("--apply"), QStringLiteral("--first-start")});
        if (!prepare.waitForFinished(60000) || prepare.exitCode() != 0) {
            std::fprintf(stderr, "scale_bench: PelmoraConfig --apply failed\n");
            return 1;
        }
        QFile::remove(fileLink);
        QString out;
        if (!runChild({QStringLiteral("--measured"), QStringLiteral("0"), QStringLiteral("0")}, &out) ||
            !out.contains(QStringLiteral("DIALOG frmCreate")))
            return 1;
        if (!QFile::copy(database, pristine + QStringLiteral(".new")) ||
            !QFile::rename(pristine + QStringLiteral(".new"), pristine))
            return 1;
    }
    // The installation's own data link to the file; the server half points it elsewhere.
    if (!QFile::exists(fileLink) && (!QFile::copy(link, fileLink + QStringLiteral(".new")) ||
                                     !QFile::rename(fileLink + QStringLiteral(".new"), fileLink)))
        return 1;
    QFile::remove(link);
    if (!QFile::copy(fileLink, link))
        return 1;
    const QString key = registry::SettingsStore::machine().text(kKey, QStringLiteral("DatabasePassword"));

    // The program's stored queries bring their file upgrades with them.
    PelmoraData::registerStoredQueries(ado::QueryCatalogue::instance());
    std::vector<Shape> shapes;
    for (int n : {10000, 100000, 1000000})
        for (int y : {4, 40})
            for (int names : {50, 500})
                shapes.push_back({n, y, names});
    if (qEnvironmentVariableIsSet("PELMORA_SCALE_BENCH_ONLY")) {
        // "100000,1000000": only those sizes
        const QStringList only = qEnvironmentVariable("PELMORA_SCALE_BENCH_ONLY").split(QLatin1Char(','));
        std::erase_if(shapes, [&](const Shape& s) { return !only.contains(QString::number(s.activities)); });
    }
    const QDate d = QDate::currentDate();
    const double today = com::oleDayNumber(d.year(), d.month(), d.day());
    Ranges ranges;
    for (const Shape& s : shapes) {
        const QString file = QDir(base).filePath(s.tag() + QStringLiteral(".mdb"));
        QFile rangeFile(file + QStringLiteral(".range"));
        if (!QFile::exists(file) || !rangeFile.open(QIODevice::ReadOnly)) {
            QElapsedTimer t;
            t.start();
            const QString partial = file + QStringLiteral(".new");
            QFile::remove(partial);
            QFile::copy(pristine, partial);
            const auto range = seedFile(partial, key, s, today);
            QFile out(file + QStringLiteral(".range"));
            if (!out.open(QIODevice::WriteOnly) ||
                out.write(QByteArray::number(range.first, 'f', 1) + ' ' + QByteArray::number(range.second, 'f', 1)) < 0)
                return 1;
            out.close();
            QFile::remove(file);
            QFile::rename(partial, file);
            std::printf("seeded %s in %.1f s\n", qPrintable(s.tag()), static_cast<double>(t.elapsed()) / 1e3);
            rangeFile.open(QIODevice::ReadOnly);
        }
        bringUpToDate(file, key);
        const QList<QByteArray> r = rangeFile.readAll().split(' ');
        ranges[s.tag()] = {r.value(0).toDouble(), r.value(1).toDouble()};
    }
    {
        auto cn = openFile(pristine, key);
        showPersonale(cn);
        cn->Close();
    }

    const int rounds = qEnvironmentVariableIsSet("PELMORA_SCALE_BENCH_ROUNDS")
                           ? qEnvironmentVariableIntValue("PELMORA_SCALE_BENCH_ROUNDS")
                           : 9;
    auto seedOf = [&](const Shape& s) { return QDir(base).filePath(s.tag() + QStringLiteral(".mdb")); };
    auto placeFile = [&](const Shape& s) {
        QFile::remove(database);
        return QFile::copy(seedOf(s), database);
    };
    BackupRow backup;
    backup.seedOf = seedOf;
    backup.scratch = QDir(base).filePath(QStringLiteral("plain-copy.tmp"));
    backup.placeDue = [&](const Shape& s) {
        if (!placeFile(s))
            return false;
        auto cn = openFile(database, key);
        setLastBackup(cn, QDate::currentDate().addDays(-1));
        cn->Close();
        return true;
    };
    const bool files = measure("file engine (SQLCipher)", "file", shapes, ranges, placeFile, rounds, &backup);
    bool server = true;
    if (!pelmoratest::serverConfigured())
        std::printf("\nserver (PostgreSQL): not run (%s)\n", pelmoratest::kNoServerText);
    else if (files) {
        try {
            server = serverHalf(home, shared, shapes, today, rounds);
        } catch (const com::ComError& e) {
            std::fprintf(stderr, "scale_bench: server: %s\n", qPrintable(e.description()));
            server = false;
        }
    }
    // The next run finds the installation as it was made: on its file.
    QFile::remove(link);
    QFile::copy(fileLink, link);
    return files && server ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--measured") == 0) {
        QApplication app(argc, argv);
        const QStringList a = QCoreApplication::arguments();
        return child(app, a.value(2).toDouble(), a.value(3).toDouble());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return parent(argc, argv);
}
