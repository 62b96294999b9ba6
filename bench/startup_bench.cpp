// From process start to the first paint of the main window, against a process that opens the same
// database, lists the same week through the data layer and paints a plain window of the same size.
//
// The bench prepares a private installation in a temporary home (PelmoraConfig --apply, as
// scripts/start does), starts the program once so the first-use window makes the account and the
// day's backup is made, then seeds the keyed file database with 50 names in the group shown ("Personale"),
// five activity types and 100,000 activities over the two years either side of today, and sets
// the window to the week scale (about 480 activities in the week shown). Each iteration starts a
// process of this program afresh, interleaved:
//   --measured   the program's own Main; it ends at the first paint of the main window
//   --baseline   the Qt application, the database opened through its data link, Events.Enumerate
//                of the window's group and period in a read unit of work, a window of the main
//                window's size shown that paints, in the program's text font, a line per name and
//                each listed activity's text; it ends at that window's first paint
// A child writes the monotonic clock at its paint; the time counted runs from just before the
// parent starts it. Prints the medians and measured/baseline (goal: within 1.3x).
#include "bench/benchdata.h"
#include "bench/childprocess.h"
#include "bench/medianreporter.h"
#include "connection/database.h"
#include "data/Events.h"
#include "data/Root.h"
#include "platform/ado/ado.h"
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
#include "shell/startup/startupwindows.h"
#include "timegrid/labellistctl.h"
#include "timegrid/varnettactl.h"
#include "timegrid/viewports.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

constexpr int32_t kNames = 50;
constexpr int32_t kTypes = 5;
constexpr int32_t kActivities = 100000;
constexpr int32_t kSpanDays = 2 * 730;
const QString kKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");

using pelmorabench::monotonicNs;
using pelmorabench::say;

