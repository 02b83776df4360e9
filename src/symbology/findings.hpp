// Data that a symbology cannot carry: drawn all the same and warned about, or refused under
// --strict before anything is drawn or written.
#pragma once

#include "base/bar_job.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace barpic {

class Findings {
public:
    // `problem` says what is wrong, where, and what the symbology accepts; `drawn` what the
    // picture shows instead.
    void add(std::string problem, std::string drawn);
    // Lines beyond the first few are counted, not kept: hostile data holds millions of them.
    static constexpr size_t kept = 10;
    bool empty() const { return problems_.empty(); }

    friend bool operator==(const Findings &, const Findings &) = default;

private:
    friend void note(BarJob &job, const Findings &findings);
    std::vector<std::string> problems_;
    std::vector<std::string> drawn_;
    size_t more_ = 0;
};

// How a finding tells the way to have a check digit added, in the words of where the job came
// from: " with chk_sw 0 to add the check digit" for a parameter file, the options for --code.
std::string check_digit_hint(const BarJob &job);
// The name of bar_height as the job was given it: "bar_height", or "--height".
std::string_view bar_height_name(const BarJob &job);

// Adds the findings to job.warnings, or under --strict to job.refusals, so that one refusal
// names every problem of the job.
void note(BarJob &job, const Findings &findings);
// Notes the findings; then, under --strict, throws RunError (bad value) naming every refusal
// noted for the job, when there is any. Each encoder reports once, before it draws.
void report(BarJob &job, const Findings &findings);

} // namespace barpic
