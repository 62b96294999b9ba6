#pragma once
// The forms of the dates and times every window shows, one rule for all: the locale's short date
// (the default QLocale, which follows the machine's locale as the main window's dates do), with
// the locale's short time where a time belongs. Windows never spell a pattern of their own.
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

namespace forms {

inline QString ShortDateFormat() { return QLocale().dateFormat(QLocale::ShortFormat); }

// The locale's short time to the minute: activities are kept to the minute, and a locale whose
// short time carries seconds (the C locale's does) would not fit the date boxes.
inline QString ShortTimeFormat()
{
    QString f = QLocale().timeFormat(QLocale::ShortFormat);
    f.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return f;
}

inline QString ShortDateTimeFormat()
{
    return ShortDateFormat() + QLatin1Char(' ') + ShortTimeFormat();
}

// The general date: the short date, and the short time unless it is midnight.
inline QString GeneralDateText(const QDateTime& when)
{
    return when.time() == QTime(0, 0) ? QLocale().toString(when.date(), ShortDateFormat())
                                      : QLocale().toString(when, ShortDateTimeFormat());
}

} // namespace forms
