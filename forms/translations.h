#pragma once
// The toolkit's own texts (standard buttons of message boxes, the file, colour and print dialogs,
// key names such as "Strg+V") in the language of the pack the program uses. Every program calls
// InstallToolkitTranslations once its QApplication exists.
//
// The language follows the language pack, never the machine's locale: the machine setting LCID
// picks it as the data layer picks its pack (0 or missing: the user's default locale), and only
// the languages that have a pack (Danish, German) load a translation; everything else stays
// English. Qt's translations come from QLibraryInfo's translations folder (Debian package
// qt6-translations-l10n); when that file is missing the texts stay English and one entry in the
// application log says so. Not done: translations of Qt modules other than qtbase.
#include <QString>

namespace forms {

// The language code of Qt's translation files for a pack ("da" for 1030, "de" for 1031), empty
// for English and every language without a pack.
QString ToolkitLanguage(int32_t lcid);

// The pack's LCID as the programs pick it: the machine setting LCID (a number, or text that is a
// number) when it is not 0, else the user's default locale.
int32_t PackLCID();

// Installs qtbase_<language> from Folder (by default Qt's translations folder) for the pack's
// language, replacing the one an earlier call installed; English removes it. Answers the language
// installed, empty for English or when the file could not be loaded (logged once per call).
QString InstallToolkitTranslations(int32_t lcid, const QString& folder = QString());
inline QString InstallToolkitTranslations() { return InstallToolkitTranslations(PackLCID()); }

} // namespace forms
