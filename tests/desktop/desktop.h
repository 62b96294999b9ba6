#pragma once
// The desktop bench: the built programs on a real X desktop, as a person runs them.
//
// A Desktop is one private desktop for one test suite: its own Xvfb on a display the server picks
// itself (-displayfd, so suites side by side never meet), the openbox window manager, and a home
// of its own (HOME and every XDG folder in a temporary folder, removed at the end). Programs run
// as separate processes with the environment a user's session gives them: no plug-in path, no
// offscreen platform, no test resources. The bench drives them with the mouse (XTest) and the
// keyboard (xdotool), finds their windows by title, reads each window's client and frame geometry
// from the X server and the window manager (_NET_FRAME_EXTENTS), and takes pictures of the real
// screen (saved as PNG under build/bin/screens/desktop/).
//
// Nothing waits a fixed time: every wait polls for the window or the change, with a timeout.
//
// A suite's test is a TEST_F of DesktopTest: its desktop d, the test skipped where none starts.
//
//     using DesktopFirstUse = pelmora::desktop::DesktopTest;
//     TEST_F(DesktopFirstUse, ...) {
//     auto& p = d.startScript();                          // scripts/start, in the user's home
//     auto w = d.waitForWindow(QStringLiteral("Pelmora"), p.pid());
//     d.click(w.client.center());
//     d.key(QStringLiteral("Return"));
//     d.save(d.grab(w), QStringLiteral("firstuse-01"));
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace testsupport {
class PrivateXvfb;
}

namespace pelmora::desktop {

// The source tree, the build tree and its bin folder (where the built programs are).
QString sourceDir();
QString binaryDir();
QString binDir();
// build/bin/screens/desktop, made when missing.
QString screensDir();

// A top-level window the window manager manages, as the X server and the manager report it.
struct Window {
    uint32_t id = 0;          // the client window
    QString title;            // _NET_WM_NAME (or WM_NAME)
    QString instanceName;     // WM_CLASS, first part
    QString className;        // WM_CLASS, second part
    qint64 pid = 0;           // _NET_WM_PID
    QRect client;             // the client area, in screen coordinates
    QMargins extents;         // _NET_FRAME_EXTENTS: the manager's frame around the client
    QRect frame;              // the client grown by the frame: what the user sees as the window
    bool viewable = false;    // mapped and on screen (not minimised)
    bool framed = false;      // the manager has framed it (_NET_FRAME_EXTENTS is set)
    bool valid() const { return id != 0; }
};

// One program the bench started. Its standard output and error go to a file in the desktop's
// folder (output() reads it), so a talkative program never blocks on a full pipe.
class Program {
public:
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    qint64 pid() const { return m_pid; }
    bool running() const;
    // Waits for the process to end; false when it still runs after timeoutMs.
    bool waitForExit(int timeoutMs = 30000);
    // The exit status after waitForExit (-1 while running, -2 when it crashed or was killed).
    int exitCode() const;
    QString output() const;
    // The process's current working folder, read from /proc (empty once it has ended).
    QString workingFolder() const;
    // SIGTERM, then SIGKILL after timeoutMs; returns once the process has ended.
    void stop(int timeoutMs = 5000);

    // The process and every process it started that still runs (zombies left out): pid and
    // command line, read from /proc. Empty once all have ended.
    struct Running {
        qint64 pid = 0;
        QString command;
    };
    std::vector<Running> tree() const;
    // True when a process of the tree has a command line containing the text.
    bool treeRuns(const QString& text) const;
    // Sends the signal to the process and every process it started, as a logout does to the
    // processes of a session.
    void signalTree(int signal) const;

private:
    friend class Desktop;
    Program() = default;
    std::unique_ptr<QProcess> m_process;
    QString m_outputFile;
    qint64 m_pid = 0;
};

class Desktop {
public:
    // Starts Xvfb (screen of the given size, 24 bits) and openbox, and makes the home folders.
    // suite names the folder of its pictures' files and logs; ok() tells whether all started.
    explicit Desktop(const QString& suite, QSize screenSize = QSize(1280, 1024));
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool ok() const { return m_ok; }
    // Why the desktop is not there (for GTEST_SKIP / a failure message).
    QString reason() const { return m_reason; }
    QString display() const { return m_display; }
    QRect screen() const { return m_screen; }