// Ends the process once the first paint of a widget of `window` has run: the paint event comes
// before the painting, the zero-time timer after the whole repaint.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<bool(QWidget*)> ofWindow, std::function<void()> report)
        : m_ofWindow(std::move(ofWindow)), m_report(std::move(report))
    {
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!m_seen && e->type() == QEvent::Paint && o->isWidgetType() && m_ofWindow(static_cast<QWidget*>(o)->window())) {
            m_seen = true;
            QTimer::singleShot(0, [this] {
                say(QStringLiteral("PAINT %1").arg(monotonicNs()));
                m_report();
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> m_ofWindow;
    std::function<void()> m_report;
    bool m_seen = false;
};

using pelmorabench::FirstUseOk;
using pelmorabench::ReportingBoxes;

int measured(QApplication& app)
{
    QApplication::setApplicationName(PelmoraShell::kAppTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    forms::ScopedModalService modal(std::make_shared<FirstUseOk>());
    forms::ScopedMessageBoxService boxes(std::make_shared<ReportingBoxes>());
    PelmoraShell::ScopedErrorDisplay errors(
        [](const com::ComError& e) { say(QStringLiteral("ERROR %1 %2").arg(e.number()).arg(e.description())); });
    FirstPaint paint([](QWidget* w) { return qobject_cast<PelmoraShell::frmMain*>(w) != nullptr; },
                     [] {
                         auto* w = qobject_cast<PelmoraShell::frmMain*>(PelmoraShell::State().MainWindow.data());
                         say(QStringLiteral("WINDOW %1 %2 %3 %4 %5 %6 %7")
                                 .arg(w->width())
                                 .arg(w->height())
                                 .arg(w->CurrentGroupID)
                                 .arg(w->mViews->Start(), 0, 'f', 6)
                                 .arg(w->mViews->Start() + w->mViews->Interval(), 0, 'f', 6)
                                 .arg(w->vnlMain->ItemCount())
                                 .arg(w->vnwMain->NewEnum().size()));
                     });
    app.installEventFilter(&paint);
    return pelmorabench::runProgram(app);
}

// The least a window showing the listing paints: the program's text font (the menu font's size
// in the face the program asks for), one line per name and each activity's text where its block
// starts, in its name's row.
class ListingWindow : public QWidget {
public:
    ListingWindow(const std::vector<pelmorabench::Collector::Item>& items, double start, double stop)
        : m_items(items), m_start(start), m_stop(stop)
    {
        const QFont menu = QApplication::font("QMenu");
        setFont(PelmoraShell::QFontOf(*PelmoraShell::MessageFontFor(menu.pointSizeF() > 0 ? menu.pointSizeF() : 9)));
        for (const auto& it : m_items)
            if (!m_rows.contains(it.nameId))
                m_rows.insert(it.nameId, static_cast<int>(m_rows.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const int rowPx = std::max(1, height() / std::max<int>(1, static_cast<int>(m_rows.size())));
        const int ascent = p.fontMetrics().ascent();
        for (auto row = m_rows.cbegin(); row != m_rows.cend(); ++row)
            p.drawText(0, *row * rowPx + ascent, QStringLiteral("Person %1").arg(row.key()));
        for (const auto& it : m_items) {
            const int x = static_cast<int>((it.t0 - m_start) / (m_stop - m_start) * width());
            p.drawText(x, m_rows.value(it.nameId) * rowPx + ascent, it.text);
        }
    }

private:
    const std::vector<pelmorabench::Collector::Item>& m_items;
    double m_start, m_stop;
    QHash<int32_t, int> m_rows;
};

int baseline(QApplication& app, const QStringList& a)
{
    // --baseline <shared folder> <width> <height> <group> <start> <stop>
    const QString link = QDir(a.at(2)).filePath(QStringLiteral("Pelmora.udl"));
    pelmorabench::Collector collector;
    ListingWindow plain(collector.items, a.at(6).toDouble(), a.at(7).toDouble());
    FirstPaint paint([&plain](QWidget* w) { return w == &plain; }, [] {});
    app.installEventFilter(&paint);

    auto root = com::ClassRegistry::instance().createAs<PelmoraData::Root>(PelmoraData::kRootProgId);
    auto db = std::make_shared<Velkor::Database>();
    QString file = link;
    db->ReadStorage(file);
    root->setDatabase(db);
    auto events = root->CreateEvents();
    events->events().connect(&collector);
    auto unit = root->StartTransaction(false, QStringLiteral("Bench"));
    const int32_t listed = events->Enumerate(a.at(5).toInt(), a.at(6).toDouble(), a.at(7).toDouble());
    unit->Done(false, false);
    say(QStringLiteral("LISTED %1").arg(listed));

    plain.resize(a.at(3).toInt(), a.at(4).toInt());
    plain.show();
    return app.exec();
}

// The parent's side.
struct Window {
    QString width, height, group, start, stop;
    int rows = 0;
    int blocks = 0;
};

struct Child {
    int64_t paintNs = 0;
    QString output;
};

std::optional<Child> start(const QStringList& args, int64_t& startedNs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startedNs = monotonicNs();
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        std::fprintf(stderr, "startup_bench: %s failed: %s\n", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAllStandardOutput().constData());
        return std::nullopt;
    }
    Child c;
    c.output = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& line : c.output.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("PAINT ")))
            c.paintNs = line.mid(6).toLongLong();
    if (c.paintNs == 0) {
        std::fprintf(stderr, "startup_bench: %s never painted: %s\n", qPrintable(args.join(QLatin1Char(' '))),
                     qPrintable(c.output));
        return std::nullopt;
    }
    return c;
}

std::optional<Window> windowOf(const Child& c)
{
    for (const QString& line : c.output.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() == 8 && f[0] == QStringLiteral("WINDOW"))
            return Window{f[1], f[2], f[3], f[4], f[5], f[6].toInt(), f[7].toInt()};
    }
    return std::nullopt;
}

// 49 names besides the first user's, all in the group shown; four types besides the first one;
// the activities spread over the names, the types and the days around today.
int32_t seed(const QString& database, const QString& key)
{
    auto cn = std::make_shared<ado::Connection>();
    cn->setProvider(ado::kJetProvider);
    cn->setProperty(QStringLiteral("Data Source"), com::Variant(database));
    cn->setProperty(QStringLiteral("Jet OLEDB:Database Password"), com::Variant(key));
    cn->Open();
    auto scalar = [&](const QString& sql) {
        ado::RecordsetPtr rs = cn->Execute(sql);
        const int32_t v = rs->isEOF() ? 0 : com::CLng(rs->fields().Item(0).Value());
        rs->Close();
        return v;
    };
    const int32_t group = scalar(QStringLiteral(R"(SELECT "GroupID" FROM "T_Groups" WHERE "GroupText" = 'Personale')"));
    const int32_t first = scalar(QStringLiteral(R"(SELECT MAX("NameID") FROM "T_MapNames" WHERE "GroupID" = %1)").arg(group));
    const int32_t type = scalar(QStringLiteral(R"(SELECT MIN("TypeID") FROM "T_MapTypes" WHERE "GroupID" = %1)").arg(group));
    const double today = com::oleDayNumber(QDate::currentDate().year(), QDate::currentDate().month(), QDate::currentDate().day());
    cn->BeginTrans();
    const int32_t names = scalar(QStringLiteral(R"(SELECT MAX("NameID") FROM "T_Names")"));
    cn->Execute(QStringLiteral(R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO "T_Names" ("NameID", "NameText", "NameOwner", "NameColor")
SELECT %2 + i, 'Person ' || i, 3, (i * 40503) % 16777216 FROM n)")
                    .arg(kNames - 1)
                    .arg(names));
    cn->Execute(QStringLiteral(R"(INSERT INTO "T_MapNames" ("NameID", "GroupID", "Pos")
SELECT "NameID", %1, "NameID" FROM "T_Names" WHERE "NameID" > %2)")
                    .arg(group)
                    .arg(names));
    const int32_t types = scalar(QStringLiteral(R"(SELECT MAX("TypeID") FROM "T_Types")"));
    for (int32_t i = 1; i < kTypes; ++i) {
        cn->Execute(QStringLiteral(R"(INSERT INTO "T_Types" ("TypeID", "TypeText", "TypeColor", "TypeOwner") VALUES (%1, 'Kind %2', %3, 3))")
                        .arg(types + i)
                        .arg(i)
                        .arg(0x305070 * i & 0xFFFFFF));
        cn->Execute(QStringLiteral(R"(INSERT INTO "T_MapTypes" ("TypeID", "GroupID", "Pos") VALUES (%1, %2, %3))")
                        .arg(types + i)
                        .arg(group)
                        .arg(i + 1));
    }
    // Name i % 50 (0: the first user's), type i % 5; the day from a multiplicative hash, so days,
    // names and hours do not go in step; an hour between 7 and 16; half an hour to three hours.
    cn->Execute(QStringLiteral(R"(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO "T_Events" ("EvtName", "EvtType", "EvtStart", "EvtStop", "EvtText")
SELECT CASE WHEN i % 50 = 0 THEN %2 ELSE %3 + i % 50 END,
       CASE WHEN i % 5 = 0 THEN %4 ELSE %5 + i % 5 END,
       s, s + (1 + (i / 7) % 6) / 48.0, 'Activity ' || i
FROM (SELECT i, %6 + ((i * 2654435761) / 65536) % %7 + (7 + (i / 50) % 10) / 24.0 AS s FROM n))")
                    .arg(kActivities - 1)
                    .arg(first)
                    .arg(names)
                    .arg(type)
                    .arg(types)
                    .arg(today - kSpanDays / 2, 0, 'f', 1)
                    .arg(kSpanDays));
    cn->CommitTrans();
    std::printf("Seeded %d names and %d activity types in group %d, %d activities\n",
                scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapNames" WHERE "GroupID" = %1)").arg(group)),
                scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_MapTypes" WHERE "GroupID" = %1)").arg(group)), group,
                scalar(QStringLiteral(R"(SELECT COUNT(*) FROM "T_Events")")));
    cn->Close();
    return group;
}

