// A failure of the run: thrown where it happens, caught only by the handler in run_job.
#pragma once

#include <stdexcept>
#include <string>

namespace barpic {

// Each fault keeps a fixed run-time error number: 53 and 62 choose the two messages, and the others
// keep a fault apart from every other.
enum class Fault : int {
    overflow = 6,        // a count that does not fit its integer
    type_mismatch = 13,  // text where a number is needed
    file_not_found = 53, // no BAR.TXT: first message
    input_past_end = 62, // BAR.TXT too short: second message
    bad_value = 380,     // a value that is a number but cannot be used
    cannot_create = 75,  // an output file cannot be created or replaced
    io_error = 57,       // any other read or write failure
    unavailable = 521,   // no clipboard, no clipboard tool, no font
    usage = 5,           // options that the job cannot be run with
    internal = 51,       // a fault of barpic itself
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

} // namespace barpic
