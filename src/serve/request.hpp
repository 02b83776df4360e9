// A request target read as a job: the path names the code type and the format, the query the
// command line's long options by name. Pure, so that the unit tests and a fuzz target call it.
#pragma once

#include "barpic.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barpic {

// A request that cannot be answered with a picture: the HTTP status and the diagnostic without
// "barpic: ".
struct HttpError {
    int status;
    std::string message;
};

struct QueryOption {
    std::string name;                 // as given, decoded: a long option or a prefix of one
    std::optional<std::string> value; // none for a switch given by its name alone
};

struct PictureRequest {
    std::string code;   // the path's name: a name of --code or its number
    std::string format; // bmp, png, svg or zpl
    std::vector<QueryOption> options;
};

enum class Route { picture, types, health, metrics };

struct Target {
    Route route = Route::health;
    PictureRequest picture; // for Route::picture
};

struct RequestLimits {
    size_t max_data = 4096;             // bytes of data, decoded
    long long max_pixels = 2048 * 2048; // width × height of the picture
};

// Reads "/v1/jan.png?data=490123456789&scale=2&no-text": the path and its query, each
// percent-decoded (in the query "+" is a space, as forms send it). Throws HttpError: 400 for
// a broken percent-encoding or an option that the path gives, 404 for a path that names
// nothing, 413 for data over the limit.
Target parse_target(std::string_view target, const RequestLimits &limits);

struct JobFree {
    void operator()(barpic_job *job) const { barpic_job_free(job); }
};
using JobPointer = std::unique_ptr<barpic_job, JobFree>;

// The library's job for the request: the code, each option in order, then the format, through
// barpic_job_set as the command line's table takes them. Throws HttpError: 404 for a code type
// that names none, 400 for an option that the table refuses.
JobPointer make_job(const PictureRequest &request, const RequestLimits &limits);

// The HTTP status for a job's status and diagnostic: 200, 400 a usage error, 422 data
// refused, 413 a picture over a limit, 503 no font, 500 anything else.
int http_status(int job_status, std::string_view diagnostic);

// The strong validator of a picture: the decoded request and barpic's version, which together
// decide every byte.
std::string entity_tag(const PictureRequest &request);

// Whether an If-None-Match header holds `etag` (or is "*"), compared weakly as the header's
// rule says.
bool none_match(std::string_view if_none_match, std::string_view etag);

// GET /v1/types: the library's code types as JSON, each with its name (the path's CODE), its
// number (which the path takes too) and its title:
// {"types":[{"name":"code39","number":0,"title":"Code 39"},...]}
std::string types_json();

// The Content-Type of a format of the path.
std::string_view content_type(std::string_view format);

} // namespace barpic