QStringList g_baselineArgs;
bool g_failed = false;

void run(benchmark::State& state, const QStringList& args)
{
    for (auto _ : state) {
        int64_t started = 0;
        const std::optional<Child> c = start(args, started);
        if (!c) {
            g_failed = true;
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(static_cast<double>(c->paintNs - started) / 1e9);
    }
}

void BM_StartMainWindow(benchmark::State& state)
{
    run(state, {QStringLiteral("--measured")});
}
BENCHMARK(BM_StartMainWindow)->UseManualTime()->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond);

void BM_StartPlainWindow(benchmark::State& state)
{
    run(state, g_baselineArgs);
}
BENCHMARK(BM_StartPlainWindow)->UseManualTime()->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond);

int parent(int argc, char** argv)
{
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    QCoreApplication app(argc, argv);

    // A home of its own: XDG folders, machine settings, the instance socket.
    QTemporaryDir home;
    for (const char* f : {"config", "data", "run"})
        QDir(home.path()).mkpath(QString::fromLatin1(f));
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.filePath("run").toLocal8Bit());
    qputenv("XDG_STATE_HOME", home.filePath("state").toLocal8Bit());
    qputenv("PELMORA_MACHINE_SETTINGS", home.filePath("config/pelmora/machine.ini").toLocal8Bit());
    const QString shared = home.filePath("data/pelmora/shared");

    QProcess prepare;
    prepare.setProcessChannelMode(QProcess::ForwardedChannels);
    prepare.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("PelmoraConfig")),
                  {QStringLiteral("--apply"), QStringLiteral("--first-start")});
    if (!prepare.waitForFinished(60000) || prepare.exitCode() != 0) {
        std::fprintf(stderr, "startup_bench: PelmoraConfig --apply failed\n");
        return 1;
    }
    int64_t ignored = 0;
    std::optional<Child> firstStart = start({QStringLiteral("--measured")}, ignored);
    if (!firstStart || !firstStart->output.contains(QStringLiteral("DIALOG frmCreate")))
        return 1;
    const QStringList backups = QDir(shared).entryList({QStringLiteral("AUTOBAK.*")}, QDir::Files);
    if (backups.isEmpty()) {
        std::fprintf(stderr, "startup_bench: the first start made no daily backup\n");
        return 1;
    }
    const QString key = registry::SettingsStore::machine().text(kKey, QStringLiteral("DatabasePassword"));
    const int32_t group = seed(QDir(shared).filePath(QStringLiteral("Pelmora.mdb")), key);

    // The office looks at its week.
    PelmoraShell::MainWindowSettings view;
    view.Load();
    view.ViewScale = 3;
    view.Group = group;
    view.Save(0, true, 0);
    std::optional<Child> warm = start({QStringLiteral("--measured")}, ignored);
    std::optional<Window> w = warm ? windowOf(*warm) : std::nullopt;
    if (!w || warm->output.contains(QStringLiteral("DIALOG")) || warm->output.contains(QStringLiteral("ERROR")) ||
        warm->output.contains(QStringLiteral("MSGBOX"))) {
        std::fprintf(stderr, "startup_bench: the main window did not show on its own: %s\n",
                     warm ? qPrintable(warm->output) : "");
        return 1;
    }
    g_baselineArgs = {QStringLiteral("--baseline"), shared, w->width, w->height, w->group, w->start, w->stop};
    std::optional<Child> plain = start(g_baselineArgs, ignored);
    if (!plain)
        return 1;
    std::printf("The main window (%s x %s) shows %d rows and %d blocks of group %s from %s to %s; the listing holds %s; "
                "backups: %s\n",
                qPrintable(w->width), qPrintable(w->height), w->rows, w->blocks, qPrintable(w->group), qPrintable(w->start),
                qPrintable(w->stop), qPrintable(plain->output.section(QStringLiteral("LISTED "), 1).section(QLatin1Char('\n'), 0, 0)),
                qPrintable(backups.join(QStringLiteral(", "))));

    pelmorabench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double main = reporter.median("BM_StartMainWindow");
    const double base = reporter.median("BM_StartPlainWindow");
    if (main > 0 && base > 0)
        std::printf("start to first paint: main window %.1f ms, listing window %.1f ms (medians): "
                    "main/plain %.2fx (goal 1.3x)\n",
                    main * 1e3, base * 1e3, main / base);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool child = argc > 1 && (qstrcmp(argv[1], "--measured") == 0 || qstrcmp(argv[1], "--baseline") == 0);
    if (!child) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return parent(argc, argv);
    }
    QApplication app(argc, argv);
    if (qstrcmp(argv[1], "--measured") == 0)
        return measured(app);
    const QStringList a = QCoreApplication::arguments();
    if (a.size() < 8)
        return 2;
    return baseline(app, a);
}
