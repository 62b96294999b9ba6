/*
 * Maps POSIX locale names to the few language identifiers and the two measurement values the
 * program knows. The two user functions pick a name from the environment and pass it to the
 * matching name function, asking QLocale::system() last.
 */
#include "platform/win32/localeinfo.h"

namespace win32 {

int lcidFromLocaleName(const QString& name)
{
    // "da_DK.UTF-8" is cut to "da_DK", then to "da"; "de-AT" gives "de".
    const QString language = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0)
                                 .section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (language == u"da")
        return kLcidDanish;
    if (language == u"de")
        return kLcidGerman;
    return kLcidEnglish;
}

int userDefaultLCID()
{
    // The first value set decides, even for a language without a pack: LC_ALL=fr_FR gives 1033
    // although LANG is da_DK.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(var);
        if (!value.isEmpty())
            return lcidFromLocaleName(value);
    }
    return lcidFromLocaleName(QLocale::system().name());
}

int measurementSystemOfLocaleName(const QString& name)
{
    // The country must stay, as it decides the system: "en_US" gives 1, "en_GB" gives 0.
    const QString bare = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (bare.isEmpty() || bare == u"C" || bare == u"POSIX")
        return kMeasureMetric;
    return QLocale(bare).measurementSystem() == QLocale::ImperialUSSystem ? kMeasureUS : kMeasureMetric;
}

int userMeasurementSystem()
{
    for (const char* var : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
        const QString value = qEnvironmentVariable(var);
        if (!value.isEmpty())
            return measurementSystemOfLocaleName(value);
    }
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? kMeasureUS : kMeasureMetric;
}

QLocale localeFromLCID(int lcid)
{
    switch (lcid) {
    case kLcidDanish: return QLocale(QLocale::Danish, QLocale::Denmark);
    case kLcidGerman: return QLocale(QLocale::German, QLocale::Germany);
    default: return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}

} // namespace win32
