#include "config/apply.h"

#include "config/clsConfig.h"
#include "config/modConfig.h"
#include "config/modWin32.h"
#include "config/profilekeys.h"
#include "connection/database.h"
#include "convert/Converter.h"
#include "data/StgMSJET.h"
#include "platform/ado/ado.h"
#include "platform/com/classregistry.h"
#include "forms/msgbox.h"
#include "platform/registry/settingsstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <sodium.h>
#include <sys/stat.h>

namespace PelmoraConfig {

namespace {

const QString kInstallationKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");
const QString kSettingDatabasePassword = QStringLiteral("DatabasePassword");
constexpr int32_t kFailure = static_cast<int32_t>(0x80004005u);

// The lines this run prints, from the string table, so they read in the installation's language.
constexpr int32_t kTextPrepared = 2700;
constexpr int32_t kTextSwitchCompleted = 2701;
constexpr int32_t kTextCarryingOut = 2702;
constexpr int32_t kTextNotConfirmed = 2703;
constexpr int32_t kTextNothingToConvert = 2704;
constexpr int32_t kTextReady = 2705;
constexpr int32_t kTextConverting = 2706;
constexpr int32_t kTextNoFolder = 2707;
constexpr int32_t kTextFolderNotPrivate = 2708;
constexpr int32_t kTextNoSettingsFile = 2709;
constexpr int32_t kTextSettingsNotPrivate = 2710;
constexpr int32_t kTextNoRandom = 2711;
constexpr int32_t kTextBusy = 2712;
constexpr int32_t kTextCannotSetAside = 2713;
constexpr int32_t kTextNoConverter = 2714;
constexpr int32_t kTextError = 2715;

[[noreturn]] void fail(const QString& message)
{
    throw com::ComError(kFailure, kAppTitle, message);
}

QString samePath(const QString& p)
{
    return QDir::cleanPath(QFileInfo(p).absoluteFilePath());
}

// Makes Dir (and its parents) and gives it mode 0700, narrowing a wider one.
void privateFolder(const QString& dir)
{
    if (!QDir().mkpath(dir))
        fail(AppText(kTextNoFolder).arg(dir));
    if (::chmod(QFile::encodeName(dir).constData(), 0700) != 0)
        fail(AppText(kTextFolderNotPrivate).arg(dir));
}

// The settings file exists with mode 0600 before any key goes into it.
void privateFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fail(AppText(kTextNoSettingsFile).arg(path, f.errorString()));
    }
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0)
        fail(AppText(kTextSettingsNotPrivate).arg(path));
}

QString newKey()
{
    if (sodium_init() < 0)
        fail(AppText(kTextNoRandom));
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    QString key = QString::fromLatin1(hex);
    sodium_memzero(hex, sizeof hex);
    return key;
}

bool opensWithKey(const QString& file, const QString& key)
{
    try {
        auto db = std::make_shared<Velkor::Database>();
        db->setProvider(ado::kJetProvider);
        db->setName(file);
        db->setPassword(key);
        db->Connection()->Open();
        db->Connection()->Close();
        return true;
    } catch (...) {
        return false;
    }
}

// Boxes become lines: information on Info, everything else on Error (remembered, so that the
// run's status tells of it). Each box gets the answer of Escape: Cancel, No or its only button.
class PrintedBoxes final : public forms::MessageBoxService {
public:
    explicit PrintedBoxes(const ApplyOptions& options) : m_options(options) {}
    int32_t show(const forms::MsgBoxRequest& request) override
    {
        if (request.icon() == forms::vbInformation) {
            m_options.info(request.prompt);
        } else {
            m_options.error(request.prompt);
            errorShown = true;
        }
        return forms::msgBoxEscapeAnswer(request.buttonSet());
    }
    bool errorShown = false;

private:
    const ApplyOptions& m_options;
};

// The converter's actions and reports, printed.
class PrintedProgress final : public PelmoraConvert::ConvertEvents {
public:
    explicit PrintedProgress(const ApplyOptions& options) : m_options(options) {}
    void OnAction(const QString& ActionText) override { m_options.info(ActionText); }
    void OnStatus(const QString& StatusItem, const QString& StatusText) override
    {
        m_options.info(StatusItem + QStringLiteral(": ") + StatusText);
    }
    void OnError(const QString& ItemType, const QString& ItemName) override
    {
        m_options.error(ItemType + QStringLiteral(": ") + ItemName);
    }

private:
    const ApplyOptions& m_options;
};

