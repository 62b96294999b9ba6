#pragma once
// Test support shared by the suites: the error number a call raises, 0 when it raises none.
#include "platform/com/comerror.h"

#include <cstdint>
#include <functional>

namespace comtest {

inline int32_t errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const com::ComError& e) {
        return e.number();
    }
    return 0;
}

} // namespace comtest
