/*
 * Runs a provider's SQL script files one after another and tells listeners how each went. Execute
 * walks the numbered folders, turns each file name into a script name and a checked flag, and
 * looks up a stored version before it reads the text and sends it through ExecuteScript. Stored
 * versions are found through key(), so setVersion has to be called before Execute to matter. A
 * database or file error becomes event arguments and perhaps a false result, and the loop goes on.
 */
#include "config/scripts/clsScripts.h"

#include "connection/database.h"
#include "platform/com/comerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace PelmoraConfig {

namespace {

constexpr int32_t kFileNotFound = 53;
const QString kSource = QStringLiteral("clsScripts");

QString readScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw com::ComError(kFileNotFound, kSource, QStringLiteral("Cannot read the script %1: %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString clsScripts::key(const QString& Provider, const QString& Name)
{
    // Lower case makes lookups ignore case: "SQLOLEDB.1" and "X" become "sqloledb.1\x".
    return (Provider + QLatin1Char('\\') + Name).toLower();
}

QString clsScripts::Version(const QString& Provider, const QString& Name) const
{
    return m_versions.value(key(Provider, Name));
}

void clsScripts::setVersion(const QString& Provider, const QString& Name, const QString& NewVersion)
{
    m_versions.insert(key(Provider, Name), NewVersion);
}

bool clsScripts::Execute(Velkor::Database& DB, const QString& Path, const QString& OldVersion)
{
    const QString base = Path.isEmpty() ? QCoreApplication::applicationDirPath() : Path;
    const QString provider = DB.Provider();
    const QDir providerFolder(QDir(base).filePath(provider));
    bool result = true;
    if (!providerFolder.exists())
        return result;
    for (int n = 0;; ++n) {
        const QDir folder(providerFolder.filePath(QString::number(n)));
        if (!folder.exists())
            return result;
        const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& fileName : files) {
            QString name = fileName;
            // The ending goes first, then the mark: ";Drop.SQL" becomes ";Drop" and then "Drop",
            // unchecked.
            if (name.right(4).compare(QLatin1String(".sql"), Qt::CaseInsensitive) == 0)
                name.chop(4);
            bool checked = true;
            if (name.startsWith(QLatin1Char(';'))) {
                name.remove(0, 1);
                checked = false;
            }
            QString version = kDefaultVersion;
            if (const auto it = m_versions.constFind(key(provider, name)); it != m_versions.constEnd())
                version = *it;
            // Compared as text: "4.10.000" is above "0.00.000", so a script without a stored
            // version is skipped then. Equal versions run, and an empty OldVersion skips nothing.
            if (OldVersion > version)
                continue;

            QString path = folder.filePath(fileName);
            // The file is read after this event, so a path changed by a listener is the one that
            // runs.
            m_events.raise(&IScriptsEvents::OnBeforeScript, name, path, checked);
            int32_t number = 0;
            QString source, description;
            // The events are raised outside this try, so a listener's exception is not taken for a
            // script failure.
            try {
                ExecuteScript(DB, readScript(path));
            } catch (const com::ComError& e) {
                number = e.number();
                source = e.source();
                description = e.description();
            }
            m_events.raise(&IScriptsEvents::OnAfterScript, name, number);
            // A listener may have changed number in OnAfterScript; 0 there keeps OnError silent
            // and the result true.
            if (number != 0 && checked) {
                result = false;
                QString ownName = fileName;
                m_events.raise(&IScriptsEvents::OnError, ownName, number, source, description);
            }
        }
    }
}

int32_t clsScripts::ExecuteScript(Velkor::Database& DB, const QString& ScriptText)
{
    DB.Connection()->Execute(ScriptText);
    return 0;
}

} // namespace PelmoraConfig
