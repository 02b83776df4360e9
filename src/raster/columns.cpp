#include "raster/columns.hpp"

#include "raster/canvas.hpp"
#include "raster/jan_layout.hpp"

#include <algorithm>

namespace barpic {

namespace {

// The rows below the bars that the crop keeps for the text line.
constexpr int text_band_rows = 16;
static_assert(jan_text_band_rows + jan_guard_extension_rows == text_band_rows,
              "JAN's text band ends where the others' does");

} // namespace

int text_band(const BarJob &job) {
    return job.code_type == 2 ? jan_text_band_rows : text_band_rows;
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

void columns(BarJob &job, Canvas &canvas, int width, double colour) {
    for (int i = 0; i < width; ++i)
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
