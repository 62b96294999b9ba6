#pragma once
// The user's default locale as a Windows locale identifier, which names the language packs and
// the texts: Danish 1030, German 1031, English 1033; every other language counts as English
// (1033), since only these three packs exist.
#include <QLocale>
#include <QString>

namespace win32 {

constexpr int kLcidDanish = 1030;
constexpr int kLcidGerman = 1031;
constexpr int kLcidEnglish = 1033;

// From the environment in POSIX order (LC_ALL, LC_MESSAGES, LANG: the first one set and not
// empty), and from QLocale::system() when none is set. "C" and "POSIX" are English.
int userDefaultLCID();
// The identifier of a locale name such as "da_DK.UTF-8" or "de".
int lcidFromLocaleName(const QString& name);
// The user's measurement system as the Win32 locale value gives it: 0 metric, 1 U.S. From the
// environment in POSIX order (LC_ALL, LC_MEASUREMENT, LANG), else from QLocale::system().
constexpr int kMeasureMetric = 0;
constexpr int kMeasureUS = 1;
int userMeasurementSystem();
// The measurement system of a locale name such as "en_US.UTF-8" ("C" and "POSIX" are metric).
int measurementSystemOfLocaleName(const QString& name);

// The QLocale of an identifier (1030 da_DK, 1031 de_DE, anything else en_US).
QLocale localeFromLCID(int lcid);

} // namespace win32
