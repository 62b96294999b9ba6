/*
 * Holds the state the tool's parts share and carries a run from start to end. StartUp checks the
 * machine store, removes the resume entry, creates the settings object and reads the shared
 * folder. In between, handlers run through Guarded, which turns exceptions into message boxes by
 * way of ShowError, and a Cancel in a critical box leads to EndProgram. EndProgram reads the saved
 * state to choose between starting another run and finishing this one, then ends the process.
 */
#include "config/modConfig.h"

#include "common/clock.h"
#include "common/oledatetime.h"
#include "config/clsConfig.h"
#include "config/modWin32.h"
#include "config/profilekeys.h"
#include "data/Registry.h"
#include "data/Root.h"
#include "data/resources/resources.h"
#include "forms/formlist.h"
#include "forms/msgbox.h"
#include "platform/registry/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>

namespace PelmoraConfig {

namespace {

struct ModuleState {
    std::shared_ptr<clsConfig> config;
    TravinLib::IResourcesPtr texts;
    QString machineSharedFolder;
};

ModuleState& state()
{
    // Built on first use, so the accessors work before StartUp and give a null Config and an empty
    // folder.
    static ModuleState s;
    return s;
}

// Application errors fill the range from the first bound up to, but not including, the end, with
// the text number in the low 16 bits: 2492 becomes 0x800409BC. kUnexpectedError lies below the
// range, so ShowError looks up no text for it.
constexpr uint32_t kAppErrorFirst = 0x80040000u;
constexpr uint32_t kAppErrorEnd = 0x80050000u;
constexpr int32_t kUnexpectedError = static_cast<int32_t>(0x80004005u);

// Removes the resume entry, as the system does when it starts what the entry names. A machine
// store this user cannot write keeps it; that is logged and the run goes on.
void removeResumeEntry(registry::SettingsStore& store)
{
    try {
        if (store.value(kRunOnceKey, kRunOnceName))
            store.deleteValue(kRunOnceKey, kRunOnceName);
    } catch (const com::ComError& e) {
        LogInfo(QStringLiteral("StartUp: the resume entry could not be removed: ") + e.description());
    }
}

} // namespace

std::shared_ptr<clsConfig> Config()
{
    return state().config;
}

// Pointers handed out by Config() share ownership, so the old object lives on for as long as a
// caller still holds one.
void SetConfig(std::shared_ptr<clsConfig> config)
{
    // The old object's clean-up runs once the module no longer holds it.
    std::shared_ptr<clsConfig> old = std::move(state().config);
    state().config = std::move(config);
    old.reset();
}

TravinLib::IResourcesPtr Texts()
{
    // Until the configuration's Root sets them, the texts of the installation's language: the
    // lines --apply prints before (and without) one read in that language too.
    if (!state().texts)
        state().texts = PelmoraData::LanguageResources();
    return state().texts;
}

void SetTexts(TravinLib::IResourcesPtr texts)
{
    // Setting nullptr makes the next Texts() call fetch the built-in texts again.
    state().texts = std::move(texts);
}

QString AppText(int32_t ID)
{
    // RaiseAppError and ShowError look up their descriptions here, so a text that cannot be read
    // must not replace the error being reported.
    try {
        return Texts()->GetString(ID);
    } catch (const com::ComError&) {
        return QString();
    }
}

QString MachineSharedFolder()
{
    return state().machineSharedFolder;
}

QString LogFilePath()
{
    if (!services().logFile.isEmpty())
        return services().logFile;
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value counts as unset; otherwise the log's place would depend on the current
    // folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/pelmora/config.log");
}

void LogInfo(const QString& Text)
{
    try {
        const QString path = LogFilePath();
        const QString folder = QFileInfo(path).absolutePath();
        QDir().mkpath(folder);
        // The log names people and databases: the user's alone, as the other folders are.
        if (services().logFile.isEmpty())
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFile::ReadOwner | QFile::WriteOwner))
            return;
        // The permissions given to open apply only to a file it creates; this line also narrows a
        // log that already exists.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const QString time = common::toDateTime(common::Now()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QString line = Text;
        // Keeps each entry on one line; a CR LF pair turns into two blanks.
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        file.write((time + QStringLiteral("\tInformation\t") + line + QLatin1Char('\n')).toUtf8());
    } catch (...) {
        // The log never stops the tool.
    }
}

