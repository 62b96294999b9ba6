#include "shell/startup/startup.h"

#include "connection/database.h"
#include "connection/transaction.h"
#include "data/Registry.h"
#include "data/Root.h"
#include "data/StgMSJET.h"
#include "data/SuperUser.h"
#include "platform/com/classregistry.h"
#include "forms/msgbox.h"
#include "forms/translations.h"
#include "platform/ado/legacy.h"
#include "printer/printer.h"
#include "platform/registry/settingsstore.h"
#include "platform/win32/applog.h"
#include "platform/win32/instance.h"
#include "platform/win32/termination.h"

#include <cstdio>
#include "shell/startup/clsAutoClean.h"
#include "shell/commands/clsExecutionTrace.h"
#include "shell/clsProfile.h"
#include "shell/modPelmoraShell.h"
#include "shell/modWin32.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <random>

namespace PelmoraShell {

namespace {

struct EndState {
    bool ended = false;
    int status = 0;
    std::optional<bool> stopBeganFailed; // the Failed of the first AppStop
    bool loggedIn = false;
};

EndState& endState()
{
    static EndState s;
    return s;
}

std::unique_ptr<win32::SingleInstance>& instanceSlot()
{
    static std::unique_ptr<win32::SingleInstance> instance;
    return instance;
}

const QString kStartKey = QStringLiteral("Start");
const QString kProfileFile = QStringLiteral("Pelmora.ini");
const QString kDataLink = QStringLiteral("Pelmora.udl");
constexpr int32_t kTextBackupNotice = 601;
constexpr int32_t kTextFirstInstanceBusy = 602;

// A start step stops short once the program has ended or a termination signal has come: the event
// loop then ends the program by its normal way out, without the steps still to come.
bool stopShort()
{
    return ProgramEnded() || win32::TerminationRequested();
}

// A second start beside a first one that does not answer (busy reading a slow database, or
// stopped) says so on the screen too, in the installation's language: a start that ended in
// silence would look as if nothing happened.
void tellFirstInstanceBusy()
{
    std::fprintf(stderr, "Pelmora is already running but does not answer; this start ends.\n");
    TravinLib::IResourcesPtr texts;
    try {
        texts = com::ClassRegistry::instance().createAs<PelmoraData::Root>(PelmoraData::kRootProgId)->Resources(0);
    } catch (const com::ComError& e) {
        win32::writeAppLog(win32::LogLevel::Error, kAppTitle, e.description());
    }
    if (!texts)
        texts = AppResources();
    forms::InstallToolkitTranslations(texts->GetString(0).toInt());
    forms::MsgBox(texts->GetString(kTextFirstInstanceBusy), forms::vbExclamation);
}

// Logout inside "AppStop.Logout", every failure passed over; then Root and Resources go.
void logout()
{
    ShellState& s = State();
    if (s.Root) {
        try {
            Velkor::TransactionPtr tx = s.Root->StartTransaction(true, QStringLiteral("AppStop.Logout"));
            try {
                if (s.AdminSession)
                    s.AdminSession->End();
            } catch (...) {
            }
            s.AdminSession.reset();
            try {
                s.Root->Logout();
            } catch (...) {
            }
            tx->Done(true, true);
        } catch (...) {
        }
    }
    s.AdminSession.reset();
    // Commands kept for undo hold the session too; released here, it ends while the program
    // still runs.
    if (s.Executor)
        s.Executor->Forget();
    s.Root.reset();
    s.Resources.reset();
}

void closingEntry(bool Failed)
{
    win32::writeAppLog(win32::LogLevel::Information, kAppTitle,
                       QStringLiteral("Closing now (%1)").arg(Failed ? QStringLiteral("True") : QStringLiteral("False")));
}

void defaultUnloadAll()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isWindow() && !w->parentWidget())
            w->close();
    }
}

void defaultRaise()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QWidget* w = QApplication::activeModalWidget();
    if (!w && State().MainWindow && Steps().showMainWindow) {
        Steps().showMainWindow(true);
        w = State().MainWindow;
    }
    if (!w) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isWindow()) {
                w = top;
                break;
            }
    }
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
    // Where the window system refuses to raise a window (Wayland), the window asks for attention.
    QApplication::alert(w);
}

void runStep(const std::function<void()>& step)
{
    if (step)
        step();
}

// The failure path: shown; from the login on, the logout and the closing entry first.
void fail(const com::ComError& e)
{
    ShowError(e);
    if (ProgramEnded())
        return;
    if (endState().loggedIn) {
        logout();
        closingEntry(true);
    }
    EndProgram(1);
}

