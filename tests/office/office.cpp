/*
 * Builds a small office under /tmp, with two user ids, their homes, a shared folder and machine
 * settings, and runs programs in it as either user. Office::start forks a child that enters its
 * own mount namespace, puts the office's passwd and group files over the machine's and becomes the
 * program through setpriv; the Process it returns polls that child, samples its memory and reads
 * its log file. Snapshot compares file trees before and after a run. The work needs root, so
 * unavailable() is asked first; then an Office is made, installOffice fills it, and saveOffice
 * must precede a restoreOffice of the same name.
 */
#include "tests/office/office.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pelmora::office {

QString binDir() { return QStringLiteral(PELMORA_BINARY_DIR "/bin"); }
QString sourceDir() { return QStringLiteral(PELMORA_SOURCE_DIR); }

namespace {

// The office's ids: numbers no account of a build machine uses.
constexpr gid_t kGroup = 64100;
constexpr uid_t kAdminUid = 64101;
constexpr uid_t kColleagueUid = 64102;

QByteArray local(const QString& s) { return QFile::encodeName(s); }

// Turns a failed step into an exception carrying the text of errno, so the setup stops at the
// first call that did not work.
void must(bool ok, const QString& what)
{
    if (!ok)
        throw std::runtime_error((QStringLiteral("office bench: ") + what + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(strerror(errno)))
                                     .toStdString());
}

// An existing folder is accepted and brought to the wanted owner and mode. The chmod is needed
// although mkdir got the mode, because mkdir applies the umask; it comes after chown, which can
// clear set-id bits.
void makeDir(const QString& path, mode_t mode, uid_t uid, gid_t gid)
{
    const QByteArray p = local(path);
    must(::mkdir(p.constData(), mode) == 0 || errno == EEXIST, QStringLiteral("mkdir ") + path);
    must(::chown(p.constData(), uid, gid) == 0, QStringLiteral("chown ") + path);
    must(::chmod(p.constData(), mode) == 0, QStringLiteral("chmod ") + path);
}

void makeFile(const QString& path, const QByteArray& content, mode_t mode, uid_t uid, gid_t gid)
{
    QFile f(path);
    must(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size(), path);
    // Closing writes out what QFile still buffers before the owner and mode change.
    f.close();
    const QByteArray p = local(path);
    must(::chown(p.constData(), uid, gid) == 0, QStringLiteral("chown ") + path);
    must(::chmod(p.constData(), mode) == 0, QStringLiteral("chmod ") + path);
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Reads the kernel's high-water mark of resident memory: a line "VmHWM:   5120 kB" gives 5120. The
// result is 0 when the process is gone or is a zombie, whose status has no such line.
qint64 vmHwmKb(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The folders of a home the programs keep their own files in: not part of the sentinel tree.
bool programsOwn(const QString& relative)
{
    static const QStringList own = {QStringLiteral(".config/pelmora"), QStringLiteral(".local"), QStringLiteral(".cache"),
                                    QStringLiteral("run")};
    // The added slash keeps the match to whole path components: "run" and "run/x" belong to the
    // programs, while "running" does not.
    for (const QString& o : own)
        if (relative == o || relative.startsWith(o + QLatin1Char('/')))
            return true;
    return false;
}

// Puts into one string what counts as a change: type and mode bits in octal (a plain 0644 file
// shows 100644), owner, link target, size and content. Times are left out, so rewriting a file
// with the same bytes is no difference. lstat describes a link itself, not what it points to.
QString describeEntry(const QString& path)
{
    struct stat st {};
    if (::lstat(local(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    QString d = QStringLiteral("mode %1 owner %2:%3").arg(st.st_mode, 0, 8).arg(st.st_uid).arg(st.st_gid);
    if (S_ISLNK(st.st_mode)) {
        d += QStringLiteral(" link to ") + QFile::symLinkTarget(path);
        std::vector<char> buf(4096);
        const ssize_t n = ::readlink(local(path).constData(), buf.data(), buf.size());
        if (n > 0)
            d += QStringLiteral(" (") + QString::fromLocal8Bit(buf.data(), int(n)) + QLatin1Char(')');
    } else if (S_ISREG(st.st_mode)) {
        d += QStringLiteral(" size %1").arg(st.st_size);
        // Read without following a link and without blocking; the sentinel files are small.
        const int fd = ::open(local(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            QCryptographicHash h(QCryptographicHash::Sha256);
            char buf[65536];
            qint64 total = 0;
            ssize_t n;
            // The hash covers roughly the first 64 MiB (1024 full buffers), which bounds the time
            // spent on a huge file; its full size is in the text already.
            while ((n = ::read(fd, buf, sizeof buf)) > 0 && total < (64 << 20)) {
                h.addData(QByteArrayView(buf, n));
                total += n;
            }
            ::close(fd);
            d += QStringLiteral(" sha256 ") + QString::fromLatin1(h.result().toHex().left(16));
        }
    }
    return d;
}

} // namespace

QString Ran::describe() const
{
    // The output is inserted last, because a "%1" inside it would otherwise be taken as a place
    // for a later argument. Only its last 4000 characters are kept.
    return QStringLiteral("status %1%2%3, %4 ms, peak %5 kB; output:\n%6")
        .arg(status)
        .arg(signal ? QStringLiteral(" (signal %1)").arg(signal) : QString())
        .arg(timedOut ? QStringLiteral(", TIMED OUT") : QString())
        .arg(ms)
        .arg(peakKb)
        .arg(output.right(4000));
}

// ---- Process ----------------------------------------------------------------------------------

Process::~Process()
{
    // A Process that goes out of scope takes its program with it, so a test that returns early
    // leaves nothing running.
    if (!m_ended)
        kill();
}

// setpriv replaces itself with the program by exec, so m_pid stays the program's own id. Children
// it starts are not measured. The kernel keeps the peak itself, so sampling misses only growth
// after the last sample.
void Process::sample()
{
    const qint64 kb = vmHwmKb(m_pid);
    if (kb > m_run.peakKb)
        m_run.peakKb = kb;
}

// The one place where the end of the child is recorded; after it m_ended is true and m_run is
// complete. Without block it returns at once when the child still runs.
void Process::reap(bool block)
{
    if (m_ended)
        return;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    // 0 means still running and -1 an error; both leave the process counted as not ended.
    if (r != m_pid)
        return;
    m_ended = true;
    m_run.ms = nowMs() - m_startMs;
    if (WIFEXITED(status))
        m_run.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_run.signal = WTERMSIG(status);
    // Whatever the program left running in its group (a helper it started) goes with it.
    ::kill(-m_pid, SIGKILL);
    // Read after the group was killed, so that helpers sharing the log file are no longer adding
    // to it.
    m_run.output = output();
}

bool Process::running()
{
    // Asking also collects the exit status, so the other methods call this to bring m_run up to
    // date.
    reap(false);
    return !m_ended;
}

// Polls every 10 ms and samples memory on each round. False means the time is up and the program
// still runs: ending it is left to the caller, as run and stop do.
bool Process::wait(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (running()) {
        sample();
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Sends the signal to the program alone, not its group, and gives it timeoutMs to end by itself.
// False means it had to be killed; a program that had already ended gives true and gets no signal.
bool Process::stop(int timeoutMs, int signal)
{
    if (!running())
        return true;
    ::kill(m_pid, signal);
    if (wait(timeoutMs))
        return true;
    kill();
    return false;
}

// Both the group and the process are signalled, because the child makes its group itself after the
// fork and may not have got that far. SIGKILL cannot be caught, so the blocking reap is sure to
// follow. timedOut is set for every forced end, also one without a deadline, such as the
// destructor's.
void Process::kill()
{
    if (m_ended)
        return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    reap(true);
    m_run.timedOut = true;
}

qint64 Process::peakKb()
{
    if (running())
        sample();
    return m_run.peakKb;
}

Ran Process::result()
{
    // For a program that still runs, the result holds no output yet, since reap fills it in;
    // output() reads the log at any time.
    running();
    return m_run;
}

QString Process::output() const
{
    QFile f(m_outputFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// ---- Snapshot ---------------------------------------------------------------------------------

Snapshot Snapshot::of(const QStringList& roots)
{
    Snapshot s;
    for (const QString& root : roots) {
        // A root that does not exist is entered as "missing", so its later creation shows as a
        // difference.
        s.m_entries[root] = describeEntry(root);
        QFileInfo info(root);
        // isDir follows links, so a root that is a link to a folder needs the second test to stay
        // unvisited. The iterator below does not descend into linked folders either.
        if (!info.isDir() || info.isSymLink())
            continue;
        // Hidden and System bring in dot files, broken links, pipes and sockets, which a plain
        // listing would leave out.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(root).relativeFilePath(path);
            if (programsOwn(relative))
                continue;
            s.m_entries[path] = describeEntry(path);
        }
    }
    return s;
}

// The first pass finds changed and vanished entries, the second those only the later snapshot has.
// An empty list means that the two trees agree in all that describeEntry records.
QStringList Snapshot::differences(const Snapshot& later) const
{
    QStringList out;
    for (const auto& [path, before] : m_entries) {
        const auto it = later.m_entries.find(path);
        const QString after = it == later.m_entries.end() ? QStringLiteral("gone") : it->second;
        if (after != before)
            out << path + QStringLiteral(": ") + before + QStringLiteral(" -> ") + after;
    }
    for (const auto& [path, after] : later.m_entries)
        if (!m_entries.count(path))
            out << path + QStringLiteral(": new, ") + after;
    return out;
}

// ---- Office -----------------------------------------------------------------------------------

QString Office::unavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("the office bench runs programs as two other user ids: it needs root (CI runs as root)");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv (util-linux) is not installed");
    // Tried once per test process and remembered. The attempt is made in a child because unshare
    // would move the test process itself into the new namespace; _exit keeps the child from
    // running the parent's exit handlers.
    static const QString namespaces = [] {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0
                   ? QString()
                   : QStringLiteral("no private mount namespace can be made here (unshare refused)");
    }();
    return namespaces;
}

Office::Office(const QString& name, mode_t programUmask) : m_group(kGroup), m_umask(programUmask)
{
    QByteArray tmpl = local(QStringLiteral("/tmp/pelmora-office-%1-XXXXXX").arg(name));
    must(::mkdtemp(tmpl.data()) != nullptr, QStringLiteral("mkdtemp"));
    m_root = QFile::decodeName(tmpl);
    // mkdtemp makes the folder 0700. With 0711 the two logins can pass through to their homes and
    // the shared folder but cannot list it.
    must(::chmod(tmpl.constData(), 0711) == 0, QStringLiteral("chmod office"));
    // Only root enters here. The programs can still write their logs, because start opens these
    // before the user id changes.
    makeDir(scratch(), 0700, 0, 0);

    makeLogin(m_admin, QStringLiteral("anna"), kAdminUid);
    makeLogin(m_colleague, QStringLiteral("bo"), kColleagueUid);

    // The names inside the programs' namespace: the machine's own entries and the office's.
    QFile passwd(QStringLiteral("/etc/passwd")), group(QStringLiteral("/etc/group"));
    QByteArray pw = passwd.open(QIODevice::ReadOnly) ? passwd.readAll() : QByteArray("root:x:0:0:root:/root:/bin/sh\n");
    QByteArray gr = group.open(QIODevice::ReadOnly) ? group.readAll() : QByteArray("root:x:0:\n");
    // Without a final newline the first added entry would run into the machine's last one.
    if (!pw.endsWith('\n'))
        pw += '\n';
    if (!gr.endsWith('\n'))
        gr += '\n';
    for (const Login* l : {&m_admin, &m_colleague}) {
        // For anna this gives "anna:x:64101:64101::<home>:/bin/sh", and the line after the loop
        // gives "pelmora:x:64100:anna,bo".
        pw += QStringLiteral("%1:x:%2:%3::%4:/bin/sh\n").arg(l->name).arg(l->uid).arg(l->gid).arg(l->home).toLocal8Bit();
        gr += QStringLiteral("%1:x:%2:\n").arg(l->name).arg(l->gid).toLocal8Bit();
    }
    gr += QStringLiteral("pelmora:x:%1:%2,%3\n").arg(m_group).arg(m_admin.name, m_colleague.name).toLocal8Bit();
    m_passwd = m_root + QStringLiteral("/passwd");
    m_groupFile = m_root + QStringLiteral("/group");
    makeFile(m_passwd, pw, 0644, 0, 0);
    makeFile(m_groupFile, gr, 0644, 0, 0);

    // The system installation's folders are made by the README's recipe (installOffice).
    makeDir(m_root + QStringLiteral("/etc"), 0755, 0, 0);
    m_machineSettings = m_root + QStringLiteral("/etc/pelmora/machine.ini");
    makeDir(m_root + QStringLiteral("/srv"), 0755, 0, 0);
    m_shared = m_root + QStringLiteral("/srv/pelmora");
}

Office::~Office()
{
    // The prefix check guards the recursive removal, so that an empty or unexpected root deletes
    // nothing. PELMORA_OFFICE_KEEP leaves the folder for inspection.
    if (m_root.startsWith(QStringLiteral("/tmp/pelmora-office-")) && !qEnvironmentVariableIsSet("PELMORA_OFFICE_KEEP"))
        QDir(m_root).removeRecursively();
}

void Office::makeLogin(Login& login, const QString& name, uid_t uid)
{
    login.name = name;
    login.uid = uid;
    login.gid = uid; // a group of its own, as useradd makes it
    login.home = m_root + QStringLiteral("/home-") + name;
    login.runtime = login.home + QStringLiteral("/run");
    makeDir(login.home, 0700, uid, login.gid);
    makeDir(login.runtime, 0700, uid, login.gid);
    // Parents come before their children, since makeDir makes one level only.
    for (const char* d : {"/.config", "/.local", "/.local/share", "/.local/state", "/.cache", "/documents"})
        makeDir(login.home + QLatin1String(d), 0700, uid, login.gid);
    // The sentinel tree: what a user keeps in a home, a program's files beside them.
    makeFile(sentinel(login, QStringLiteral(".bashrc")), "# " + name.toUtf8() + "'s shell\nexport EDITOR=vi\n", 0644,
             uid, login.gid);
    makeFile(sentinel(login, QStringLiteral("notes.txt")), "notes of " + name.toUtf8() + "\n", 0600, uid, login.gid);
    makeFile(sentinel(login, QStringLiteral("notes.txt-journal")), "a companion\n", 0600, uid, login.gid);
    makeFile(sentinel(login, QStringLiteral("documents/report.odt")), QByteArray(4096, 'r'), 0644, uid, login.gid);
}

QString Office::sentinel(const Login& login, const QString& name) const { return login.home + QLatin1Char('/') + name; }

QProcessEnvironment Office::environment(const Login& login) const
{
    // Starts empty instead of copying the test's own environment, so nothing set for the test
    // process reaches the programs.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), login.home);
    env.insert(QStringLiteral("USER"), login.name);
    env.insert(QStringLiteral("LOGNAME"), login.name);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Copenhagen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), login.home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), login.home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), login.home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), login.home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), login.runtime);
    env.insert(QStringLiteral("PELMORA_MACHINE_SETTINGS"), m_machineSettings);
    return env;
}

// Returns as soon as the child is forked. A failure inside the child shows only as its exit
// status: 120 for the log and standard streams, 121 for the namespace, 122 for the working folder,
// 127 for a setpriv that could not be executed.
std::unique_ptr<Process> Office::start(const Login& login, const QStringList& argv, const RunOptions& options)
{
    auto p = std::unique_ptr<Process>(new Process);
    static int started = 0;
    // The counter is shared by all offices of the process and keeps log names apart, for example
    // "3-anna-PelmoraConfig.log".
    p->m_outputFile = scratch() + QStringLiteral("/%1-%2-%3.log").arg(++started).arg(login.name, QFileInfo(argv.value(0)).fileName());

    QProcessEnvironment env = environment(login);
    if (options.display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("DISPLAY"), options.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    // An empty value removes a variable, so a caller can take away one of the defaults above.
    for (const auto& [k, v] : options.env) {
        if (v.isEmpty())
            env.remove(k);
        else
            env.insert(k, v);
    }

    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<QByteArray> args = {QByteArrayLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(login.uid).toLatin1(),
                                    QStringLiteral("--regid=%1").arg(login.gid).toLatin1(),
                                    QStringLiteral("--groups=%1").arg(m_group).toLatin1(), QByteArrayLiteral("--")};
    for (const QString& a : argv)
        args.push_back(local(a));
    // These pointers lead into the buffers of args, and cenv's into envs, so neither vector may
    // change between here and execve.
    std::vector<char*> cargs;
    for (QByteArray& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    std::vector<QByteArray> envs;
    for (const QString& k : env.keys())
        envs.push_back(local(k + QLatin1Char('=') + env.value(k)));
    std::vector<char*> cenv;
    for (QByteArray& e : envs)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    // execve does not search PATH, so the full path is found beforehand.
    const QByteArray setpriv = local(QStandardPaths::findExecutable(QStringLiteral("setpriv")));
    const QByteArray out = local(p->m_outputFile);
    const QByteArray cwd = local(options.workingFolder.isEmpty() ? login.home : options.workingFolder);
    const QByteArray passwd = local(m_passwd), group = local(m_groupFile);
    const mode_t mask = m_umask;

    p->m_startMs = nowMs();
    const pid_t pid = ::fork();
    must(pid >= 0, QStringLiteral("fork"));
    if (pid == 0) {
        ::setpgid(0, 0);
        // dup2 leaves close-on-exec off on descriptors 0 to 2, so the program keeps those while o
        // and n close at the exec.
        const int o = ::open(out.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int n = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (o < 0 || n < 0 || ::dup2(n, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(o, 2) < 0)
            ::_exit(120);
        // The order matters: first a namespace of its own, then every mount in it made private,
        // and only then the two binds. Without the private step the binds could spread to the
        // machine's own /etc. All of it needs root, so it comes before setpriv.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(passwd.constData(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(group.constData(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
            ::_exit(121);
        ::umask(mask);
        if (::chdir(cwd.constData()) != 0)
            ::_exit(122);
        ::execve(setpriv.constData(), cargs.data(), cenv.data());
        ::_exit(127);
    }
    p->m_pid = pid;
    return p;
}

Ran Office::run(const Login& login, const QStringList& argv, const RunOptions& options)
{
    // Blocks until the program ends or options.timeoutMs has passed; in the second case kill marks
    // the result as timed out.
    auto p = start(login, argv, options);
    if (!p->wait(options.timeoutMs))
        p->kill();
    return p->result();
}

// Runs fn in a forked copy of the test process under the login's ids. Only its truth value comes
// back: whatever fn changes in memory is lost with the child. No namespace is made, so the
// office's passwd and group entries do not apply here.
bool Office::as(const Login& login, const std::function<bool()>& fn) const
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const gid_t groups[] = {m_group};
        // Groups first, then the group id, the user id last: once the user id is no longer root's,
        // the others could not be changed. Setting real, effective and saved ids together leaves
        // no way back to root.
        if (::setgroups(1, groups) != 0 || ::setresgid(login.gid, login.gid, login.gid) != 0 ||
            ::setresuid(login.uid, login.uid, login.uid) != 0)
            ::_exit(2);
        ::umask(m_umask);
        ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Snapshot Office::outside() const
{
    // The shared folder is left out on purpose, as its changes are allowed; the machine settings
    // are covered through etc.
    return Snapshot::of({m_admin.home, m_colleague.home, m_root + QStringLiteral("/etc")});
}

} // namespace pelmora::office

namespace pelmora::office {

// Takes the commands from the README itself, so the tests run what a reader is told to type. It
// collects the lines indented by four spaces from the paragraph's start to the next line beginning
// with '#', one command per line. An empty list comes with the reason in *why, which must not be
// null.
QStringList recipeCommands(QString* why)
{
    QFile f(sourceDir() + QStringLiteral("/README.md"));
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("no README.md");
        return {};
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size() && start < 0; ++i)
        if (lines[i].startsWith(QStringLiteral("**A second workstation.**")))
            start = i;
    if (start < 0) {
        *why = QStringLiteral("README.md has no paragraph \"A second workstation\"");
        return {};
    }
    QStringList commands;
    for (qsizetype i = start + 1; i < lines.size() && !lines[i].startsWith(QLatin1Char('#')); ++i)
        if (lines[i].startsWith(QStringLiteral("    ")))
            commands << lines[i].mid(4);
    if (commands.isEmpty())
        *why = QStringLiteral("the paragraph \"A second workstation\" gives no commands");
    return commands;
}

// Returns an empty string on success and otherwise a text naming the step that failed.
QString installOffice(Office& office, const QString& configTool)
{
    QString why;
    const QStringList commands = recipeCommands(&why);
    if (commands.isEmpty())
        return why;
    // root, inside the office's namespace: the names anna, bo and pelmora are the office's.
    const Login root{QStringLiteral("root"), 0, 0, office.scratch(), office.scratch()};
    for (QString command : commands) {
        // The office's group file already holds the group and its members.
        if (command.startsWith(QStringLiteral("groupadd ")) || command.startsWith(QStringLiteral("usermod ")))
            continue;
        // Only passwd and group are replaced in the namespace, so the recipe's other paths must be
        // moved under the office root: "/srv/pelmora" becomes "<root>/srv/pelmora". The rest of
        // the machine's /etc is the real one.
        command.replace(QStringLiteral("/etc/pelmora"), office.root() + QStringLiteral("/etc/pelmora"))
            .replace(QStringLiteral("/srv/pelmora"), office.shared());
        // Each command gets a new shell, so a cd or a variable does not carry over to the next.
        const Ran r = office.run(root, {QStringLiteral("/bin/sh"), QStringLiteral("-ec"), command});
        if (r.status != 0)
            return QStringLiteral("the recipe's command %1: %2").arg(command, r.describe());
    }
    RunOptions options;
    options.timeoutMs = 60000;
    const Ran apply = office.run(office.admin(),
                                 {configTool.isEmpty() ? binDir() + QStringLiteral("/PelmoraConfig") : configTool,
                                  QStringLiteral("--apply")},
                                 options);
    if (apply.status != 0)
        return QStringLiteral("the administrator's --apply: ") + apply.describe();
    return QString();
}

namespace {
bool copyTree(const QString& from, const QString& to)
{
    // With the target still there, cp would place the folder inside it and files added since would
    // survive. The -a option keeps owners, modes, times and links, on which the snapshots and
    // access rights depend.
    QDir(to).removeRecursively();
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    return cp.waitForFinished(60000) && cp.exitStatus() == QProcess::NormalExit && cp.exitCode() == 0;
}

QStringList stateFolders(const Office& o)
{
    // The position in this list is the name of the saved copy (0 is the shared folder, 3 the
    // colleague's home), so saving and restoring must see the same order.
    return {o.shared(), o.root() + QStringLiteral("/etc/pelmora"), o.admin().home, o.colleague().home};
}
} // namespace

void saveOffice(const Office& office, const QString& name)
{
    const QString to = office.scratch() + QStringLiteral("/saved-") + name;
    QDir().mkpath(to);
    int n = 0;
    // A folder that does not exist makes cp fail and must throw, so the office has to be installed
    // first.
    for (const QString& folder : stateFolders(office))
        must(copyTree(folder, to + QStringLiteral("/%1").arg(n++)), QStringLiteral("save ") + folder);
}

// The saved copy stays in place, so the same state can be restored before every test case.
void restoreOffice(const Office& office, const QString& name)
{
    const QString from = office.scratch() + QStringLiteral("/saved-") + name;
    int n = 0;
    for (const QString& folder : stateFolders(office))
        must(copyTree(from + QStringLiteral("/%1").arg(n++), folder), QStringLiteral("restore ") + folder);
}

} // namespace pelmora::office
