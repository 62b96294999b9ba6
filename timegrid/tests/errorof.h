#pragma once
// The error number a call raises, 0 when it raises none: the suites' shared one, in the grid
// suites' namespace.
#include "platform/com/tests/errorof.h"

namespace VarnettaLib::testing {

using comtest::errorOf;

} // namespace VarnettaLib::testing