[[noreturn]] void missingStep(const char* what)
{
    throw com::ComError(kUnexpectedError, kAppTitle,
                        QStringLiteral("The program was built without its %1.").arg(QLatin1String(what)));
}

} // namespace

StartupSteps& Steps()
{
    static StartupSteps steps;
    return steps;
}

ScopedStartupSteps::ScopedStartupSteps(StartupSteps steps) : m_saved(std::exchange(Steps(), std::move(steps))) {}

ScopedStartupSteps::~ScopedStartupSteps()
{
    Steps() = std::move(m_saved);
}

int32_t SessionTagFrom(float r)
{
    const float v = r * 30000.0f + 1.0f;
    return static_cast<int32_t>(std::nearbyint(v)); // the default rounding: halves to even
}

int32_t LoggingFrom(const com::Variant& value)
{
    if (value.isNumber())
        return static_cast<int32_t>(std::nearbyint(com::CDbl(value)));
    if (value.isString()) {
        bool ok = false;
        const double d = value.stringValue().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d) && std::fabs(d) < 2147483647.0)
            return static_cast<int32_t>(std::nearbyint(d));
    }
    return 0;
}

TravinLib::FontObjectPtr MessageFontFor(double menuPointSize)
{
    if (!(menuPointSize > 0))
        return nullptr;
    return std::make_shared<TravinLib::FontObject>(QStringLiteral("Verdana"), menuPointSize);
}

