#include "raster/columns.hpp"

#include "job/run_error.hpp"
#include "raster/canvas.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace barpic {

int text_band(const BarJob &job) {
    return job.code_type == 2 ? 10 : 16;
}

void prt_out_l(BarJob &job, Canvas &canvas, double data) {
    const bool black = data == 255;
    const float x = static_cast<float>(job.cur_x);
    const double end = job.bar_height.to_number() + job.bar_ext;
    // Past the largest picture the canvas stores nothing but still moves the pen, so that the
    // extents say how large the refused picture would have been.
    canvas.line(x, 0, static_cast<float>(end), black);
    if (job.max_x < canvas.pen_x)
        job.max_x = canvas.pen_x;
    if (job.max_y < canvas.pen_y)
        job.max_y = canvas.pen_y;
    job.cur_x += 1;
    if (job.q_count == 1)
        job.q_width += 1;
}

namespace {

// Element counts are 16-bit integers, as in the desktop program.
int16_t to_int16(int width) {
    if (width < std::numeric_limits<int16_t>::min() || width > std::numeric_limits<int16_t>::max())
        throw RunError(Fault::overflow,
                       "element width " + std::to_string(width) + " does not fit 16 bits");
    return static_cast<int16_t>(width);
}

void columns(BarJob &job, Canvas &canvas, int width, double colour) {
    for (int16_t n = to_int16(width), i = 0; i < n; ++i)
        prt_out_l(job, canvas, colour);
}

} // namespace

void bar_h_prn(BarJob &job, Canvas &canvas, double i_data) {
    columns(job, canvas, job.h_width, i_data);
}

void bar_f_prn(BarJob &job, Canvas &canvas, double i_data) {
    columns(job, canvas, job.f_width, i_data);
}

void bar_q_prn(BarJob &job, Canvas &canvas) {
    for (int i = 0; i < 10; ++i)
        prt_out_l(job, canvas, light);
}

} // namespace barpic
