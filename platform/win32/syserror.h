#pragma once
// System error texts: the C library's message for an errno value, in place of the message table
// the original platform offered.
#include <QString>
#include <cstdint>

namespace win32 {

// The message for Code (0: the current errno); empty when the system has none.
QString systemErrorText(int code = 0);
// The number under which a system error is raised: 0x80070000 + the code.
constexpr int32_t systemErrorNumber(int code)
{
    return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(code) & 0xFFFFu));
}
// Raises com::ComError (systemErrorNumber, source "Win32", the system's text); Code 0 means the
// current errno.
[[noreturn]] void raiseSystemError(int code = 0);

} // namespace win32
