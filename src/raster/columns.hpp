// The column writer and the elements built on it: every bar and space is whole columns.
#pragma once

#include "job/bar_job.hpp"

namespace barpic {

class Canvas;

// Colour codes: 255 draws black, every other value white.
constexpr int dark = 255;
constexpr int light = 0;

// One column at cur_x, from row 0 to bar_height + bar_ext; advances cur_x, counts q_width while
// q_count is 1, and raises max_x and max_y to the pen.
void prt_out_l(BarJob &job, Canvas &canvas, double data);
// One thin element: h_width columns.
void bar_h_prn(BarJob &job, Canvas &canvas, double i_data);
// One thick element: f_width columns.
void bar_f_prn(BarJob &job, Canvas &canvas, double i_data);
// One quiet zone: 10 white columns.
void bar_q_prn(BarJob &job, Canvas &canvas);

// Rows below max_y that the crop adds for the human-readable line: JAN's guard bars already
// reach 6 rows into that band.
int text_band(const BarJob &job);

} // namespace barpic
