// A comma-separated table that cannot be read (a damaged header or record) or written.
#pragma once

#include <stdexcept>

namespace kelvora::screening {

struct TableError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace kelvora::screening