QString describe(const com::ComError& e)
{
    // The tool's own errors carry their text (RaiseAppError fills it in).
    const QString text = e.description();
    return text.isEmpty() ? AppText(kTextError).arg(e.number()).arg(e.source()) : text;
}

} // namespace

PrivatePaths PrivatePaths::fromEnvironment()
{
    PrivatePaths p;
    p.settings = registry::machineSettingsPath();
    p.privateFile = registry::privateMachineSettingsPath();
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    p.sharedFolder = data + QStringLiteral("/pelmora/shared");
    return p;
}

bool NeedsPrivateDefaults(const PrivatePaths& Paths)
{
    if (samePath(Paths.settings) != samePath(Paths.privateFile))
        return false;
    registry::SettingsStore store(Paths.settings);
    if (const QString why = store.problem(); !why.isEmpty())
        throw com::ComError(registry::kRegistryError, QStringLiteral("Registry"), why);
    const QString named = store.text(kInstallationKey, kSettingSharedFolder);
    if (named.isEmpty())
        return true;
    QString link = QDir(named).filePath(kDataLinkFile);
    if (!QFileInfo::exists(link))
        return true;
    // A link that names no database is what an earlier run stopped half way left: the
    // installation is made again around it.
    auto db = std::make_shared<Velkor::Database>();
    db->ReadStorage(link);
    try {
        const com::Variant source = db->Connection()->Property(QStringLiteral("Data Source"));
        return source.isNothingLike() || com::CStr(source).trimmed().isEmpty();
    } catch (const com::ComError&) {
        return true;
    }
}

void WritePrivateDefaults(const PrivatePaths& Paths)
{
    const QString configDir = QFileInfo(Paths.settings).absolutePath();
    privateFolder(configDir);
    QLockFile lock(configDir + QStringLiteral("/prepare.lock"));
    if (!lock.tryLock(30000))
        fail(AppText(kTextBusy).arg(configDir));

    const QString shared = Paths.sharedFolder;
    privateFolder(shared);
    privateFile(Paths.settings);

    registry::SettingsStore store(Paths.settings);
    QString key = store.text(kInstallationKey, kSettingDatabasePassword);
    if (key.isEmpty()) {
        key = newKey();
        store.setString(kInstallationKey, kSettingDatabasePassword, key);
        privateFile(Paths.settings); // a rewrite keeps the mode; make sure of it
    }
    // A private installation serves this user only: its folder is not offered on the network.
    if (!store.value(kInstallationKey, kSettingShare))
        store.setNumber(kInstallationKey, kSettingShare, 0);

    const QString database = QDir(shared).filePath(kDatabaseFile);
    if (QFileInfo::exists(database) && !opensWithKey(database, key)) {
        const QString aside = database + QLatin1Char('.') +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (QFileInfo::exists(aside) || !QFile::rename(database, aside))
            fail(AppText(kTextCannotSetAside).arg(database));
    }

    store.setString(kInstallationKey, kSettingSharedFolder, shared);
}

