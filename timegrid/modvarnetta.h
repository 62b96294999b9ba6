#pragma once
// modVarnetta: the library's free functions: float minimum and maximum, and the generated keys
// that blocks and labels get when their host gives none.
#include <QString>

#include <functional>

namespace VarnettaLib::modVarnetta {

// The smaller and the larger of two 32-bit floats; on a tie each returns the second argument.
float Min(float a, float b);
float Max(float a, float b);

// "{EBCB0FAE-493B-11D5-B098-00485485426E}." followed by the next value of one process-wide
// 32-bit counter (1 for the first key); raises 6 when the counter would pass 2147483647.
QString NewKey();

// The longest start of Text whose width (as Width measures it) is at most Room: what dropping
// the last character until it fits gives, found in a few measurements rather than one per
// character (a month-scale grid has thousands of captions a few pixels wide). Widths of starts
// are taken to grow with their length.
QString FittingText(const QString& Text, float Room, const std::function<float(const QString&)>& Width);

} // namespace VarnettaLib::modVarnetta
