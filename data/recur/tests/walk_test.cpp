// Before as a scan start: a brute-force check over many random rules, and the shared walk over
// the occurrences of a period with its step bound.
#include "common/datemath.h"
#include "data/recur/clsRecurEaster.h"
#include "data/recur/recur.h"
#include "data/recur/recurmath.h"
#include "data/recur/tests/recurtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace PelmoraData;
using namespace PelmoraInterfaces;
using recurtest::at;
using recurtest::text;

namespace {

} // namespace
