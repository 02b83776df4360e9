#include "raster/text_line.hpp"

#include "job/chars.hpp"
#include "raster/canvas.hpp"

namespace barpic {

namespace {

void piece(Canvas &canvas, float x, std::string_view text) {
    canvas.pen_x = x;
    canvas.print(text);
}

} // namespace

void prt_out(BarJob &job, Canvas &canvas, std::string_view data) {
    canvas.pen_y = job.bar_height.to_number();
    if (job.max_y < canvas.pen_y)
        job.max_y = canvas.pen_y;

    const Chars chars(data);
    const float q = static_cast<float>(job.q_width);
    if (!(job.code_type == 2)) {
        // Characters of about 6 pixels centre on the middle of the drawing after the quiet zone.
        piece(canvas, static_cast<float>((job.max_x - q) / 2.0 - 3.0 * double(chars.count())),
              data);
    } else if (chars.count() == 13) {
        // EAN-13: the leading digit in the margin, then each group of six after its guard.
        piece(canvas, q - 12, chars.sub(0, 1));
        piece(canvas, q + 3, chars.sub(1, 6));
        piece(canvas, q + 1 + 49 * float(job.h_width), chars.sub(7));
    } else {
        piece(canvas, q + 3, chars.sub(0, 4));
        piece(canvas, q + 35 * float(job.h_width), chars.sub(4));
    }
    if (job.max_x < canvas.pen_x)
        job.max_x = canvas.pen_x;
}

} // namespace barpic
