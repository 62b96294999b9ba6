#pragma once
// The database of the activity benchmarks, one keyed SQLCipher copy of the empty-database
// template seeded with
//   group 4 "Bench": 20 names, 3 types; in March 2026 2,000 stored activities (25 of them
//     replacements of a series occurrence) and 200 series (daily, weekly and monthly; 25 with a
//     replaced occurrence and 25 with a removed one);
//   filler up to 200,000 activities: the group's names in the five years before the month and
//     the five after it (planned ahead), half on each side, so that a listing that read every
//     later activity would show; and 100 names of group 5 "Others" over all those years.
// Texts are "Series <key>", "Series <key> moved" and "Activity <key>".
#include "platform/ado/ado.h"
#include "platform/com/oledate.h"

#include <QString>
#include <cstdint>

namespace pelmorabench::eventsseed {

inline constexpr int32_t kGroup = 4;
inline constexpr int32_t kOtherGroup = 5;
inline constexpr int32_t kGroupNames = 20;
inline constexpr int32_t kOtherNames = 100;
inline constexpr int32_t kTypes = 3;
inline constexpr int32_t kSeries = 200;
inline constexpr int32_t kMonthSingles = 2000;
inline constexpr int32_t kTotalEvents = 200000;
// Of the filler, the share that belongs to the group's names (outside the month).
inline constexpr int32_t kGroupFiller = 80000;
inline constexpr double kHour = 1.0 / 24.0;

inline const double kMonthStart = com::oleDayNumber(2026, 3, 1);
inline const double kMonthStop = com::oleDayNumber(2026, 4, 1);
// The filler's span: five years before the month and five after it.
inline const double kSpanStart = com::oleDayNumber(2021, 3, 1);
inline const double kSpanStop = com::oleDayNumber(2031, 4, 1);

// Seeds the database on an open connection (a file made from the template or a new server
// database); ANALYZE afterwards when asked. `total` activities in all: the month's stay as they
// are, the filler takes the rest, the group's share of it as at 200,000.
// groupFiller (when not negative) sets the group's share of the filler instead.
void Seed(const ado::ConnectionPtr& cn, bool analyze, int32_t total = kTotalEvents, int32_t groupFiller = -1);
// Seeds the keyed file (already made from the template).
void Seed(const QString& path, bool analyze, int32_t total = kTotalEvents, int32_t groupFiller = -1);

} // namespace pelmorabench::eventsseed