int ApplyWithDefaults(const ApplyOptions& Options)
{
    const auto boxes = std::make_shared<PrintedBoxes>(Options);
    forms::ScopedMessageBoxService boxScope(boxes);
    // The completion box is printed; the main program is started by whoever ran this.
    Services quiet = services();
    const std::function<void(int)> exitProcess = quiet.exit;
    quiet.shellOpen = [](const QString& File, const QString&) {
        LogInfo(QStringLiteral("Apply: not starting ") + File);
        return 0;
    };
    quiet.exit = [exitProcess, boxes](int status) { exitProcess(status == 0 && boxes->errorShown ? 1 : status); };
    ScopedServices serviceScope(quiet);

    const auto failed = [&](const com::ComError& e) {
        Options.error(describe(e));
        SetConfig(nullptr);
        return 1;
    };
    const auto unexpected = [&](const std::exception& e) {
        return failed(com::ComError(kFailure, kAppTitle, QString::fromLocal8Bit(e.what())));
    };

    bool madePrivate = false;
    try {
        const PrivatePaths paths = PrivatePaths::fromEnvironment();
        if (NeedsPrivateDefaults(paths)) {
            WritePrivateDefaults(paths);
            madePrivate = true;
            Options.info(AppText(kTextPrepared).arg(paths.settings, paths.sharedFolder));
        } else if (Options.firstStartOnly) {
            // A conversion's switch that a killed run left half way in the private shared
            // folder is completed before the program starts.
            if (samePath(paths.settings) == samePath(paths.privateFile)) {
                registry::SettingsStore store(paths.settings);
                const QString shared = store.text(kInstallationKey, kSettingSharedFolder);
                // A switch that cannot be completed now, or a journal refused and set aside, is
                // said; the program still starts, on the folder as it is.
                try {
                    if (!shared.isEmpty() && QFileInfo(shared).isDir() && PelmoraData::FinishPendingSwitch(shared))
                        Options.info(AppText(kTextSwitchCompleted).arg(shared));
                } catch (const com::ComError& e) {
                    Options.error(describe(e));
                }
            }
            return 0;
        }
    } catch (const com::ComError& e) {
        return failed(e);
    } catch (const std::exception& e) {
        return unexpected(e);
    }

    try {
        StartUp();
        Config()->setPendingPrompt([&Options](const QString& line) -> bool {
            if (Options.yes) {
                Options.info(AppText(kTextCarryingOut).arg(line));
                return true;
            }
            throw com::ComError(kFailure, kAppTitle, AppText(kTextNotConfirmed).arg(line));
        });
        Config()->setSharedFolder(MachineSharedFolder());
        // A private installation's shared folder is on this computer, which the configuration
        // window then names as the server.
        if (madePrivate) {
            Config()->setProfile(kKeyMachine, kServerSection, ComputerName());
            Config()->FlushProfile();
        }
        LogInfo(QStringLiteral("SharedFolder: done"));
    } catch (const com::ComError& e) {
        return failed(e);
    } catch (const std::exception& e) {
        return unexpected(e);
    }

    std::shared_ptr<PelmoraConvert::_Convert> converter;
    PrintedProgress progress(Options);
    struct Listening {
        std::shared_ptr<PelmoraConvert::_Convert>& converter;
        PrintedProgress& sink;
        ~Listening()
        {
            if (converter)
                converter->events().disconnect(&sink);
        }
    } listening{converter, progress};
    try {
        LogInfo(QStringLiteral("Creating converter"));
        converter = Options.createConverter
                        ? Options.createConverter()
                        : com::ClassRegistry::instance().createAs<PelmoraConvert::_Convert>(PelmoraConvert::kConvertProgId);
        if (!converter)
            fail(AppText(kTextNoConverter).arg(PelmoraConvert::kConvertProgId));
        converter->events().connect(&progress);
        LogInfo(QStringLiteral("Restart: ... (False)"));
        Config()->setProfile(kKeyState, QString(), kStateDone);
        if (Config()->Restart(converter))
            EndProgram();
        LogInfo(QStringLiteral("Restart: Done"));
        LogInfo(QStringLiteral("CheckState: ..."));
        Config()->Valid(Config()->Source());
        LogInfo(QStringLiteral("CheckState: Done"));

        // A first start prepares an installation and never converts: a run that completes one
        // an earlier run left half way finds its database as that run made it.
        if (Config()->MadeFromTemplate() || Options.firstStartOnly) {
            Options.info((Config()->MadeFromTemplate() ? AppText(kTextNothingToConvert) : AppText(kTextReady))
                             .arg(Config()->SharedFolder()));
            SetConfig(nullptr);
            return 0;
        }

        Options.info(AppText(kTextConverting).arg(Config()->SharedFolder()));
        Config()->Convert(QString(), converter);
    } catch (const com::ComError& e) {
        return failed(e);
    } catch (const std::exception& e) {
        return unexpected(e);
    }
    EndProgram();
}

} // namespace PelmoraConfig
