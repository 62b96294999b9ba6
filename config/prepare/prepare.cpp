/*
 * Decides whether this user needs a private installation and, if so, builds it. The public run
 * compares paths and checks for a finished installation, then hands the settings store to the
 * inner run, which works under a lock file. Each step there accepts what an earlier, interrupted
 * run left behind, so running again is the way to recover. Problems travel as exceptions and are
 * turned into a Result with a message at the outer run.
 */
#include "config/prepare/prepare.h"

#include "connection/database.h"
#include "data/schema/schema.h"
#include "platform/ado/ado.h"
#include "platform/com/comerror.h"
#include "platform/registry/settingsstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <sodium.h>
#include <sys/stat.h>

namespace prepare {
namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");
const QString kSharedFolder = QStringLiteral("SharedFolder");
const QString kDatabasePassword = QStringLiteral("DatabasePassword");
const QString kDataLink = QStringLiteral("Pelmora.udl");
const QString kDatabaseFile = QStringLiteral("Pelmora.mdb");

// Not derived from std::exception, so the outer run needs a handler of its own for it.
struct Failure {
    QString message;
};

// Works on the text of the path: "a/../a/x" equals "a/x", the file need not exist, and symbolic
// links are not resolved.
QString samePath(const QString& p)
{
    return QDir::cleanPath(QFileInfo(p).absoluteFilePath());
}

// Makes Dir (and its parents) and gives it mode 0700, narrowing a wider one.
void privateFolder(const QString& dir)
{
    // mkpath also succeeds when the folder is already there. The chmod below touches only the last
    // folder; parents keep their modes.
    if (!QDir().mkpath(dir))
        throw Failure{QStringLiteral("Cannot create the folder %1.").arg(dir)};
    if (::chmod(QFile::encodeName(dir).constData(), 0700) != 0)
        throw Failure{QStringLiteral("Cannot make the folder %1 private.").arg(dir)};
}

// The settings file exists with mode 0600 before any key goes into it.
void privateFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        // NewOnly makes the open fail if the file has appeared since the check, so existing
        // settings are not truncated.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Failure{QStringLiteral("Cannot create the settings file %1: %2").arg(path, f.errorString())};
    }
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0)
        throw Failure{QStringLiteral("Cannot make the settings file %1 private.").arg(path)};
}

QString newKey()
{
    // sodium_init returns 1 when the library is already started, so only a negative value is a
    // failure.
    if (sodium_init() < 0)
        throw Failure{QStringLiteral("The random source cannot be started.")};
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // 32 bytes become 64 hex digits plus the terminating zero, 65 characters in all.
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    // sodium_memzero is not optimized away as a plain memset of a dying buffer may be.
    sodium_memzero(bytes, sizeof bytes);
    QString key = QString::fromLatin1(hex);
    sodium_memzero(hex, sizeof hex);
    return key;
}

// Tries a real connection. Whatever the reason for a failure, the answer is false, and run then
// moves the file aside.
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

void run(const Paths& paths, registry::SettingsStore& store)
{
    const QString configDir = QFileInfo(paths.settings).absolutePath();
    // The config folder has to exist before the lock file can be created in it.
    privateFolder(configDir);
    QLockFile lock(configDir + QStringLiteral("/prepare.lock"));
    // Waits up to 30 seconds for another run. The lock is released when this function ends, also
    // by an exception.
    if (!lock.tryLock(30000))
        throw Failure{QStringLiteral("Another program is preparing %1.").arg(configDir)};

    const QString shared = paths.sharedFolder;
    privateFolder(shared);
    privateFile(paths.settings);

    QString key = store.text(kKey, kDatabasePassword);
    if (key.isEmpty()) {
        key = newKey();
        // The key is stored before the database is made. In the other order, an interruption
        // between the two would leave a database whose key nobody has.
        store.setString(kKey, kDatabasePassword, key);
        privateFile(paths.settings); // a rewrite keeps the mode; make sure of it
    }

    const QString database = QDir(shared).filePath(kDatabaseFile);
    if (QFileInfo::exists(database) && !opensWithKey(database, key)) {
        const QString aside = database + QLatin1Char('.')
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // A name already taken within the same second is a failure, so an earlier copy is not
        // overwritten. After the rename the database path is free, and the next block makes a new
        // one.
        if (QFileInfo::exists(aside) || !QFile::rename(database, aside))
            throw Failure{QStringLiteral("The database %1 does not open with this installation's key and "
                                         "cannot be set aside.").arg(database)};
    }
    if (!QFileInfo::exists(database)) {
        if (!QFileInfo::exists(paths.templateFile))
            throw Failure{QStringLiteral("The empty-database template %1 is missing.").arg(paths.templateFile)};
        PelmoraData::Schema::createFromTemplate(paths.templateFile, database, key);
    }

    QString link = QDir(shared).filePath(kDataLink);
    auto db = std::make_shared<Velkor::Database>();
    db->setProvider(ado::kJetProvider);
    db->setName(database);
    // The link is written under a temporary name first, so a failed write leaves the old link in
    // place. Any partial file of an earlier run is removed beforehand.
    const QString partial = link + QStringLiteral(".new");
    QFile::remove(partial);
    QString partialName = partial;
    db->WriteStorage(partialName);
    // The order of the tests matters: the new file must exist before the old link is removed, and
    // QFile::rename does not replace an existing file.
    if (!QFileInfo::exists(partial) || (QFileInfo::exists(link) && !QFile::remove(link)) || !QFile::rename(partial, link))
        throw Failure{QStringLiteral("Cannot write the data link %1.").arg(link)};

    store.setString(kKey, kSharedFolder, shared);
}

} // namespace

Paths Paths::fromEnvironment(const QString& templateFolder)
{
    Paths p;
    p.settings = registry::machineSettingsPath();
    p.privateFile = registry::privateMachineSettingsPath();
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    p.sharedFolder = data + QStringLiteral("/pelmora/shared");
    p.templateFile = QDir(templateFolder).filePath(PelmoraData::Schema::templateFileName());
    return p;
}

Result run(const Paths& paths)
{
    if (samePath(paths.settings) != samePath(paths.privateFile))
        return {Result::NothingToDo, QStringLiteral("The installation of %1 is not a private one.").arg(paths.settings)};
    registry::SettingsStore store(paths.settings);
    if (const QString why = store.problem(); !why.isEmpty())
        return {Result::Failed, why};
    // Ready means that the named folder holds the data link; the database itself is not checked.
    // If the link is gone, the steps run again and SharedFolder is set to the default folder, even
    // if it named another one.
    const QString named = store.text(kKey, kSharedFolder);
    if (!named.isEmpty() && QFileInfo::exists(QDir(named).filePath(kDataLink)))
        return {Result::NothingToDo, QStringLiteral("The installation of %1 is ready.").arg(paths.settings)};
    // Exceptions of types other than these three pass on to the caller.
    try {
        run(paths, store);
        return {Result::Prepared, QStringLiteral("Prepared a private installation: settings %1, shared folder %2.")
                                      .arg(paths.settings, paths.sharedFolder)};
    } catch (const Failure& f) {
        return {Result::Failed, f.message};
    } catch (const com::ComError& e) {
        return {Result::Failed, e.description()};
    } catch (const std::exception& e) {
        return {Result::Failed, QString::fromLocal8Bit(e.what())};
    }
}

} // namespace prepare
