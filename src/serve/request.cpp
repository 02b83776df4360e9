#include "serve/request.hpp"

#include "serve/access_log.hpp"

#include "cli/command_line.hpp"
#include "lib/job_limits.hpp"

#include <cstdint>
#include <cstdio>

namespace barpic {

namespace {

constexpr std::string_view formats[] = {"bmp", "png", "svg", "zpl"};

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `part` decoded; `at` is where it starts in the target, for the diagnostic's position.
std::string decoded(std::string_view part, size_t at, bool plus_is_space) {
    std::string out;
    out.reserve(part.size());
    for (size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '%') {
            const int high = i + 1 < part.size() ? hex_digit(part[i + 1]) : -1;
            const int low = i + 2 < part.size() ? hex_digit(part[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw HttpError{400, "bad percent-encoding at byte " + std::to_string(at + i + 1) +
                                         " of the request target (a % takes two hex digits)"};
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += plus_is_space && c == '+' ? ' ' : c;
        }
    }
    return out;
}

// Bytes that a diagnostic may show as they are; the others as \xHH.
std::string shown(std::string_view bytes) {
    return "\"" + ascii_escaped(bytes) + "\"";
}

const std::string_view picture_paths =
    "the pictures are /v1/CODE.FORMAT?data=DATA, FORMAT bmp, png, svg or zpl";

// The long option that `name` spells, as getopt_long takes an abbreviation; empty when it
// names none or several (the table's own diagnostic then says which).
std::string long_name_of(std::string_view name) {
    std::string found;
    for (const std::string &spelling : option_names()) {
        if (!spelling.starts_with("--"))
            continue;
        const std::string_view long_name = std::string_view(spelling).substr(2);
        if (long_name == name)
            return spelling.substr(2);
        if (!name.empty() && long_name.starts_with(name)) {
            if (!found.empty())
                return {};
            found = long_name;
        }
    }
    return found;
}

std::vector<QueryOption> query_options(std::string_view query, size_t at,
                                       const RequestLimits &limits) {
    std::vector<QueryOption> out;
    bool data_given = false;
    for (size_t start = 0; start <= query.size();) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        const size_t piece_at = at + start;
        start = end + 1;
        if (piece.empty())
            continue;
        const size_t equals = piece.find('=');
        QueryOption option;
        option.name = decoded(piece.substr(0, equals), piece_at, true);
        if (equals != std::string_view::npos)
            option.value = decoded(piece.substr(equals + 1), piece_at + equals + 1, true);
        if (option.name.empty())
            throw HttpError{400, "an option with no name in the query (" + shown(piece) + ")"};
        if (option.name.find('\0') != std::string::npos)
            throw HttpError{400, "a NUL byte in the option name " + shown(option.name)};
        const std::string long_name = long_name_of(option.name);
        if (long_name == "code" || long_name == "format")
            throw HttpError{400, "the path gives the " + long_name + " (" +
                                     std::string(picture_paths) + "), not the option " +
                                     shown(option.name)};
        if (long_name == "data") {
            data_given = true;
            if (option.value && option.value->size() > limits.max_data)
                throw HttpError{413, "the data is " + std::to_string(option.value->size()) +
                                         " bytes (at most " + std::to_string(limits.max_data) +
                                         ")"};
        } else if (option.value && option.value->find('\0') != std::string::npos) {
            throw HttpError{400, "a NUL byte in the value of " + shown(option.name) +
                                     " (only the data may hold one)"};
        }
        out.push_back(std::move(option));
    }
    if (!data_given)
        throw HttpError{400, "a picture needs its data: " + std::string(picture_paths)};
    return out;
}

} // namespace

Target parse_target(std::string_view target, const RequestLimits &limits) {
    // The absolute form, which a server must take as well: the path of the URL.
    const size_t scheme_end = target.find("://");
    if (!target.starts_with('/') && scheme_end != std::string_view::npos &&
        target.find_first_of("/?") > scheme_end) {
        const size_t path = target.find_first_of("/?", scheme_end + 3);
        target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
        if (target.starts_with('?'))
            throw HttpError{400, "the request target has no path"};
    }
    if (!target.starts_with('/'))
        throw HttpError{400,
                        "the request target " + shown(target.substr(0, 80)) + " is not a path"};
    const size_t question = target.find('?');
    const std::string_view raw_path = target.substr(0, question);
    const std::string path = decoded(raw_path, 0, false);
    Target out;
    if (path == "/healthz") {
        out.route = Route::health;
        return out;
    }
    if (path == "/metrics") {
        out.route = Route::metrics;
        return out;
    }
    if (path == "/v1/types") {
        out.route = Route::types;
        return out;
    }
    const size_t dot = path.rfind('.');
    const std::string_view name = std::string_view(path).substr(0, dot);
    const std::string_view format =
        dot == std::string::npos ? std::string_view() : std::string_view(path).substr(dot + 1);
    const bool known_format =
        std::find(std::begin(formats), std::end(formats), format) != std::end(formats);
    if (!name.starts_with("/v1/") || name.size() == 4 ||
        name.find('/', 4) != std::string_view::npos || !known_format)
        throw HttpError{404, "no such path: " + shown(path) + " (" + std::string(picture_paths) +
                                 "; /v1/types, /healthz and /metrics)"};
    out.route = Route::picture;
    out.picture.code = std::string(name.substr(4));
    out.picture.format = std::string(format);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    out.picture.options = query_options(query, question + 1, limits);
    return out;
}

JobPointer make_job(const PictureRequest &request, const RequestLimits &limits) {
    JobPointer job(barpic_job_new());
    if (!job)
        throw HttpError{503, "out of memory"};
    // The table's diagnostics begin "barpic: "; the error's message does not.
    const auto message = [&] {
        std::string_view text = barpic_job_error(job.get());
        if (text.starts_with("barpic: "))
            text.remove_prefix(8);
        return std::string(text);
    };
    if (request.code.find('\0') != std::string::npos ||
        barpic_job_set(job.get(), "code", request.code.c_str()) != 0)
        throw HttpError{404, request.code.find('\0') != std::string::npos
                                 ? "a NUL byte in the code type"
                                 : message()};
    for (const QueryOption &option : request.options) {
        int status;
        if (option.value && long_name_of(option.name) == "data")
            status = barpic_job_set_data(job.get(), option.value->data(), option.value->size());
        else
            status = barpic_job_set(job.get(), option.name.c_str(),
                                    option.value ? option.value->c_str() : nullptr);
        if (status != 0)
            throw HttpError{400, message()};
    }
    if (barpic_job_set(job.get(), "format", request.format.c_str()) != 0)
        throw HttpError{500, message()};
    set_picture_limit(job.get(), limits.max_pixels);
    return job;
}

int http_status(int job_status, std::string_view diagnostic) {
    switch (job_status) {
    case 0:
        return 200;
    case 64:
        return 400;
    case 65:
        // A picture larger than a limit allows (the server's, a side's, ZPL's field) is too
        // large a request; any other refusal is data that the code type cannot take.
        return diagnostic.find(" (at most ") != std::string_view::npos ? 413 : 422;
    case 69:
        return 503;
    default:
        return 500;
    }
}

std::string entity_tag(const PictureRequest &request) {
    // FNV-1a over the fields, each ended by a byte that no field holds in that place.
    std::uint64_t hash = 0xcbf29ce484222325u;
    const auto add = [&](std::string_view bytes, char end) {
        for (const char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        hash = (hash ^ static_cast<unsigned char>(end)) * 0x100000001b3u;
    };
    add(barpic_version(), 0);
    add(request.code, 0);
    add(request.format, 0);
    for (const QueryOption &option : request.options) {
        add(option.name, option.value ? 1 : 2);
        if (option.value)
            add(*option.value, 0);
    }
    char text[20];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return text;
}

bool none_match(std::string_view header, std::string_view etag) {
    for (size_t start = 0; start < header.size();) {
        size_t end = header.find(',', start);
        if (end == std::string_view::npos)
            end = header.size();
        std::string_view tag = header.substr(start, end - start);
        start = end + 1;
        while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t'))
            tag.remove_prefix(1);
        while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t'))
            tag.remove_suffix(1);
        if (tag == "*")
            return true;
        if (tag.starts_with("W/"))
            tag.remove_prefix(2);
        if (tag == etag)
            return true;
    }
    return false;
}

namespace {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", u);
            out += hex;
        } else {
            out += c; // the titles are UTF-8, which JSON takes as it is
        }
    }
    return out + "\"";
}

} // namespace

std::string types_json() {
    std::string out = "{\"types\":[";
    for (size_t i = 0; i < barpic_code_type_count(); ++i) {
        int number = 0;
        const char *title = "";
        const char *name = barpic_code_type(i, &number, &title);
        out += std::string(i ? "," : "") + "{\"name\":" + json_string(name) +
               ",\"number\":" + std::to_string(number) + ",\"title\":" + json_string(title) +
               ",\"data\":" + json_string(barpic_code_type_data(i)) + "}";
    }
    return out + "]}\n";
}

std::string_view content_type(std::string_view format) {
    if (format == "bmp")
        return "image/bmp";
    if (format == "png")
        return "image/png";
    if (format == "svg")
        return "image/svg+xml";
    return "text/plain; charset=us-ascii";
}

} // namespace barpic
