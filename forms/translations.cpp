/*
 * Keeps at most one Qt translator installed, for the language of the pack. PackLCID picks the
 * number, ToolkitLanguage turns it into a file suffix, and InstallToolkitTranslations loads that
 * file and remembers the translator in installed(), where the next call finds and removes it.
 */
#include "forms/translations.h"

#include "platform/registry/settingsstore.h"
#include "platform/win32/applog.h"
#include "platform/win32/localeinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcTranslations, "pelmora.forms")

namespace forms {

namespace {

// The installation's machine settings key, where the data layer reads LCID too.
const QString kMachineKey = QStringLiteral("SOFTWARE\\Travin Software\\Pelmora");
const QString kSettingLCID = QStringLiteral("LCID");

// A QPointer, because the translator is a child of the application and dies with it; the pointer
// then turns null and removeInstalled deletes nothing.
QPointer<QTranslator>& installed()
{
    static QPointer<QTranslator> translator;
    return translator;
}

void removeInstalled()
{
    if (QTranslator* t = installed()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    installed() = nullptr;
}

} // namespace

QString ToolkitLanguage(int32_t lcid)
{
    switch (lcid) {
    case win32::kLcidDanish: return QStringLiteral("da");
    case win32::kLcidGerman: return QStringLiteral("de");
    default: return {};
    }
}

int32_t PackLCID()
{
    const int32_t lcid = registry::SettingsStore::machine().number(kMachineKey, kSettingLCID, 0);
    // 0 stands for both a missing setting and a stored 0.
    return lcid != 0 ? lcid : win32::userDefaultLCID();
}

QString InstallToolkitTranslations(int32_t lcid, const QString& folder)
{
    // Comes first, so that English, an unknown language or a failed load also ends without the
    // earlier translator.
    removeInstalled();
    const QString language = ToolkitLanguage(lcid);
    // Without an application there is nothing to install into.
    if (language.isEmpty() || !QCoreApplication::instance())
        return {};
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    const QString file = QStringLiteral("qtbase_") + language;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(file, dir)) {
        delete translator;
        const QString text = QStringLiteral("The toolkit's texts stay English: %1 was not found in %2 "
                                            "(package qt6-translations-l10n).")
                                 .arg(file + QStringLiteral(".qm"), QDir::toNativeSeparators(dir));
        qCWarning(lcTranslations).noquote() << text;
        win32::writeAppLog(win32::LogLevel::Information, QCoreApplication::applicationName(), text);
        return {};
    }
    QCoreApplication::installTranslator(translator);
    installed() = translator;
    return language;
}

} // namespace forms
