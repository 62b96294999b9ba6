/*
 * Runs programs on a private X server under openbox, with a temporary home, and drives them as a
 * user would: input goes in through XTEST and xdotool, and results are read back from window
 * properties and screen pixels. The Desktop constructor prepares folders, environment, server and
 * window manager in that order, and a failure leaves its text in m_reason. Programs get a copy of
 * m_env when they start and belong to the Desktop, which stops them before it takes down the
 * manager, the connection and the server. The waits poll through waitUntil, and the picture
 * helpers near the end work on plain QImages.
 */
#include "tests/desktop/desktop.h"

#include "common/tests/xvfb.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace pelmora::desktop {

QString sourceDir() { return QStringLiteral(PELMORA_SOURCE_DIR); }
QString binaryDir() { return QStringLiteral(PELMORA_BINARY_DIR); }
QString binDir() { return QStringLiteral(PELMORA_BINARY_DIR "/bin"); }
QString screensDir()
{
    const QString dir = binDir() + QStringLiteral("/screens/desktop");
    // Creating the folder on each call lets save() write into it without a check of its own.
    QDir().mkpath(dir);
    return dir;
}

// ---- Program ----------------------------------------------------------------------------------

Program::~Program()
{
    // A program still running gets the chance to end on SIGTERM here, before QProcess's own
    // destructor would kill it.
    if (running())
        stop();
}

bool Program::running() const { return m_process && m_process->state() != QProcess::NotRunning; }

bool Program::waitForExit(int timeoutMs)
{
    if (!m_process)
        return true;
    // waitForFinished returns false for a process that has already ended, so that case is answered
    // before the wait.
    if (m_process->state() == QProcess::NotRunning)
        return true;
    return m_process->waitForFinished(timeoutMs);
}

int Program::exitCode() const
{
    // Negative values lie outside the 0 to 255 a process can exit with: -1 means there is no
    // finished process to ask, -2 that it ended by a crash or a signal.
    if (!m_process || m_process->state() != QProcess::NotRunning)
        return -1;
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -2;
}

