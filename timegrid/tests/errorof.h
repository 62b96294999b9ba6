#pragma once
// The error number a call raises, 0 when it raises none.
#include "platform/com/comerror.h"

#include <functional>

namespace VarnettaLib::testing {

inline int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const com::ComError& e) {
        return e.number();
    }
    return 0;
}

} // namespace VarnettaLib::testing
