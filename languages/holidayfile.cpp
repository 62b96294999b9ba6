/*
 * Turns a tab-separated holiday text into a HolidayTable, one rule for each line. ReadHolidayFile
 * loads the bytes as UTF-8 and hands them to ReadHolidays, which splits the text, leaves out blank
 * and comment lines, and gives the others to readLine. That function checks the columns before it
 * asks the Resources factories for a rule and adds to the table last, so a refused line leaves the
 * table as it was. The reason for a refusal goes to the log and to the caller's list, and reading
 * goes on with the next line.
 */
#include "languages/holidayfile.h"

#include "platform/com/comerror.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcHolidays, "pelmora.languages")

namespace PelmoraLanguages {

namespace {

// Reads a year column: empty means "not given" (Default).
bool readYear(const QString& Field, int32_t Default, int32_t& Year)
{
    const QString f = Field.trimmed();
    if (f.isEmpty()) {
        Year = Default;
        return true;
    }
    // A word such as "soon" leaves ok false, while 1500 parses and is refused by the range. Year
    // is not touched on failure.
    bool ok = false;
    const int v = f.toInt(&ok);
    if (!ok || v < PelmoraData::kHolidayFirstYear || v > 9999)
        return false;
    Year = v;
    return true;
}

// One line into the table; an empty string when it was added, otherwise why not.
QString readLine(PelmoraData::Resources& Res, const QString& Line, PelmoraData::HolidayTable& Table)
{
    // Both patterns are anchored and strict: "date 3-15" and "easter 60" match neither, as a month
    // needs two digits and only 0 may go without a sign.
    static const QRegularExpression dateRule(QStringLiteral("^date (\\d\\d)-(\\d\\d)$"));
    static const QRegularExpression easterRule(QStringLiteral("^easter ([+-]\\d{1,3}|0)$"));

    const QStringList f = Line.split(QLatin1Char('\t'));
    if (f.size() < 2 || f.size() > 4)
        return QStringLiteral("expected a name, a rule and at most two years");
    const QString name = f.at(0).trimmed();
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    // The first line with a name wins; a later one is refused even when its rule differs.
    if (Table.Exists(name))
        return QStringLiteral("the name is already in the table");
    // A missing last year becomes 0, meaning no end, so the order check below passes over it. An
    // empty third column keeps its place: "easter -2", an empty column and 2010 give 1583 to 2010.
    int32_t first = 0, last = 0;
    if (!readYear(f.size() > 2 ? f.at(2) : QString(), PelmoraData::kHolidayFirstYear, first) ||
        !readYear(f.size() > 3 ? f.at(3) : QString(), 0, last))
        return QStringLiteral("a year is not a number from 1583 to 9999");
    if (last != 0 && last < first)
        return QStringLiteral("the last year comes before the first");

    const QString rule = f.at(1).trimmed();
    PelmoraInterfaces::IRecurringPtr made;
    try {
        if (const auto m = dateRule.match(rule); m.hasMatch()) {
            const int month = m.captured(1).toInt();
            const int day = m.captured(2).toInt();
            // February has 29 here so that 02-29 gets its own message below instead of "no such
            // date". The month is tested first, which keeps the index within the array.
            static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1])
                return QStringLiteral("no such date");
            if (month == 2 && day == 29)
                return QStringLiteral("29 February is not a yearly date");
            made = Res.HolidayByDate(month, day, first, last);
        } else if (const auto e = easterRule.match(rule); e.hasMatch()) {
            const int offset = e.captured(1).toInt();
            if (offset < -100 || offset > 100)
                return QStringLiteral("the distance from Easter is more than 100 days");
            made = Res.HolidayByEaster(offset, first, last);
        } else {
            return QStringLiteral("the rule is neither \"date MM-DD\" nor \"easter +N\"");
        }
    } catch (const com::ComError& e) {
        // A factory's refusal becomes the reason for this one line instead of ending the whole
        // read.
        return e.description();
    }
    Table.Add(name, made);
    return {};
}

} // namespace

PelmoraData::HolidayTable ReadHolidays(PelmoraData::Resources& Res, const QString& Text, QStringList* Skipped)
{
    PelmoraData::HolidayTable table;
    const QStringList lines = Text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString why = readLine(Res, line, table);
        if (!why.isEmpty()) {
            // The number counts comment and blank lines too, so it matches an editor's. Line and
            // reason go in with one arg call, so a "%3" inside the line is not taken for a
            // placeholder.
            const QString what = QStringLiteral("line %1 \"%2\": %3").arg(i + 1).arg(line, why);
            qCWarning(lcHolidays).noquote() << "holiday skipped," << what;
            if (Skipped)
                Skipped->append(what);
        }
    }
    return table;
}

PelmoraData::HolidayTable ReadHolidayFile(PelmoraData::Resources& Res, const QString& FileName, QStringList* Skipped)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcHolidays).noquote() << "holiday file" << FileName << "cannot be read:" << file.errorString();
        // Here the list gets the bare file name, not a "line N" text.
        if (Skipped)
            Skipped->append(FileName);
        return {};
    }
    return ReadHolidays(Res, QString::fromUtf8(file.readAll()), Skipped);
}

} // namespace PelmoraLanguages