QString Program::output() const
{
    // Desktop::start sends standard output and standard error to this one file, so the text can be
    // read while the program is still running.
    QFile f(m_outputFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString Program::workingFolder() const
{
    if (!running())
        return QString();
    // The link follows the process itself, so a program that has changed its folder since the
    // start shows the new one.
    return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(m_pid)).symLinkTarget();
}

void Program::stop(int timeoutMs)
{
    if (!running())
        return;
    // SIGTERM comes first and leaves the program timeoutMs to close; SIGKILL follows if it has
    // not. Both go to the started process alone, while signalTree reaches its descendants too.
    m_process->terminate();
    if (!m_process->waitForFinished(timeoutMs)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

namespace {

// Every live process as pid -> parent pid and command line, from /proc.
struct ProcessEntry {
    qint64 parent = 0;
    QString command;
};

QHash<qint64, ProcessEntry> processTable()
{
    QHash<qint64, ProcessEntry> out;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        // /proc also holds folders that are not processes, such as /proc/sys; a name that is not a
        // number is passed over.
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this open, so a missing stat file is normal
        // and the entry is dropped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
        const QByteArray line = stat.readAll();
        // The 2 steps over the parenthesis and the space after it: "12 (a) b) S 7 1" leaves "S 7
        // 1", so rest[0] is the state S and rest[1] the parent 7.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Zombies and dead processes still have an entry until their parent collects them; leaving
        // them out keeps a program that has ended from counting as running.
        if (rest.size() < 2 || rest[0] == "Z" || rest[0] == "X")
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        cmdline.open(QIODevice::ReadOnly);
        // The kernel separates the arguments with NUL bytes and ends the last one with another,
        // hence the spaces and the trim. A caller can then search for text that spans two
        // arguments.
        out.insert(pid, {rest[1].toLongLong(), QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')).trimmed()});
    }
    return out;
}

} // namespace

std::vector<Program::Running> Program::tree() const
{
    std::vector<Running> out;
    if (m_pid <= 0)
        return out;
    // One snapshot serves the whole walk, so parents and children are seen at the same moment. The
    // walk goes breadth first from m_pid, which lists a parent before its children. A process
    // whose own parent has exited has been handed to another one and is not reached.
    const QHash<qint64, ProcessEntry> table = processTable();
    QList<qint64> todo{m_pid};
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeFirst();
        if (table.contains(pid))
            out.push_back({pid, table.value(pid).command});
        // The table is keyed by pid, so finding children means scanning all of it for each process
        // visited.
        for (auto it = table.begin(); it != table.end(); ++it)
            if (it->parent == pid)
                todo << it.key();
    }
    return out;
}

bool Program::treeRuns(const QString& text) const
{
    const std::vector<Running> all = tree();
    // Plain text, not a pattern, and matched anywhere in the command line, so a program's path or
    // one of its arguments will do.
    return std::any_of(all.begin(), all.end(), [&](const Running& r) { return r.command.contains(text); });
}

void Program::signalTree(int signal) const
{
    // The list is complete before the first signal goes out, so a parent that dies at once does
    // not hide its children from the loop.
    for (const Running& r : tree())
        ::kill(pid_t(r.pid), signal);
}

// ---- the X connection -------------------------------------------------------------------------

struct Desktop::X {
    // Null until startServer connects. X owns the connection and closes it in its destructor.
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    uint8_t rootDepth = 0;
    // An atom keeps its number for as long as the server runs, so each name costs one round trip
    // and is then answered from here.
    QHash<QByteArray, xcb_atom_t> atoms;

    ~X()
    {
        // xcb_connect hands back an object even when connecting failed, and that one has to be
        // released in the same way.
        if (c)
            xcb_disconnect(c);
    }
    xcb_atom_t atom(const char* name)
    {
        const QByteArray key(name);
        auto it = atoms.find(key);
        if (it != atoms.end())
            return *it;
        // The 0 asks the server to create an atom that does not exist yet, so a name can be looked
        // up before the window manager has used it.
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(key.size()), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        atoms.insert(key, a);
        return a;
    }
    // A property's bytes (8, 16 or 32 bit items as the server stores them), empty when missing.
    QByteArray property(xcb_window_t w, const char* name, xcb_atom_t type, int* format = nullptr)
    {
        // The length is counted in 32-bit units, so up to 4 MiB are read. When the property has
        // another type than the one asked for, the server sends no bytes and the result is empty.
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(name), type, 0, 1 << 20), nullptr);
        QByteArray out;
        if (r && r->type != XCB_ATOM_NONE) {
            out = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
            if (format)
                *format = r->format;
        }
        free(r);
        return out;
    }
    std::vector<uint32_t> cardinals(xcb_window_t w, const char* name, xcb_atom_t type)
    {
        const QByteArray bytes = property(w, name, type);
        // xcb delivers 32-bit items as four bytes each, so the byte count divided by 4 is the item
        // count; a missing property gives an empty vector. The copy avoids reading the bytes
        // through a pointer of another type.
        std::vector<uint32_t> out(static_cast<size_t>(bytes.size()) / 4);
        memcpy(out.data(), bytes.constData(), out.size() * 4);
        return out;
    }
};

namespace {

bool removeSeams(QProcessEnvironment& env)
{
    // What the test runner sets for the offscreen suites, and what a user's session does not have.
    for (const char* name : {"PELMORA_PLUGIN_PATH", "QT_QPA_PLATFORM", "PELMORA_MACHINE_SETTINGS", "WAYLAND_DISPLAY",
                             "XAUTHORITY", "PELMORA_TEST_PG", "PELMORA_TEST_PG_DIR", "PGSERVICEFILE", "PGPASSFILE",
                             "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    return true;
}

} // namespace

Desktop::Desktop(const QString& suite, QSize screenSize) : m_suite(suite), m_x(std::make_unique<X>())
{
    m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pelmora-desktop-") + suite +
                                             QStringLiteral("-XXXXXX"));
    m_runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pelmora-run-XXXXXX"));
    if (!m_home->isValid() || !m_runtime->isValid()) {
        m_reason = QStringLiteral("no temporary folder for the desktop's home");
        return;
    }
    // The XDG base directory rules want the runtime folder open to its owner alone, and Qt
    // complains about wider permissions.
    QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The log folder has to exist before the server and the manager start, because both write
    // their logs there.
    for (const QString& dir : {configHome(), dataHome(), stateHome(), cacheHome(), logDir()})
        QDir().mkpath(dir);
    if (QFileInfo::exists(QStringLiteral("/etc/pelmora/machine.ini"))) {
        // A system installation takes precedence over the private one a fresh user gets.
        m_reason = QStringLiteral("this machine has a system installation (/etc/pelmora/machine.ini)");
        return;
    }

    // This is a copy, so the changes below reach the started programs and leave the test process's
    // own environment as it was.
    m_env = QProcessEnvironment::systemEnvironment();
    removeSeams(m_env);
    // HOME and the XDG folders all point into the temporary folders, which keeps the programs away
    // from the settings of the user running the tests.
    m_env.insert(QStringLiteral("HOME"), home());
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    m_env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome());
    m_env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    // A time zone from the caller wins; the fixed one merely fills the gap.
    if (!m_env.contains(QStringLiteral("TZ")))
        m_env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Copenhagen"));

    // The manager needs the DISPLAY that startServer puts into m_env, hence this order. Whichever
    // step fails has already written m_reason.
    if (!startServer(screenSize) || !startWindowManager())
        return;
    m_ok = true;
}

Desktop::~Desktop()
{
    // Programs go first, while the server and the manager still run, so that they can close their
    // windows normally. Clearing the list ends the life of the references start() returned.
    for (auto& p : m_programs)
        p->stop(3000);
    m_programs.clear();
    if (m_wm && m_wm->state() != QProcess::NotRunning) {
        m_wm->terminate();
        if (!m_wm->waitForFinished(3000)) {
            m_wm->kill();
            m_wm->waitForFinished(3000);
        }
    }
    // The connection goes before its server.
    m_x.reset();
    m_xvfb.reset();
}

QString Desktop::home() const { return m_home->path(); }
QString Desktop::configHome() const { return home() + QStringLiteral("/.config"); }
QString Desktop::dataHome() const { return home() + QStringLiteral("/.local/share"); }
QString Desktop::stateHome() const { return home() + QStringLiteral("/.local/state"); }
QString Desktop::cacheHome() const { return home() + QStringLiteral("/.cache"); }
QString Desktop::runtimeDir() const { return m_runtime->path(); }
QString Desktop::logDir() const { return m_runtime->path() + QStringLiteral("/logs"); }

// Takes effect for programs started afterwards, since each one copies the environment at its
// start.
void Desktop::setEnv(const QString& name, const QString& value) { m_env.insert(name, value); }
void Desktop::unsetEnv(const QString& name) { m_env.remove(name); }

bool Desktop::startServer(QSize size)
{
    m_xvfb = std::make_unique<testsupport::PrivateXvfb>(size, logDir() + QStringLiteral("/Xvfb.log"));
    m_display = m_xvfb->display();
    // An empty display name is how the private server tells that it did not come up; its reason is
    // passed on.
    if (m_display.isEmpty()) {
        m_reason = m_xvfb->reason();
        return false;
    }
    // From here on whatever is started with m_env, the manager, the programs and xdotool, opens on
    // the private server.
    m_env.insert(QStringLiteral("DISPLAY"), m_display);

    m_x->c = xcb_connect(m_display.toLatin1().constData(), nullptr);
    if (!m_x->c || xcb_connection_has_error(m_x->c)) {
        m_reason = QStringLiteral("cannot connect to the private X server %1").arg(m_display);
        return false;
    }
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(m_x->c)).data;
    m_x->root = s->root;
    m_x->rootDepth = s->root_depth;
    // The size comes from the server's own answer, not from the request, and grab() clips to it.
    m_screen = QRect(0, 0, s->width_in_pixels, s->height_in_pixels);
    return true;
}

