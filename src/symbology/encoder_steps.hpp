// The steps that every encoder shares around its own characters.
#pragma once

#include "job/bar_job.hpp"

#include <string_view>

namespace barpic {

class Canvas;
class JobOutputs;

// The 10-column quiet zone before the symbol, counted into q_width.
void leading_quiet_zone(BarJob &job, Canvas &canvas);
// The human-readable line when text_sw is 0, then the echo file staged when file_sw is 0, both
// of the completed data.
void print_and_echo(BarJob &job, Canvas &canvas, JobOutputs &outputs, std::string_view completed);

} // namespace barpic
