// The human-readable line under the bars.
#pragma once

#include "job/bar_job.hpp"

#include <string_view>

namespace barpic {

class Canvas;

// Prints `data` from row bar_height: centred in one piece, or for JAN (code_type 2) in the
// groups that stand under the halves of the symbol. Raises max_x to the pen after the last piece.
void prt_out(BarJob &job, Canvas &canvas, std::string_view data);

} // namespace barpic