bool Desktop::startWindowManager()
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        m_reason = QStringLiteral("openbox is not installed (scripts/install-deps adds it)");
        return false;
    }
    m_wm = std::make_unique<QProcess>();
    m_wm->setProcessEnvironment(m_env);
    m_wm->setWorkingDirectory(home());
    m_wm->setStandardOutputFile(logDir() + QStringLiteral("/openbox.log"));
    // Append keeps the error stream from truncating the file that standard output writes to.
    m_wm->setStandardErrorFile(logDir() + QStringLiteral("/openbox.log"), QIODevice::Append);
    m_wm->start(openbox, {QStringLiteral("--sm-disable")});
    if (!m_wm->waitForStarted(10000)) {
        m_reason = QStringLiteral("openbox did not start");
        return false;
    }
    // The manager is ready once it names its check window on the root.
    const bool ready = waitUntil(
        [&] {
            // Both properties are required: the check window and the list of supported hints.
            // cardinals() gives an empty vector while a property is missing, so polling before the
            // manager has started up is harmless.
            const auto check = m_x->cardinals(m_x->root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
            return !check.empty() && !m_x->cardinals(m_x->root, "_NET_SUPPORTED", XCB_ATOM_ATOM).empty();
        },
        30000);
    if (!ready) {
        QFile log(logDir() + QStringLiteral("/openbox.log"));
        log.open(QIODevice::ReadOnly);
        m_reason = QStringLiteral("openbox did not take the screen: ") + QString::fromUtf8(log.readAll());
        return false;
    }
    return true;
}

// ---- programs ---------------------------------------------------------------------------------

