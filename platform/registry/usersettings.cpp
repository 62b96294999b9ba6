#include "platform/registry/usersettings.h"

#include "platform/com/comerror.h"
#include "platform/registry/settingsstore.h"

namespace registry {

namespace {

// The store key of a program's section; empty names would read or write some other program's
// settings, or the root of the store, so they are refused.
QString sectionKey(const QString& appName, const QString& section, const QString& key)
{
    const auto blank = [](const QString& s) {
        return s.isEmpty() || s.split(QLatin1Char('\\'), Qt::SkipEmptyParts).isEmpty();
    };
    if (blank(appName) || blank(section) || key.isEmpty())
        com::raiseVb(com::vbeInvalidCall, QStringLiteral("Registry"));
    return appName + QLatin1Char('\\') + section;
}

} // namespace

QString GetSetting(const QString& AppName, const QString& Section, const QString& Key,
                   const QString& Default)
{
    const QString path = sectionKey(AppName, Section, Key);
    return SettingsStore::user().text(path, Key, Default);
}

void SaveSetting(const QString& AppName, const QString& Section, const QString& Key,
                 const QString& Setting)
{
    const QString path = sectionKey(AppName, Section, Key);
    SettingsStore::user().setString(path, Key, Setting);
}

void SaveSettings(const QString& AppName, const QString& Section, const QList<std::pair<QString, QString>>& KeySettings)
{
    QList<SettingsStore::Change> changes;
    for (const auto& [key, setting] : KeySettings)
        changes.append({sectionKey(AppName, Section, key), key, Value::string(setting)});
    SettingsStore::user().setValues(changes);
}

} // namespace registry
