// A failure of the run: thrown where it happens, caught only by the handler in run_job.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace barpic {

// What failed; file_not_found and input_past_end choose the two messages, and exit_status maps
// each to the status the run ends with.
enum class Fault {
    overflow,       // a count that does not fit its integer
    type_mismatch,  // text where a number is needed
    file_not_found, // no BAR.TXT: first message
    input_past_end, // BAR.TXT too short: second message
    bad_value,      // a value that is a number but cannot be used
    cannot_create,  // an output file cannot be created or replaced
    io_error,       // any other read or write failure
    unavailable,    // no clipboard, no clipboard tool, no font
    usage,          // options that the job cannot be run with
    internal,       // a fault of barpic itself
};

// Exit statuses, from sysexits.h.
namespace status {
constexpr int ok = 0;
constexpr int usage = 64;
constexpr int data_error = 65;
constexpr int no_input = 66;
constexpr int unavailable = 69;
constexpr int software = 70;
constexpr int cannot_create = 73;
constexpr int io_error = 74;
} // namespace status

int exit_status(Fault fault);

class RunError : public std::runtime_error {
public:
    RunError(Fault fault, const std::string &detail) : std::runtime_error(detail), fault(fault) {}
    Fault fault;
};

// What a failure comes to: the status the run ends with and its diagnostic without "barpic: ".
struct Failure {
    int status;
    Fault fault;
    std::string detail;
};

// The one place where a failure, whatever was thrown, becomes a status and a diagnostic: a
// RunError its fault's status and its message; no memory 70, "out of memory"; anything else
// 70, an internal error. Never throws (an empty detail when even that cannot be kept).
Failure failure_of(std::exception_ptr error) noexcept;

} // namespace barpic
