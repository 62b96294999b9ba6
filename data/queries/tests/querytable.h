#pragma once
#include <vector>

namespace PelmoraTest {

struct QuerySignature {
    const char* name;
    const char* params; // "Name Long, Other Text, When DateTime"
};

const std::vector<QuerySignature>& querySignatures();

} // namespace PelmoraTest
