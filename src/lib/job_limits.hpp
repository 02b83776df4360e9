// What a program that links the library's sources (the server) may set on a job beyond the
// command line's options.
#pragma once

struct barpic_job;

namespace barpic {

// The largest picture, width × height in pixels, that the job may draw: a larger one is refused
// (65, "the picture would be W x H pixels (at most N in all)") before anything is allocated.
// 0 leaves only the command line's limit on each side.
void set_picture_limit(barpic_job *job, long long pixels);

} // namespace barpic
