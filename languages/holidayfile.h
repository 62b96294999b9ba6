#pragma once
// A language pack's holidays as data: one line per holiday, "name<TAB>rule[<TAB>first[<TAB>last]]",
// where the rule is "date MM-DD" or "easter +N" / "easter -N" and the years bound the rule when
// the law made or ended the day. Lines starting with '#' and blank lines are comments.
#include "data/resources/resources.h"

#include <QString>
#include <QStringList>

namespace PelmoraLanguages {

// Builds the table from Text in file order with Res's factories. A line that cannot be read is
// skipped and logged; its description is added to Skipped when given.
PelmoraData::HolidayTable ReadHolidays(PelmoraData::Resources& Res, const QString& Text,
                                       QStringList* Skipped = nullptr);

// The same for a file (a resource path); a file that cannot be opened gives an empty table and
// is logged.
PelmoraData::HolidayTable ReadHolidayFile(PelmoraData::Resources& Res, const QString& FileName,
                                          QStringList* Skipped = nullptr);

} // namespace PelmoraLanguages
