// The hand-out of a drawn picture: the bytes of the picture file in the chosen format, and the
// one place they go (the clipboard, standard output or OUT_NAME with the format's extension).
#pragma once

#include "base/symbol.hpp"
#include "image/bmp.hpp"
#include "base/bar_job.hpp"
#include "job/outputs.hpp"
#include "job/run.hpp"
#include "platform/services.hpp"
#include "base/picture.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace barpic {

// Refuses options that no picture could be handed out with, before anything is read or written:
// BMP or PNG for a terminal on standard output.
void check_output(const Options &options, StandardStreams &streams);
// Refuses options that this job cannot be handed out with, before anything is written.
void check_hand_out(const BarJob &job, const Options &options);

// ".bmp", ".png", ".svg" or ".zpl".
std::string_view picture_extension(PictureFormat format);
// The extension of the job's picture file: as -o wrote it, else the format's.
std::string picture_name_extension(const BarJob &job, PictureFormat format);

// Writes the bytes of the picture file of the symbol to `out`: a BMP as it goes, the others
// whole. Bitmaps are drawn from the symbol at the options' scale, SVG is written from it.
void write_picture(const Symbol &symbol, const Options &options, Services &services,
                   const ByteSink &out);

// The picture on the clipboard when out_sw is 1 (always the bitmap with its text line, whatever
// the format), else its bytes on standard output (--stdout) or staged as OUT_NAME with the
// format's extension; then the job's staged files are committed.
void hand_out(const Symbol &symbol, const BarJob &job, const Options &options, Services &services,
              JobOutputs &outputs);

} // namespace barpic