    // The user's folders: HOME, and the XDG folders inside it.
    QString home() const;
    QString configHome() const; // $HOME/.config
    QString dataHome() const;   // $HOME/.local/share
    QString stateHome() const;  // $HOME/.local/state
    QString cacheHome() const;  // $HOME/.cache
    QString runtimeDir() const; // 0700, outside HOME
    // The environment a program of this desktop's user gets (DISPLAY, HOME, XDG_*; the test's
    // own seams such as PELMORA_PLUGIN_PATH and QT_QPA_PLATFORM removed). Change it with setEnv.
    QProcessEnvironment environment() const { return m_env; }
    void setEnv(const QString& name, const QString& value);
    void unsetEnv(const QString& name);

    // ---- programs ----
    // Starts a program with the user's environment. The working folder defaults to home().
    Program& start(const QString& program, const QStringList& args = {}, const QString& workingFolder = {});
    // scripts/start of the source tree, started from workingFolder (default home()), as a user
    // types it in a terminal. The build tree is the one this test was built in.
    Program& startScript(const QStringList& args = {}, const QString& workingFolder = {});
    // `cmake --install` of this build tree into a temporary prefix, done once per test process;
    // empty with *why set when the install fails.
    static QString installedPrefix(QString* why = nullptr);
    // An installed launcher by name (pelmora, pelmora-config, travindb, farrow) under that prefix.
    Program& startInstalled(const QString& launcher, const QStringList& args = {}, const QString& workingFolder = {});

    // ---- the main program, as a user meets it ----
    // The login name of the user running the tests.
    static QString loginName();
    // A title pattern of the main window ("<program> (<name> - <login>)") and of the first-use
    // window ("...(<login>)").
    static QString mainWindowTitle();
    static QString firstUseTitle();
    // scripts/start (from workingFolder, default home()) up to the main window: on a fresh home
    // the first-use window is answered with OK. Returns the main window, invalid when it does not
    // come (why says what was seen); *program gets the process.
    Window startMainWindow(Program** program = nullptr, QString* why = nullptr, const QStringList& args = {},
                           const QString& workingFolder = {});
    // Ends the program as a user does, Alt+F4 on its focused main window, and waits for the process
    // to end; false when it still runs after the timeout.
    bool quit(Program& program, const Window& main, int timeoutMs = 30000);

    // ---- windows ----
    // Every managed window, bottom to top (_NET_CLIENT_LIST_STACKING).
    std::vector<Window> windows() const;
    // The window as it is now (geometry, title); invalid when it has gone.
    Window refresh(const Window& w) const;
    Window refresh(uint32_t id) const;
    // The first viewable window whose title matches the regular expression (and, when pid is
    // given, belongs to that process); invalid when none.
    Window find(const QString& titlePattern, qint64 pid = 0) const;
    // Waits until such a window is viewable and framed; invalid after the timeout.
    Window waitForWindow(const QString& titlePattern, qint64 pid = 0, int timeoutMs = 30000);
    // Waits for a viewable, framed window of the process that is none of the known ones (a
    // dialog the program opens, whatever its title); invalid after the timeout.
    Window waitForNewWindow(qint64 pid, const std::vector<Window>& known, int timeoutMs = 30000);
    // Waits until the window's frame and client stop moving (the same for a few polls in a row)
    // and returns it as it is then.
    Window waitForSettled(const Window& w, int timeoutMs = 30000);
    // Waits until the window is no longer viewable (closed or hidden).
    bool waitForWindowGone(uint32_t id, int timeoutMs = 30000);
    // The pop-ups on the screen (menus, drop-down lists, calendars, tool tips: viewable windows
    // the manager does not manage), bottom to top, in screen coordinates.
    std::vector<QRect> popups() const;
    // Waits until a pop-up shows (one that was not among before, when given); empty after the
    // timeout. A tool tip is a pop-up too: a pointer resting on a control may show one first.
    QRect waitForPopup(const std::vector<QRect>& before = {}, int timeoutMs = 30000);
    // One line per managed window (title, class, pid, frame, client): for failure messages.
    QString describeWindows() const;
    // The window that has the focus (_NET_ACTIVE_WINDOW); invalid when none.
    Window activeWindow() const;
    // Asks the manager to raise and focus the window, and waits until it is the active one.
    bool activate(const Window& w, int timeoutMs = 30000);
    // Polls the condition (every pollMs) until it holds or the time is up.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000, int pollMs = 20);

