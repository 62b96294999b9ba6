#pragma once
// The block-view controls share the program's twips-per-pixel value with its windows; the
// metrics live in the forms layer and keep their names here.
#include "forms/screenmetrics.h"

namespace VarnettaLib {

using forms::ScopedScreenMetrics;
using forms::ScreenMetrics;

} // namespace VarnettaLib