Program& Desktop::start(const QString& program, const QStringList& args, const QString& workingFolder)
{
    auto p = std::unique_ptr<Program>(new Program);
    p->m_process = std::make_unique<QProcess>();
    // The running number keeps logs apart when one program is started repeatedly: a third start,
    // of scripts/start, writes 3-start.log.
    p->m_outputFile = logDir() + QStringLiteral("/%1-%2.log").arg(++m_started).arg(QFileInfo(program).fileName());
    p->m_process->setProcessEnvironment(m_env);
    p->m_process->setWorkingDirectory(workingFolder.isEmpty() ? home() : workingFolder);
    p->m_process->setStandardOutputFile(p->m_outputFile);
    p->m_process->setStandardErrorFile(p->m_outputFile, QIODevice::Append);
    // A program that reads standard input gets the end of file at once instead of waiting for a
    // terminal.
    p->m_process->setStandardInputFile(QProcess::nullDevice());
    p->m_process->start(program, args);
    p->m_process->waitForStarted(10000);
    // The pid is kept here because QProcess reports 0 once the process has ended. A program that
    // did not start has pid 0, for which tree() returns nothing.
    p->m_pid = p->m_process->processId();
    m_programs.push_back(std::move(p));
    // The list holds pointers, so this reference stays good while later starts make the list grow.
    return *m_programs.back();
}

Program& Desktop::startScript(const QStringList& args, const QString& workingFolder)
{
    // The build tree this test belongs to, for a source tree whose build folder has another name.
    m_env.insert(QStringLiteral("PELMORA_BUILD_DIR"), binaryDir());
    Program& p = start(sourceDir() + QStringLiteral("/scripts/start"), args, workingFolder);
    // start() has already handed the environment to the script, so removing the variable does not
    // affect it and keeps it out of later starts.
    m_env.remove(QStringLiteral("PELMORA_BUILD_DIR"));
    return p;
}

