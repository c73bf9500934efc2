#pragma once
// The error number a call raises, 0 when it raises none.
#include "VbError.h"

#include <functional>

namespace testsupport {
inline qint32 errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const VbError &e) {
        return e.number;
    }
    return 0;
}
} // namespace testsupport
