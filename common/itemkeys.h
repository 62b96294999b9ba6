#pragma once
// Text keys of list and control items: "~17" for a name, group or activity type with ID 17, and
// "~1200~3" for occurrence 3 of activity 1200 (instance 0 is a single activity or the series).
// Numbers are decimal, without leading zeros, with their minus sign when negative.
#include <QString>
#include <cstdint>

namespace common {

// "~" & ID.
QString ItemKey(int32_t id);
// "~" & EventID & "~" & Instance.
QString EventKey(int32_t eventId, int32_t instance);
// The number after the key's first character: the longest leading run that reads as a number
// (so an activity key gives its EventID), rounded half to even; 0 when there is none. A number
// beyond 32 bits raises 6.
int32_t KeyID(const QString& key);
// The whole number after the key's second "~" (the first one from the second character on). A key
// without it, or whose rest is not a number, raises 13.
int32_t KeyInstance(const QString& key);

} // namespace common
