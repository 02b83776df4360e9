// What must hold for any request target, whatever its bytes: the fuzz target and the unit tests
// that replay its seeds call it. Returns what broke, or nothing.
#pragma once

#include "serve/request.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace barpic::test {

inline std::optional<std::string> check_request_target(std::string_view target) {
    const RequestLimits limits{64, 100000};
    Target parsed;
    try {
        parsed = parse_target(target, limits);
    } catch (const HttpError &e) {
        if (e.status != 400 && e.status != 404 && e.status != 413)
            return "parse_target refused with status " + std::to_string(e.status);
        if (e.message.empty() || e.message.find('\n') != std::string::npos)
            return "parse_target's diagnostic is not one line: " + e.message;
        return std::nullopt;
    }
    if (parsed.route != Route::picture)
        return std::nullopt;
    const PictureRequest &request = parsed.picture;
    if (request.code.empty() || content_type(request.format).empty())
        return "a picture route without a code or a format";
    size_t data = 0;
    for (const QueryOption &option : request.options) {
        if (option.name.empty())
            return "an option with no name";
        if (option.value && option.value->size() > target.size())
            return "a decoded value longer than the target";
        data += option.name == "data";
    }
    if (data == 0 && request.options.empty())
        return "a picture request without its data";
    const std::string tag = entity_tag(request);
    if (tag.size() != 18 || tag.front() != '"' || tag.back() != '"' || !none_match(tag, tag))
        return "a malformed entity tag: " + tag;
    try {
        const JobPointer job = make_job(request, limits);
        if (!job)
            return "make_job returned no job";
    } catch (const HttpError &e) {
        if (e.status != 400 && e.status != 404)
            return "make_job refused with status " + std::to_string(e.status) + ": " + e.message;
        if (e.message.empty())
            return "make_job refused without a diagnostic";
    }
    return std::nullopt;
}

} // namespace barpic::test
