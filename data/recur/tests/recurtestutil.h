#pragma once
// Dates written as text in the test tables, and back to text for readable failures.
#include "platform/com/comerror.h"
#include "platform/com/oledate.h"
#include "platform/com/tests/errorof.h"

#include <QString>
#include <cstdio>
#include <functional>
#include <string>

namespace recurtest {

// "yyyy-mm-dd" or "yyyy-mm-dd hh:mm" or "yyyy-mm-dd hh:mm:ss".
inline double at(const char* text)
{
    com::CivilDateTime c;
    c.hour = c.minute = c.second = 0;
    std::sscanf(text, "%d-%d-%d %d:%d:%d", &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second);
    return com::oleFromCivil(c);
}

inline std::string text(double ole)
{
    const com::CivilDateTime c = com::civilFromOle(ole);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buf;
}

// The error number a call raises, 0 when it raises none.
using comtest::errorOf;

} // namespace recurtest
