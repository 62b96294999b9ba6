#pragma once
// The VB numeric narrowings the controls depend on: 16-bit and 32-bit integers formed from wider
// values with halves rounded to even, and the overflow error (6) when a value does not fit.
#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <QString>
#include <cmath>
#include <cstdint>

namespace VarnettaLib {

// A property value the drawing surface does not take (an unknown colour, DrawMode 0, a scale
// width of 0): the platform's error 380.
constexpr int32_t kInvalidPropertyValue = 380;
[[noreturn]] inline void raiseInvalidPropertyValue()
{
    throw com::ComError(kInvalidPropertyValue, QStringLiteral("VarnettaLib"), QStringLiteral("Invalid property value"));
}

// CInt: rounds half to even; outside -32768 to 32767 (or not a number) raises 6.
inline int16_t toInteger(double v)
{
    const double r = com::roundHalfEven(v);
    if (!(r >= -32768.0 && r <= 32767.0))
        com::raiseVb(com::vbeOverflow, QStringLiteral("VarnettaLib"));
    return static_cast<int16_t>(r);
}

// CLng: rounds half to even; outside the 32-bit range raises 6.
inline int32_t toLong(double v)
{
    const double r = com::roundHalfEven(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        com::raiseVb(com::vbeOverflow, QStringLiteral("VarnettaLib"));
    return static_cast<int32_t>(r);
}

// A 32-bit value narrowed to 16 bits; outside the 16-bit range raises 6.
inline int16_t narrowToInteger(int64_t v)
{
    if (v < -32768 || v > 32767)
        com::raiseVb(com::vbeOverflow, QStringLiteral("VarnettaLib"));
    return static_cast<int16_t>(v);
}

} // namespace VarnettaLib
