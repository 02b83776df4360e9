#include "symbology/encoder_steps.hpp"

#include "job/param_file.hpp"
#include "raster/columns.hpp"
#include "raster/text_line.hpp"

namespace barpic {

void leading_quiet_zone(BarJob &job, Canvas &canvas) {
    job.q_count = 1;
    bar_q_prn(job, canvas);
    job.q_count = 0;
}

void print_and_echo(BarJob &job, Canvas &canvas, JobOutputs &outputs, std::string_view completed) {
    if (job.text_sw == 0)
        prt_out(job, canvas, completed);
    if (job.file_sw == 0)
        data_write(job, outputs, completed);
}

} // namespace barpic
