#include "symbology/findings.hpp"

#include "base/run_error.hpp"

namespace barpic {

void Findings::add(std::string problem, std::string drawn) {
    if (problems_.size() == kept) {
        ++more_;
        return;
    }
    problems_.push_back(std::move(problem));
    drawn_.push_back(std::move(drawn));
}

namespace {

// A job given by options names each field after its option ("--no-check").
bool given_by_options(const Value &field) {
    return field.origin.substr(0, 2) == "--";
}

} // namespace

std::string check_digit_hint(const BarJob &job) {
    if (!given_by_options(job.chk_sw))
        return " with chk_sw 0 to add the check digit";
    return job.chk_sw == 0 ? " to have the check digit added"
                           : " without --no-check to have the check digit added";
}

std::string_view bar_height_name(const BarJob &job) {
    return given_by_options(job.bar_height) ? "--height" : "bar_height";
}

void note(BarJob &job, const Findings &findings) {
    if (!job.strict) {
        for (size_t i = 0; i < findings.problems_.size(); ++i)
            job.warnings.push_back(findings.problems_[i] + "; " + findings.drawn_[i]);
        if (findings.more_ > 0)
            job.warnings.push_back(std::to_string(findings.more_) + " more like these");
        return;
    }
    // The job's refusals keep the cap of one list of findings.
    for (const auto &problem : findings.problems_) {
        if (job.refusals.size() < Findings::kept)
            job.refusals.push_back(problem);
        else
            ++job.more_refusals;
    }
    job.more_refusals += findings.more_;
}

void report(BarJob &job, const Findings &findings) {
    note(job, findings);
    if (job.refusals.empty())
        return;
    std::string lines;
    for (const auto &problem : job.refusals)
        lines += (lines.empty() ? "" : "\nbarpic: ") + problem;
    if (job.more_refusals > 0)
        lines += "\nbarpic: " + std::to_string(job.more_refusals) + " more like these";
    throw RunError(Fault::bad_value, lines);
}

} // namespace barpic