void StartUp()
{
    LogInfo(QStringLiteral("StartUp: ") + ToolPath());
    registry::SettingsStore store(registry::machineSettingsPath());
    // Comes before the first change to the store, so a store that reports a problem stops the run
    // with its entries untouched.
    if (const QString why = store.problem(); !why.isEmpty())
        throw com::ComError(registry::kRegistryError, QStringLiteral("Registry"), why);
    removeResumeEntry(store);

    SetConfig(std::make_shared<clsConfig>());

    PelmoraData::Registry settings;
    settings.setReadWrite(false);
    const com::Variant folder = settings.Value(kSettingSharedFolder);
    // An absent setting is stored as "", without passing through CStr.
    state().machineSharedFolder = folder.isNothingLike() ? QString() : com::CStr(folder);
    LogInfo(QStringLiteral("SharedFolder: selected ") + state().machineSharedFolder);
}

void RaiseAppError(int32_t Number, const QString& Source, const QString& Description)
{
    QString description = Description;
    if (description.isEmpty())
        description = AppText(Number);
    throw com::ComError(com::appErrorNumber(Number), Source.isEmpty() ? kAppTitle : Source, description);
}

void ShowError(int32_t Style, const com::ComError& Error)
{
    if (Error.number() == 0)
        return;
    QString description = Error.description();
    const auto number = static_cast<uint32_t>(Error.number());
    if (number >= kAppErrorFirst && number < kAppErrorEnd && description.isEmpty())
        description = AppText(static_cast<int32_t>(number - kAppErrorFirst));
    // The mask keeps the icon bits and drops any button choice: 48 stays 48 and gets OK alone, 16
    // stays 16 and gets OK and Cancel.
    const int32_t icon = Style & 112;
    const bool critical = icon == forms::vbCritical;
    const int32_t answer = forms::MsgBox(description, icon + (critical ? forms::vbOKCancel : forms::vbOKOnly),
                                         Error.source());
    if (critical && answer == forms::vbCancel)
        EndProgram();
}

bool Guarded(int32_t Style, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const ProgramEnded&) {
        // Has to stand before the catch-all, which would otherwise show the end of the program as
        // an unknown failure.
        throw;
    } catch (const com::ComError& e) {
        // A ProgramEnded thrown from inside ShowError, after Cancel, is not caught by the
        // neighbouring handlers and leaves Guarded as well.
        ShowError(Style, e);
    } catch (const std::exception& e) {
        ShowError(Style, com::ComError(kUnexpectedError, kAppTitle, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ShowError(Style, com::ComError(kUnexpectedError, kAppTitle, QStringLiteral("Unknown failure")));
    }
    return false;
}

void EndProgram(int Status)
{
    for (QWidget* window : forms::Forms()) {
        forms::Unload(window);
        window->hide();
    }

    const std::shared_ptr<clsConfig> config = Config();
    // Stays empty without a Config or when reading fails, and then counts as not "Boot": no resume
    // entry is written and no new run starts.
    QString runState;
    if (config) {
        try {
            runState = config->Profile(kKeyState);
        } catch (const com::ComError& e) {
            LogInfo(QStringLiteral("EndProgram: the state could not be read: ") + e.description());
        }
    }

    if (runState.compare(kStateBoot, Qt::CaseInsensitive) != 0) {
        if (config && config->Progress() == 4) {
            forms::MsgBox(AppText(2320), forms::vbInformation, AppText(2000));
            const QString main = QDir(ToolFolder()).filePath(kMainProgram);
            // The completion message appears in either case; a missing main program is just not
            // started.
            if (QFileInfo(main).isFile())
                services().shellOpen(main, ToolFolder());
        }
    } else {
        RegKey key = CreateRegKey(HKEY_LOCAL_MACHINE, kRunOnceKey, true);
        // A failed write is logged and the new run is attempted all the same; the windows are
        // already gone by now.
        if (!key || !WriteRegString(key, kRunOnceName, ToolPath()))
            LogInfo(QStringLiteral("EndProgram: the resume entry %1 could not be written").arg(kRunOnceName));
        CloseRegKey(key);
        if (const int32_t rc = RestartWindows(2); rc != 0)
            LogInfo(QStringLiteral("EndProgram: a new run of %1 could not be started (rc = %2)").arg(ToolPath()).arg(rc));
    }

    SetConfig(nullptr);
    // The service used by tests throws ProgramEnded here, which leaves this function by unwinding.
    services().exit(Status);
    // The exit service never comes back in the program; if one does, the process still ends.
    std::_Exit(Status);
}

} // namespace PelmoraConfig
