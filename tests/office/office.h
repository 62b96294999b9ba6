#pragma once
// The office bench: the built programs run as two different logins of one machine against one
// group-shared folder, set up as the README's system installation describes (machine settings
// readable by the group only, the shared folder 2770 of the group), with the umask a test picks.
//
// Running under another user id needs root: the bench switches ids with setpriv, each program in
// a private mount namespace whose /etc/passwd and /etc/group name the office's logins (so the
// programs find their login names; nothing of the machine changes). Without root, or without
// setpriv or mount namespaces, Office::unavailable() says why and the suites skip.
//
// An office lives in a folder of its own under /tmp (0711: each login reaches its own home and
// the shared folder, nobody lists the rest), removed at the end. Each login has a home of its own
// (HOME and every XDG folder), with a sentinel tree the checks compare before and after.
//
// Nothing waits a fixed time: every wait polls, with a timeout; a program still running at its
// timeout is killed and reported as such.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <sys/types.h>

namespace pelmora::office {

// The build tree's bin folder (the built programs) and the source tree.
QString binDir();
QString sourceDir();

// One login of the office.
struct Login {
    QString name;  // the login name, as /etc/passwd gives it inside the programs' namespace
    uid_t uid = 0;
    gid_t gid = 0; // the login's own group; the office's group is its supplementary one
    QString home;  // HOME, 0700, owned by the login; XDG folders inside it
    QString runtime; // XDG_RUNTIME_DIR, 0700, owned by the login
};

// What one run of a program gave (not "Run": a test body has its own Run).
struct Ran {
    int status = -1;       // the exit status; -1 when it crashed or was killed
    int signal = 0;        // the signal that ended it, if one did
    bool timedOut = false; // still running at the timeout (then killed)
    qint64 ms = 0;         // from start to end
    qint64 peakKb = 0;     // the largest VmHWM seen while it ran
    QString output;        // standard output and error, together
    QString describe() const; // one paragraph for failure messages
};

// How a program is started.
struct RunOptions {
    int timeoutMs = 10000;
    QString workingFolder;                  // default: the login's home
    std::map<QString, QString> env;         // added to (or, with an empty value, removed from) the login's environment
    QString display;                        // an X display, or none (then QT_QPA_PLATFORM=offscreen)
};

// A program started as a login and still running (or ended).
class Process {
public:
    ~Process(); // kills the process group when still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return m_pid; }
    bool running();
    // Polls until the process ends, watching its memory; false when it still runs after timeoutMs.
    bool wait(int timeoutMs);
    // SIGTERM (or the signal given) to the program, then wait(timeoutMs); SIGKILL after that.
    // True when it ended within timeoutMs after the signal.
    bool stop(int timeoutMs, int signal = 15);
    void kill();
    // The largest VmHWM seen so far (the watch reads /proc/<pid>/status at every poll).
    qint64 peakKb();
    // The result; complete once the process ended.
    Ran result();
    QString output() const;

private:
    friend class Office;
    Process() = default;
    void reap(bool block);
    void sample();
    pid_t m_pid = 0;
    bool m_ended = false;
    Ran m_run;
    qint64 m_startMs = 0;
    QString m_outputFile;
};

// A snapshot of files: for each path (lstat, never followed) its type, mode, owner, size, link
// target and content checksum. Two snapshots compare to a list of the changed paths.
class Snapshot {
public:
    static Snapshot of(const QStringList& roots);
    // One line per path that was added, removed or changed.
    QStringList differences(const Snapshot& later) const;

private:
    std::map<QString, QString> m_entries;
};

class Office {
public:
    // Why the bench cannot run here (empty when it can): not root, no setpriv, no mount namespace.
    static QString unavailable();

    // Makes the office: a folder under /tmp, the logins' homes with their sentinel trees, the
    // machine settings file (0640, the admin's, group of the office) and the shared folder (2770,
    // group of the office). programUmask is the umask every program runs with.
    Office(const QString& name, mode_t programUmask);
    ~Office();
    Office(const Office&) = delete;
    Office& operator=(const Office&) = delete;

    QString root() const { return m_root; }
    QString shared() const { return m_shared; }
    QString machineSettings() const { return m_machineSettings; }
    gid_t group() const { return m_group; }
    QString groupName() const { return QStringLiteral("pelmora"); }
    mode_t programUmask() const { return m_umask; }
    const Login& admin() const { return m_admin; }     // the first login: installs and administers
    const Login& colleague() const { return m_colleague; } // the second login: another user of the office
    // A folder outside the shared one that only the bench writes to (logs, pictures' sources).
    QString scratch() const { return m_root + QStringLiteral("/bench"); }

    // The environment a login's programs get (HOME, XDG_*, USER, LOGNAME, PATH, LANG, TZ, the
    // machine settings' place).
    QProcessEnvironment environment(const Login& login) const;

    // Starts argv[0] with its arguments as the login (setpriv, the office's umask, a private mount
    // namespace with the office's passwd and group). Returns at once.
    std::unique_ptr<Process> start(const Login& login, const QStringList& argv, const RunOptions& options = {});
    // Starts and waits until it ends or its timeout passes (then kills it).
    Ran run(const Login& login, const QStringList& argv, const RunOptions& options = {});

    // Runs fn in a child process under the login's ids and the office's umask (files the login
    // plants, links it makes); true when fn returned true. fn must only make system calls.
    bool as(const Login& login, const std::function<bool()>& fn) const;

    // Everything outside the shared folder that a program of this office must leave alone: both
    // homes (without their runtime folders' sockets) and the machine settings' folder.
    Snapshot outside() const;

    // The paths each login's sentinel tree holds (for a journal to name, for example).
    QString sentinel(const Login& login, const QString& name) const;

private:
    void makeLogin(Login& login, const QString& name, uid_t uid);

    QString m_root;
    QString m_shared;
    QString m_machineSettings;
    gid_t m_group = 0;
    mode_t m_umask = 022;
    Login m_admin;
    Login m_colleague;
    QString m_passwd;
    QString m_groupFile;
};

} // namespace pelmora::office

namespace pelmora::office {

// The commands of the README's several-logins recipe (the indented lines of its paragraph "A
// second workstation"); empty with *why set when there are none.
QStringList recipeCommands(QString* why);
// The README's system installation, word for word: the recipe's commands run as root with the
// office's folders in place of /etc/pelmora and /srv/pelmora (groupadd and usermod left to the
// office's group file), then the administrator's `<configTool> --apply` (default: the built
// PelmoraConfig). Empty on success, else what failed.
QString installOffice(Office& office, const QString& configTool = {});

// Copies of the office's state (the shared folder, the settings' folder and both homes, owners
// and modes kept) to start each case of a table from the same office.
void saveOffice(const Office& office, const QString& name);
void restoreOffice(const Office& office, const QString& name);

} // namespace pelmora::office
