#include "base/run_error.hpp"

#include <new>

namespace barpic {

int exit_status(Fault fault) {
    switch (fault) {
    case Fault::file_not_found:
        return status::no_input;
    case Fault::input_past_end:
    case Fault::type_mismatch:
    case Fault::overflow:
    case Fault::bad_value:
        return status::data_error;
    case Fault::cannot_create:
        return status::cannot_create;
    case Fault::io_error:
        return status::io_error;
    case Fault::unavailable:
        return status::unavailable;
    case Fault::usage:
        return status::usage;
    case Fault::internal:
        break;
    }
    return status::software;
}

Failure failure_of(std::exception_ptr error) noexcept {
    Failure out{status::software, Fault::internal, {}};
    try {
        try {
            std::rethrow_exception(error);
        } catch (const RunError &e) {
            out.status = exit_status(e.fault);
            out.fault = e.fault;
            out.detail = e.what();
        } catch (const std::bad_alloc &) {
            out.detail = "out of memory";
        } catch (const std::exception &e) {
            out.detail = std::string("internal error: ") + e.what();
        } catch (...) {
            out.detail = "internal error: an unknown exception";
        }
    } catch (...) {
        // No memory for the message: the status stands alone.
    }
    return out;
}

} // namespace barpic