float ClockSeededRandom()
{
    std::mt19937 gen(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    return static_cast<float>(gen() >> 8) / 16777216.0f;
}

void EndProgram(int Status)
{
    EndState& s = endState();
    if (s.ended)
        return;
    s.ended = true;
    s.status = Status;
    instanceSlot().reset();
    if (Steps().endProgram)
        Steps().endProgram(Status);
    else if (QCoreApplication::instance())
        QCoreApplication::exit(Status);
}

bool ProgramEnded()
{
    return endState().ended;
}

int ProgramStatus()
{
    return endState().status;
}

void ResetProgramEnd()
{
    endState() = EndState{};
    instanceSlot().reset();
}

void AppStopSequence(bool Failed)
{
    EndState& s = endState();
    if (!s.stopBeganFailed)
        s.stopBeganFailed = Failed;
    logout();
    closingEntry(Failed);
    if (Steps().unloadAllWindows)
        Steps().unloadAllWindows();
    else
        defaultUnloadAll();
    EndProgram(*s.stopBeganFailed ? 1 : 0);
}

void EndOnTerminationSignals()
{
    win32::HandleTerminationSignals([](int) {
        if (!ProgramEnded())
            AppStop(false);
    });
    // The read of an earlier release's database may take minutes: the windows keep painting
    // meanwhile, and a termination signal gives the read up.
    ado::setLegacyReaderWait(win32::AnswerWhileBusy);
}

bool ActivatePrevInstance()
{
    auto instance = std::make_unique<win32::SingleInstance>(registry::machineSettingsPath());
    instance->setOnActivate([] {
        Guarded([] {
            if (Steps().raiseActiveWindow)
                Steps().raiseActiveWindow();
            else
                defaultRaise();
        });
    });
    switch (instance->start()) {
    case win32::SingleInstance::Outcome::Activated: return true;
    case win32::SingleInstance::Outcome::Busy:
        // The running one was logged; a second main program on the same data would be worse.
        tellFirstInstanceBusy();
        return true;
    default: break;
    }
    instanceSlot() = std::move(instance);
    return false;
}

bool CheckDatabase(const QString& Folder)
{
    try {
        if (Steps().checkPatch)
            Steps().checkPatch(Folder);
        if (ProgramEnded())
            return false;
        // A conversion's switch that a killed run left half way is completed, and copies such a
        // run left behind go; the link names a whole database at every step, so a switch that
        // cannot be completed now waits for a later start.
        // A journal refused (another login's, say) is set aside as it is refused, so the user is
        // told once, and the start goes on with the folder as it is.
        try {
            PelmoraData::FinishPendingSwitch(Folder);
        } catch (const com::ComError& e) {
            win32::writeAppLog(win32::LogLevel::Error, kAppTitle, e.description());
            ShowError(e);
        }
        auto db = std::make_shared<Velkor::Database>();
        QString link = QDir(Folder).filePath(kDataLink);
        db->ReadStorage(link);
        if (db->Connection()->ConnectionString().isEmpty())
            return false; // "Cannot find database": nothing is shown, setup follows
        if (!State().Root)
            return false;
        State().Root->setDatabase(db);
        Velkor::TransactionPtr tx = State().Root->StartTransaction(true, QStringLiteral("Login"));
        tx->Done(false, false);
        return true;
    } catch (...) {
        return false;
    }
}

bool Init()
{
    ShellState& s = State();
    // A damaged settings file would read as empty and send the user to setup: say why instead.
    if (const QString why = registry::SettingsStore::machine().problem(); !why.isEmpty())
        throw com::ComError(registry::kRegistryError, QStringLiteral("Registry"), why);
    s.Executor = std::make_shared<clsExecutionTrace>();
    s.Root = com::ClassRegistry::instance().createAs<PelmoraData::Root>(PelmoraData::kRootProgId);
    s.Resources = s.Root->Resources(0);
    // The toolkit's own texts and the stand-in printer follow the pack in use (its text 0 is its
    // LCID).
    forms::InstallToolkitTranslations(s.Resources->GetString(0).toInt());
    printer::SetPdfFileDeviceName(s.Resources->GetString(1609));

    double menuPoints = -1;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QFont menu = QApplication::font("QMenu");
        menuPoints = menu.pointSizeF();
        if (menuPoints <= 0 && menu.pixelSize() > 0 && QGuiApplication::primaryScreen())
            menuPoints = menu.pixelSize() * 72.0 / QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    }
    s.MessageFont = MessageFontFor(menuPoints);

    auto settings = com::ClassRegistry::instance().createAs<PelmoraData::Registry>(PelmoraData::kRegistryProgId);
    s.SharedFolder = com::CStr(settings->Value(QStringLiteral("SharedFolder")));
    s.Logging = LoggingFrom(settings->Value(QStringLiteral("Logging")));
    // The log is the system log through Log; there is no file to open.

    if (s.SharedFolder.isEmpty() || !CheckDatabase(s.SharedFolder)) {
        // A database read given up for a termination signal is no reason for the setup window.
        if (stopShort())
            return false;
        if (!Steps().setup)
            RaiseAppError(900, QString(), AppText(900) + QStringLiteral("(") + s.SharedFolder + QStringLiteral(")"));
        if (!Steps().setup(s.SessionTag)) {
            // A signal's end inside the window has already taken the way out.
            if (!ProgramEnded())
                AppStop(true);
            return false;
        }
    }
    if (stopShort())
        return false;

    clsProfile profile;
    const QString start = profile.Use(QDir(s.SharedFolder).filePath(kProfileFile), ComputerName()).Item(kStartKey);
    if (!start.isEmpty()) {
        auto cmd = com::ClassRegistry::instance().createAs<TravinLib::IAppCommand>(start);
        cmd->setOperand(QStringLiteral("Root"), com::Variant(com::ObjectPtr(s.Root)));
        if (!Steps().runStartCommand)
            missingStep("command dialogs");
        Steps().runStartCommand(com::Variant(com::ObjectPtr(cmd)));
        if (stopShort())
            return false;
    }

    s.SessionTag = SessionTagFrom(Steps().random ? Steps().random() : ClockSeededRandom());

    if (!Steps().login)
        missingStep("login");
    if (!Steps().login()) {
        if (!ProgramEnded())
            AppStop(true);
        return false;
    }
    endState().loggedIn = true;
    if (stopShort())
        return false;
    if (Steps().setTrayEnabled)
        Steps().setTrayEnabled(true);
    return true;
}

void Main()
{
    SetAppStopHandler(AppStopSequence);
    if (ActivatePrevInstance()) {
        EndProgram(0);
        return;
    }
    try {
        runStep(Steps().showSplash);
        if (stopShort() || !Init() || stopShort())
            return;
        if (!Steps().loadMainWindow)
            missingStep("main window");
        Steps().loadMainWindow();
        if (stopShort())
            return;
        if (Steps().inform)
            Steps().inform(AppText(kTextBackupNotice));
        if (Steps().autoClean)
            Steps().autoClean();
        else
            clsAutoClean().Clean();
        runStep(Steps().unloadMessage);
        if (stopShort())
            return;
        runStep(Steps().unloadSplash);
        if (!Steps().showMainWindow)
            missingStep("main window");
        Steps().showMainWindow(true);
    } catch (const com::ComError& e) {
        fail(e);
    } catch (const std::exception& e) {
        fail(com::ComError(kUnexpectedError, kAppTitle, QString::fromLocal8Bit(e.what())));
    }
}

} // namespace PelmoraShell