    // Asks the window manager to move a window by `by` (as a program or a keyboard move would).
    void moveWindowBy(const Window& w, QPoint by);

    // A plain window of one colour over the screen rectangle, outside the window manager (as a
    // pop-up is), mapped and on the screen when this returns; hidePatch removes it. A program
    // whose window it covered must repaint what it hid (no backing store keeps it).
    uint32_t showPatch(const QRect& screenRect, QRgb colour);
    void hidePatch(uint32_t id);

    // ---- mouse and keyboard ----
    void moveTo(QPoint screenPoint);
    void press(int button = 1);
    void release(int button = 1);
    void click(QPoint screenPoint, int button = 1);
    void doubleClick(QPoint screenPoint, int button = 1);
    // Presses at from, moves to to in the given number of steps, releases. atStep (when given)
    // runs after each step, with the pointer there and the events delivered to the server: a test
    // waits for the program's answer there, or takes a picture.
    void drag(QPoint from, QPoint to, int steps = 10, const std::function<void(int step, QPoint at)>& atStep = {},
              int button = 1);
    // Keys in xdotool's words: "Return", "Tab", "alt+F4", "ctrl+a", "shift+Tab" (space separated for
    // several). Goes to the window that has the focus.
    void key(const QString& keys);
    // Types the text (any characters, Danish and German letters too) into the focused window.
    void type(const QString& text);
    // Holds a key down or lets it go (xdotool's names: "ctrl", "shift", "alt"), for Ctrl-drags.
    void keyDown(const QString& key);
    void keyUp(const QString& key);

    // ---- pictures ----
    // The real screen, as the X server holds it.
    QImage grab() const;
    QImage grab(const QRect& screenRect) const;
    // The window with its frame, cut from the screen (what the user sees of it).
    QImage grab(const Window& w) const;
    // Waits until the area stops changing (three equal pictures in a row) and returns it; the last
    // picture after the timeout.
    QImage waitForStill(const QRect& screenRect, int timeoutMs = 30000) const;
    // Saves as screensDir()/<name>.png and returns the path.
    static QString save(const QImage& image, const QString& name);

    // The log folder of this desktop (openbox's and the programs' output files).
    QString logDir() const;

private:
    struct X;
    bool startServer(QSize size);
    bool startWindowManager();
    void sync() const;
    void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0);
    bool runXdotool(const QStringList& args) const;
    Window describe(uint32_t id) const;

    QString m_suite;
    bool m_ok = false;
    QString m_reason;
    QString m_display;
    QRect m_screen;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_runtime;
    QProcessEnvironment m_env;
    std::unique_ptr<testsupport::PrivateXvfb> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
    std::unique_ptr<X> m_x;
    std::vector<std::unique_ptr<Program>> m_programs;
    int m_started = 0;
};

// ---- reading pictures ----
// A PNG file, or the given region of it (an empty region: the whole picture).
QImage readPng(const QString& path, const QRect& region = {});
// Where the picture appears in the image (top-left corners, row by row): every pixel of the
// picture that is opaque matches the image's within tolerance on each colour channel; the
// picture's transparent pixels match anything. A picture with no opaque pixel is found nowhere.
QList<QPoint> findPicture(const QImage& image, const QImage& picture, int tolerance = 24);
// How many different colours the region holds (an empty region: the whole picture); a region of
// one colour holds no drawing.
int distinctColours(const QImage& image, const QRect& region = {});

// ---- the suites' start ----
// "x,y wxh", for failure messages.
std::string rectText(const QRect& r);

// A test on a desktop of its own (d, named after the test); the test is skipped where no desktop
// can start (no Xvfb or openbox, or a system installation on the machine).
class DesktopTest : public ::testing::Test {
protected:
    DesktopTest();
    void SetUp() override;
    // scripts/start up to the main window (Desktop::startMainWindow) and the window settled; the
    // failure says what was seen instead.
    ::testing::AssertionResult startMain(Program*& program, Window& main, const QStringList& args = {},
                                         const QString& workingFolder = {});

    Desktop d;
};

} // namespace pelmora::desktop