QString Desktop::installedPrefix(QString* why)
{
    // The statics make one installation serve the whole test process, and the lock makes a second
    // thread wait for the first to finish it. A failure is remembered too: prefix is set by then,
    // so the installation is not tried again. The folder goes when the process exits.
    static QMutex lock;
    static std::unique_ptr<QTemporaryDir> prefix;
    static QString failure;
    QMutexLocker locker(&lock);
    if (!prefix) {
        prefix = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pelmora-prefix-XXXXXX"));
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(PELMORA_CMAKE),
                      {QStringLiteral("--install"), binaryDir(), QStringLiteral("--prefix"), prefix->path()});
        if (!install.waitForFinished(300000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
            failure = QStringLiteral("cmake --install failed: ") + QString::fromUtf8(install.readAll());
    }
    // Written on success as well, when it clears the caller's text.
    if (why)
        *why = failure;
    return failure.isEmpty() ? prefix->path() : QString();
}

Program& Desktop::startInstalled(const QString& launcher, const QStringList& args, const QString& workingFolder)
{
    const QString prefix = installedPrefix();
    return start(prefix + QStringLiteral("/" PELMORA_BINDIR "/") + launcher, args, workingFolder);
}

// ---- the main program ---------------------------------------------------------------------------

QString Desktop::loginName()
{
    // The name belongs to the user id and comes from the password database, so a changed USER
    // variable does not alter it. It is empty when the id has no entry.
    const passwd* me = getpwuid(getuid());
    return me ? QString::fromLocal8Bit(me->pw_name) : QString();
}

QString Desktop::mainWindowTitle()
{
    // For the login ann this matches a title that ends like "Name (Sales - ann)". The login is
    // escaped because a character such as a dot would otherwise act as a pattern.
    return QStringLiteral(" \\(.* - ") + QRegularExpression::escape(loginName()) + QStringLiteral("\\)$");
}

QString Desktop::firstUseTitle()
{
    // The character right before the parenthesis must not be a space: "Name(ann)" matches and
    // "Name (ann)" does not. That keeps the main window's title, which needs the space, from
    // matching.
    return QStringLiteral("[^ ]\\(") + QRegularExpression::escape(loginName()) + QStringLiteral("\\)$");
}

Window Desktop::startMainWindow(Program** program, QString* why, const QStringList& args, const QString& workingFolder)
{
    // Looked up before the start, because the file's absence is what makes the first-use window
    // expected and the program may create it while running.
    const bool fresh = !QFileInfo::exists(configHome() + QStringLiteral("/pelmora/machine.ini"));
    Program& p = startScript(args, workingFolder);
    // Handed over before the first wait, so the caller has the program even when a later step
    // fails.
    if (program)
        *program = &p;
    const auto fail = [&](const QString& what) {
        if (why)
            *why = what + QStringLiteral("\nwindows:\n") + describeWindows() + QStringLiteral("output:\n") + p.output();
        return Window();
    };
    if (fresh) {
        // Windows are matched on the pid that was started, so the start script has to turn into
        // the program; one running as its child would have another pid and never be found.
        const Window first = waitForWindow(firstUseTitle(), p.pid(), 60000);
        if (!first.valid())
            return fail(QStringLiteral("no first-use window"));
        // Key presses go to whichever window has the focus, so Return is sent after the activation
        // is confirmed.
        if (!activate(first))
            return fail(QStringLiteral("the first-use window does not take the focus"));
        key(QStringLiteral("Return"));
        if (!waitForWindowGone(first.id))
            return fail(QStringLiteral("the first-use window stays after OK"));
    }
    const Window main = waitForWindow(mainWindowTitle(), p.pid(), 60000);
    if (!main.valid())
        return fail(QStringLiteral("no main window"));
    return main;
}

bool Desktop::quit(Program& program, const Window& main, int timeoutMs)
{
    // Alt+F4 closes the active window, so the main one is brought to the front first. The result
    // is whether the process ended in time, not whether the window closed.
    activate(main);
    key(QStringLiteral("alt+F4"));
    return program.waitForExit(timeoutMs);
}

// ---- windows ----------------------------------------------------------------------------------

void Desktop::sync() const
{
    // The request's content does not matter. Its reply arrives after the server has handled what
    // this connection sent before, which makes it a barrier; it does not wait for the manager or
    // the programs to react.
    free(xcb_get_input_focus_reply(m_x->c, xcb_get_input_focus(m_x->c), nullptr));
}

Window Desktop::describe(uint32_t id) const
{
    Window w;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(m_x->c, xcb_get_window_attributes(m_x->c, id), nullptr);
    // A window can vanish between two requests, so each reply may be null. Both early returns come
    // before id is set.
    if (!a)
        return w;
    w.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_x->c, xcb_get_geometry(m_x->c, id), nullptr);
    // The manager puts a window inside its own frame window, so the geometry's position is
    // relative to that. Translating the point 0,0 to the root gives the client's place on the
    // screen.
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(m_x->c, xcb_translate_coordinates(m_x->c, id, m_x->root, 0, 0), nullptr);
    if (!g || !t) {
        free(g);
        free(t);
        return w;
    }
    w.id = id;
    w.client = QRect(t->dst_x, t->dst_y, g->width, g->height);
    free(g);
    free(t);
    QByteArray name = m_x->property(id, "_NET_WM_NAME", m_x->atom("UTF8_STRING"));
    // _NET_WM_NAME is UTF-8 and preferred; the older WM_NAME is Latin-1 and stands in when the
    // first is missing or empty.
    w.title = name.isEmpty() ? QString::fromLatin1(m_x->property(id, "WM_NAME", XCB_ATOM_STRING)) : QString::fromUtf8(name);
    // WM_CLASS holds two strings, each ended by NUL: the instance name, then the class name.
    // value() gives an empty one if either is missing.
    const QList<QByteArray> cls = m_x->property(id, "WM_CLASS", XCB_ATOM_STRING).split('\0');
    if (!cls.isEmpty())
        w.instanceName = QString::fromLatin1(cls.value(0));
    w.className = QString::fromLatin1(cls.value(1));
    const auto pid = m_x->cardinals(id, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    if (!pid.empty())
        w.pid = pid[0];
    const auto ext = m_x->cardinals(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    // The property's presence shows that the manager has dealt with the window, so a frame of four
    // zeros counts as framed as well.
    w.framed = ext.size() == 4;
    // The property lists left, right, top, bottom while QMargins takes left, top, right, bottom,
    // so the middle two change places: 1, 1, 20, 5 becomes QMargins(1, 20, 1, 5).
    if (ext.size() == 4)
        w.extents = QMargins(static_cast<int>(ext[0]), static_cast<int>(ext[2]), static_cast<int>(ext[1]),
                             static_cast<int>(ext[3]));
    w.frame = w.client.marginsAdded(w.extents);
    return w;
}

std::vector<Window> Desktop::windows() const
{
    std::vector<Window> out;
    // The manager lists windows from the bottom of the stack to the top, and the result keeps that
    // order; find() and waitForNewWindow() walk it backwards for the topmost.
    for (uint32_t id : m_x->cardinals(m_x->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW)) {
        Window w = describe(id);
        if (w.valid())
            out.push_back(w);
    }
    return out;
}

Window Desktop::refresh(uint32_t id) const
{
    // The id has to be in the manager's list still. One it no longer manages gives an empty
    // Window, even if the X window exists.
    for (uint32_t listed : m_x->cardinals(m_x->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW))
        if (listed == id)
            return describe(id);
    return Window();
}

Window Desktop::refresh(const Window& w) const { return refresh(w.id); }

Window Desktop::find(const QString& titlePattern, qint64 pid) const
{
    const QRegularExpression re(titlePattern);
    const std::vector<Window> all = windows();
    // Topmost first: the newest of several windows with one title.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->viewable && it->framed && (pid == 0 || it->pid == pid) && re.match(it->title).hasMatch())
            return *it;
    return Window();
}

Window Desktop::waitForWindow(const QString& titlePattern, qint64 pid, int timeoutMs)
{
    Window found;
    waitUntil(
        [&] {
            // found is overwritten on each try, so after a timeout the caller gets the last,
            // invalid result.
            found = find(titlePattern, pid);
            return found.valid();
        },
        timeoutMs);
    return found;
}

Window Desktop::waitForNewWindow(qint64 pid, const std::vector<Window>& known, int timeoutMs)
{
    Window found;
    waitUntil(
        [&] {
            const std::vector<Window> all = windows();
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                // Windows are told apart by id, so known has to be collected before the action
                // that opens the new one; a window reusing an old title is still recognised as
                // new.
                const bool old = std::any_of(known.begin(), known.end(), [&](const Window& k) { return k.id == it->id; });
                if (!old && it->viewable && it->framed && (pid == 0 || it->pid == pid)) {
                    found = *it;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

Window Desktop::waitForSettled(const Window& w, int timeoutMs)
{
    Window last = refresh(w);
    int same = 0;
    waitUntil(
        [&] {
            const Window now = refresh(w);
            // Three equal readings in a row are needed, and a change or a missing frame starts the
            // count again. At 50 ms a poll that takes at least 100 ms. On a timeout the latest
            // reading is returned, settled or not.
            same = now.frame == last.frame && now.client == last.client && now.framed ? same + 1 : 0;
            last = now;
            return same >= 3;
        },
        timeoutMs, 50);
    return last;
}

bool Desktop::waitForWindowGone(uint32_t id, int timeoutMs)
{
    // A window that is merely unmapped, for instance minimised, counts as gone just as a destroyed
    // one does.
    return waitUntil([&] { return !refresh(id).viewable; }, timeoutMs);
}

std::vector<QRect> Desktop::popups() const
{
    std::vector<QRect> out;
    // Menus, tooltips and the like bypass the manager and are missing from its client list, so
    // they are looked for among the root's direct children.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_x->c, xcb_query_tree(m_x->c, m_x->root), nullptr);
    if (!tree)
        return out;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(m_x->c, xcb_get_window_attributes(m_x->c, children[i]), nullptr);
        // Override-redirect is the mark of a window the manager leaves alone. A patch from
        // showPatch has it too and is listed when larger than 2 by 2.
        const bool popup = a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        if (!popup)
            continue;
        // The parent is the root here, so the position needs no translation as in describe().
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_x->c, xcb_get_geometry(m_x->c, children[i]), nullptr);
        // Tiny helper windows (1x1 and the like) of toolkits and the manager are not pop-ups.
        if (g && g->width > 2 && g->height > 2)
            out.emplace_back(g->x, g->y, g->width, g->height);
        free(g);
    }
    free(tree);
    return out;
}

QRect Desktop::waitForPopup(const std::vector<QRect>& before, int timeoutMs)
{
    QRect found;
    waitUntil(
        [&] {
            for (const QRect& r : popups())
                if (std::find(before.begin(), before.end(), r) == before.end()) {
                    found = r;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

QString Desktop::describeWindows() const
{
    QString out;
    const auto rect = [](const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    for (const Window& w : windows())
        out += QStringLiteral("\"%1\" class %2/%3 pid %4 frame %5 client %6%7\n")
                   .arg(w.title, w.instanceName, w.className)
                   .arg(w.pid)
                   .arg(rect(w.frame), rect(w.client), w.viewable ? QString() : QStringLiteral(" (not viewable)"));
    return out;
}

Window Desktop::activeWindow() const
{
    const auto active = m_x->cardinals(m_x->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    // A window value of 0 is how the manager says that nothing is active.
    return active.empty() || active[0] == 0 ? Window() : describe(active[0]);
}

bool Desktop::activate(const Window& w, int timeoutMs)
{
    // A _NET_ACTIVE_WINDOW request as a pager sends it (source 2), which the manager honours.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w.id;
    ev.type = m_x->atom("_NET_ACTIVE_WINDOW");
    ev.data.data32[0] = 2;
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // The message goes to the root with the substructure masks because that is where a window
    // manager listens for such requests.
    xcb_send_event(m_x->c, 0, m_x->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(m_x->c);
    // Sending does not prove that the manager complied, so success is read from the active window
    // it announces.
    return waitUntil([&] { return activeWindow().id == w.id; }, timeoutMs);
}

bool Desktop::waitUntil(const std::function<bool()>& condition, int timeoutMs, int pollMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The condition is tested before the deadline, so it runs at least once, even with a
        // timeout of 0, and once more after the last sleep. The thread sleeps without running an
        // event loop.
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
}

uint32_t Desktop::showPatch(const QRect& r, QRgb colour)
{
    const xcb_window_t id = xcb_generate_id(m_x->c);
    // 24-bit TrueColor: the pixel value is the colour itself.
    const uint32_t values[] = {colour & 0xFFFFFFu, 1u};
    // Override-redirect keeps the manager from framing or moving the patch, so it covers exactly
    // r. The values must follow the order of their mask bits, background pixel first.
    xcb_create_window(m_x->c, XCB_COPY_FROM_PARENT, id, m_x->root, static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                      static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_x->c, id);
    xcb_flush(m_x->c);
    sync();
    return id;
}

void Desktop::hidePatch(uint32_t id)
{
    xcb_destroy_window(m_x->c, id);
    xcb_flush(m_x->c);
    sync();
}

// ---- input ------------------------------------------------------------------------------------

void Desktop::fake(uint8_t type, uint8_t detail, int16_t x, int16_t y)
{
    // A motion event with detail 0 takes absolute coordinates on the root. Button events ignore x
    // and y and happen where the pointer is, which is why callers move it first.
    xcb_test_fake_input(m_x->c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? m_x->root : XCB_NONE, x, y, 0);
    xcb_flush(m_x->c);
    sync();
}

void Desktop::moveTo(QPoint p) { fake(XCB_MOTION_NOTIFY, 0, static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y())); }
void Desktop::press(int button) { fake(XCB_BUTTON_PRESS, static_cast<uint8_t>(button)); }
void Desktop::release(int button) { fake(XCB_BUTTON_RELEASE, static_cast<uint8_t>(button)); }

void Desktop::click(QPoint p, int button)
{
    moveTo(p);
    press(button);
    release(button);
}

void Desktop::doubleClick(QPoint p, int button)
{
    moveTo(p);
    // The four in one request stream: a round trip after each could, under load, put the presses
    // further apart than the toolkit's double-click time, and the server stamps them as it reads.
    for (const uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE, XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE})
        xcb_test_fake_input(m_x->c, type, static_cast<uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(m_x->c);
    sync();
}

void Desktop::drag(QPoint from, QPoint to, int steps, const std::function<void(int, QPoint)>& atStep, int button)
{
    moveTo(from);
    press(button);
    // At least one step, since the loop divides by this number and has to reach the end point.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        // Each point is computed from the start, so rounding does not add up and the last step
        // lands exactly on to. From x 0 to 10 in 4 steps the stops are 3, 5, 8 and 10.
        const QPoint at = from + (to - from) * i / steps;
        moveTo(at);
        // The button is still down here, so the callback can look at the screen in the middle of
        // the drag.
        if (atStep)
            atStep(i, at);
    }
    release(button);
}

bool Desktop::runXdotool(const QStringList& args) const
{
    QProcess p;
    // m_env carries the private DISPLAY; without it xdotool would act on the session the tests
    // were started from.
    p.setProcessEnvironment(m_env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xdotool"), args);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    sync();
    return ok;
}

void Desktop::moveWindowBy(const Window& w, QPoint by)
{
    // The target is worked out from the position recorded in w, so w should be freshly read if the
    // window has moved since.
    const QPoint to = w.client.topLeft() + by;
    runXdotool({QStringLiteral("windowmove"), QString::number(w.id), QString::number(to.x()), QString::number(to.y())});
}

void Desktop::key(const QString& keys)
{
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")};
    // Spaces separate strokes that follow one another, and a plus joins keys held together:
    // "ctrl+a Delete" becomes two arguments.
    args += keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    runXdotool(args);
}

void Desktop::type(const QString& text)
{
    // The double dash ends the options, so text that begins with a dash is typed instead of being
    // read as one.
    runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("--"), text});
}

// The key stays down across later calls until keyUp gets the same name, which allows clicks with a
// modifier held.
void Desktop::keyDown(const QString& key) { runXdotool({QStringLiteral("keydown"), key}); }
void Desktop::keyUp(const QString& key) { runXdotool({QStringLiteral("keyup"), key}); }

// ---- pictures ---------------------------------------------------------------------------------

QImage Desktop::grab() const { return grab(m_screen); }

QImage Desktop::grab(const QRect& wanted) const
{
    // The server refuses an area that reaches past the screen, so it is clipped first; the picture
    // can therefore be smaller than the rectangle asked for.
    const QRect r = wanted.intersected(m_screen);
    if (r.isEmpty())
        return QImage();
    // The pixels come from the root window, so whatever lies on top of the area is in the picture.
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        m_x->c,
        xcb_get_image(m_x->c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_x->root, static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                      static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height()), ~0u),
        nullptr);
    if (!img)
        return QImage();
    // 24-bit depth in 32-bit pixels, the server's byte order (little-endian here): Qt's RGB32.
    const int length = xcb_get_image_data_length(img);
    QImage out;
    // Fewer than 4 bytes a pixel means the server uses another layout, and the result stays a null
    // image.
    if (length >= r.width() * r.height() * 4) {
        const int stride = length / r.height();
        // This QImage merely points into the reply, which is freed just below, so copy() is needed
        // to give the result its own pixels.
        out = QImage(xcb_get_image_data(img), r.width(), r.height(), stride, QImage::Format_RGB32).copy();
    }
    free(img);
    return out;
}

QImage Desktop::grab(const Window& w) const { return grab(w.frame); }

QImage Desktop::waitForStill(const QRect& rect, int timeoutMs) const
{
    QImage last = grab(rect);
    int same = 0;
    waitUntil(
        [&] {
            const QImage now = grab(rect);
            // Two pictures in a row must equal the one before them, so three in all have to agree;
            // a blinking cursor inside rect starts the count again. On a timeout the last picture
            // is returned anyway.
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        },
        timeoutMs, 60);
    return last;
}

QString Desktop::save(const QImage& image, const QString& name)
{
    const QString path = screensDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path, "PNG");
    return path;
}

// ---- reading pictures -------------------------------------------------------------------------

QImage readPng(const QString& path, const QRect& region)
{
    QImage image(path, "PNG");
    return region.isEmpty() ? image : image.copy(region);
}

QList<QPoint> findPicture(const QImage& image, const QImage& picture, int tolerance)
{
    QList<QPoint> found;
    const QImage hay = image.convertToFormat(QImage::Format_RGB32);
    const QImage needle = picture.convertToFormat(QImage::Format_ARGB32);
    QList<QPoint> opaque;
    for (int y = 0; y < needle.height(); ++y)
        for (int x = 0; x < needle.width(); ++x)
            if (qAlpha(needle.pixel(x, y)) >= 250)
                opaque << QPoint(x, y);
    // With nothing to compare, the search below would report a match at each position.
    if (opaque.isEmpty())
        return found;
    const auto near = [tolerance](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    };
    // The bounds keep the picture wholly inside the image, and one larger than the image runs no
    // iteration. Matches that overlap are all reported, row by row.
    for (int y = 0; y + needle.height() <= hay.height(); ++y)
        for (int x = 0; x + needle.width() <= hay.width(); ++x) {
            bool all = true;
            // The first pixel that differs ends the comparison, which keeps the search bearable,
            // as most places fail early.
            for (const QPoint& o : opaque)
                if (!near(hay.pixel(x + o.x(), y + o.y()), needle.pixel(o))) {
                    all = false;
                    break;
                }
            if (all)
                found << QPoint(x, y);
        }
    return found;
}

int distinctColours(const QImage& image, const QRect& region)
{
    // Clipping keeps pixel() inside the image. An empty region stands for the whole image, as in
    // readPng.
    const QRect r = region.isEmpty() ? image.rect() : region.intersected(image.rect());
    QSet<QRgb> colours;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return static_cast<int>(colours.size());
}

// ---- the suites' start ------------------------------------------------------------------------

std::string rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

namespace {

QString currentTestName()
{
    // GoogleTest returns null when no test is running, hence the fallback name.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? QString::fromLatin1(test->test_suite_name()) + QLatin1Char('-') + QString::fromLatin1(test->name())
                : QStringLiteral("suite");
}

} // namespace

// The fixture is constructed anew for each test, when GoogleTest already knows which one is
// current, so each gets its own server and home, named after it.
DesktopTest::DesktopTest() : d(currentTestName()) {}

void DesktopTest::SetUp()
{
    // Skipping in SetUp keeps the test body from running, so a machine without openbox reports
    // skipped tests, not failed ones.
    if (!d.ok())
        GTEST_SKIP() << d.reason().toStdString();
}

::testing::AssertionResult DesktopTest::startMain(Program*& program, Window& main, const QStringList& args,
                                                  const QString& workingFolder)
{
    QString why;
    main = d.startMainWindow(&program, &why, args, workingFolder);
    if (!main.valid())
        return ::testing::AssertionFailure() << why.toStdString();
    // The window may still be moving or resizing when it is first found; waiting gives the test
    // rectangles it can aim clicks at.
    main = d.waitForSettled(main);
    return ::testing::AssertionSuccess();
}

} // namespace pelmora::desktop
