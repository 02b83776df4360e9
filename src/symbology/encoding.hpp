// What an encoder returns: the modules it decided and what it found in the data. An encoder
// reads its job and changes nothing: the same fields give the same encoding every time.
#pragma once

#include "base/modules.hpp"
#include "base/run_error.hpp"
#include "symbology/findings.hpp"

#include <optional>

namespace barpic {

struct Encoding {
    Modules modules;
    Findings findings;
    // A failure found after the findings (data too long for its counter, say): the job reports
    // the findings first, then fails with it.
    std::optional<RunError> failure = {};
};

} // namespace barpic
