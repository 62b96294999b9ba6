#pragma once
#include "platform/com/oledate.h"

// Builds an OLE date from its civil parts, for readable tables.
inline double D(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return com::oleFromCivil({y, m, d, h, n, s});
}
