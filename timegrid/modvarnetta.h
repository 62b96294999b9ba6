#pragma once
// modVarnetta: the library's free functions: float minimum and maximum, and the generated keys
// that blocks and labels get when their host gives none.
#include <QString>

namespace VarnettaLib::modVarnetta {

// The smaller and the larger of two 32-bit floats; on a tie each returns the second argument.
float Min(float a, float b);
float Max(float a, float b);

// "{EBCB0FAE-493B-11D5-B098-00485485426E}." followed by the next value of one process-wide
// 32-bit counter (1 for the first key); raises 6 when the counter would pass 2147483647.
QString NewKey();

} // namespace VarnettaLib::modVarnetta
