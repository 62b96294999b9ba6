#pragma once
// VB's GetSetting and SaveSetting: a program's per-user settings, one text value per key, kept in
// the user store (see settingsstore.h) under the key `<AppName>\<Section>`. A backslash inside a
// section makes a sub-key, so a window may keep its own settings below its program's.
// Not done: DeleteSetting and GetAllSettings; nothing in the system asks for them.
#include <QList>
#include <QString>
#include <utility>

namespace registry {

// The text stored under Key, or Default when the application, section or key has none. A value
// written by hand as a number reads as its decimal text. An empty AppName, Section or Key
// raises 5.
QString GetSetting(const QString& AppName, const QString& Section, const QString& Key,
                   const QString& Default = QString());

// Stores Setting as text, creating the key as needed. An empty AppName, Section or Key raises 5;
// a store that cannot be written raises kRegistryError.
void SaveSetting(const QString& AppName, const QString& Section, const QString& Key,
                 const QString& Setting);

// Several keys of one section as SaveSetting stores them, in one write of the store (a program
// closing stores its window's settings together).
void SaveSettings(const QString& AppName, const QString& Section, const QList<std::pair<QString, QString>>& KeySettings);

} // namespace registry
