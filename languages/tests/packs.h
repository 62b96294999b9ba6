/*
 * Gives the tests one shared list of the language packs, each with its locale number and the names
 * it is registered under.
 */
#pragma once
// The three packs and the tables the tests compare them with.
#include "data/resources/resources.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QString>
#include <array>

namespace langtest {

struct Pack {
    int32_t lcid;
    const char* progId;
    const char* clsid;
};

inline constexpr std::array<Pack, 3> kPacks = {{
    {1030, "Pelmora1030.Resources", "{4B76B011-027E-406A-8765-FD116CC4D5EA}"},
    {1031, "Pelmora1031.Resources", "{888B3E01-2C01-4EDF-A413-238BB9687FFD}"},
    {1033, "Pelmora1033.Resources", "{E81169A4-6EE0-4151-8F28-472FF43AB402}"},
}};

// Names a parameterized test after its pack, Pack1030 for example, using only characters that
// GoogleTest accepts.
inline std::string packName(const ::testing::TestParamInfo<Pack>& info)
{
    return "Pack" + std::to_string(info.param.lcid);
}

} // namespace langtest
