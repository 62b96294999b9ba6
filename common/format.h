#pragma once
// VB's Format for the patterns the system uses: date patterns made of tokens, and whole-number
// patterns made of zeros ("0", "00", "000"). Date tokens: d dd ddd dddd, w, ww, m mm mmm mmmm, q,
// y, yy yyyy, h hh, n nn, s ss, AM/PM am/pm A/P a/p. "m" and "mm" mean minutes right after an
// hour token or right before a second token, as in VB; with an AM/PM token hours count 1 to 12.
// Text in double quotes and the character after a backslash are copied as they stand, and so is
// every other character: "/" and ":" stay literal here instead of taking the locale's separators,
// since the system's fixed patterns write texts for files and logs. Names (ddd, mmmm) come from
// the formatter's locale, by default the system's.
//
// The date tokens live in a table that later libraries extend with DateFormatter::addToken (the
// locale's long date "dddddd", for example). A numeric pattern other than zeros raises 5 rather
// than guessing.
#include "common/datemath.h"
#include "platform/com/oledate.h"
#include "platform/com/variant.h"

#include <QLocale>
#include <QString>
#include <functional>
#include <vector>

namespace common {

// Formats a value: a pattern of zeros formats it as a number (VB's CDbl), any other pattern as a
// date (VB's CDate), an empty pattern as CStr does. Empty and Null give "" (VB gives Null back;
// callers here want text).
QString Format(const com::Variant& value, const QString& pattern, int firstDayOfWeek = vbSunday,
               int firstWeekOfYear = vbFirstJan1);
QString FormatDate(double date, const QString& pattern, int firstDayOfWeek = vbSunday,
                   int firstWeekOfYear = vbFirstJan1);
// "0" patterns: at least as many digits as zeros, rounded half away from zero the way VB's Format
// rounds; a minus sign in front of negative values ("-05").
QString FormatNumber(double value, const QString& pattern);

class DateFormatter {
public:
    // What a token sees of the date being formatted.
    struct Context {
        double date;
        com::CivilDateTime civil;
        int firstDayOfWeek;
        int firstWeekOfYear;
        bool twelveHour; // the pattern holds an AM/PM token
        QLocale locale;
    };
    using TokenFunction = std::function<QString(const Context&)>;
    // How a token takes part in the m/mm (month or minute) decision.
    enum class Role { Plain, Hour, Second, MonthOrMinute };

    // The process-wide formatter with the standard tokens.
    static DateFormatter& instance();

    // Adds a token or replaces one of the same text. Tokens match case-insensitively unless
    // CaseSensitive (AM/PM against am/pm); the longest token wins at each place.
    void addToken(const QString& token, TokenFunction function, Role role = Role::Plain,
                  bool caseSensitive = false);
    QString format(double date, const QString& pattern, int firstDayOfWeek = vbSunday,
                   int firstWeekOfYear = vbFirstJan1) const;

    // The locale for names; the system's unless set.
    void setLocale(const QLocale& locale) { m_locale = locale; }
    QLocale locale() const { return m_locale; }

private:
    DateFormatter();
    struct Token {
        QString text;
        TokenFunction function;
        Role role;
        bool caseSensitive;
    };
    std::vector<Token> m_tokens; // longest first
    QLocale m_locale;
};

} // namespace common
