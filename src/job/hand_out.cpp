#include "job/hand_out.hpp"

#include "base/geometry.hpp"
#include "base/run_error.hpp"
#include "image/bmp.hpp"
#include "image/svg.hpp"
#include "image/zpl.hpp"
#include "job/outputs.hpp"
#include "raster/render.hpp"
#include "symbology/module_size.hpp"
#include "symbology/symbologies.hpp"
#include "verify/bands.hpp"
#include "verify/verify.hpp"

namespace barpic {

void check_output(const Options &options, StandardStreams &streams) {
    // SVG and ZPL are text; a bitmap would only garble the terminal.
    if (options.to_stdout && options.format != PictureFormat::svg &&
        options.format != PictureFormat::zpl && streams.output_is_terminal())
        throw RunError(Fault::usage, "refusing to write a picture to a terminal");
}

void check_hand_out(const BarJob &job, const Options &options) {
    if (options.to_stdout && job.out_sw == 1)
        throw RunError(Fault::usage, "--stdout: " + job.out_sw.origin +
                                         " is 1, which puts the picture on the clipboard");
}

std::string picture_name_extension(const BarJob &job, PictureFormat format) {
    return job.picture_extension.empty() ? std::string(picture_extension(format))
                                         : job.picture_extension;
}

std::string_view picture_extension(PictureFormat format) {
    switch (format) {
    case PictureFormat::png:
        return ".png";
    case PictureFormat::svg:
        return ".svg";
    case PictureFormat::zpl:
        return ".zpl";
    case PictureFormat::bmp:
        break;
    }
    return ".bmp";
}

namespace {

// What a picture file is written from: the symbol itself for SVG, else its raster. Drawn, and
// checked against its format's limits, before any file of it is begun.
struct Drawn {
    const Symbol &symbol;
    Picture raster;
};

// A bar-width reduction that leaves the narrowest bar less than a dot is refused, naming the
// least scale at which it leaves one.
void check_bar_reduction(const Symbol &symbol, const Options &options) {
    if (options.bwr == 0)
        return;
    const int narrowest = narrowest_bar(symbol);
    if (narrowest == 0 || narrowest * options.scale - options.bwr >= 1)
        return;
    const int least = (options.bwr + 1 + narrowest - 1) / narrowest;
    throw RunError(Fault::usage,
                   "--bwr " + std::to_string(options.bwr) + ": the narrowest bar is " +
                       std::to_string(narrowest * options.scale) +
                       (narrowest * options.scale == 1 ? " dot" : " dots") + " at scale " +
                       std::to_string(options.scale) + ", which leaves none; " +
                       (least <= max_scale
                            ? "scale " + std::to_string(least) + " or more leaves one"
                            : "no scale up to " + std::to_string(max_scale) + " leaves one"));
}

// A caller's own bound on the picture (the server's, far below max_picture_side), checked
// before anything is allocated.
void check_picture_pixels(const Symbol &symbol, const Options &options) {
    if (options.max_pixels <= 0)
        return;
    const long long width = std::max(to_pixel(symbol.width), 0) * (long long)options.scale;
    const long long height = std::max(to_pixel(symbol.height), 0) * (long long)options.scale;
    if (width * height > options.max_pixels)
        throw RunError(Fault::bad_value, "the picture would be " + std::to_string(width) + " x " +
                                             std::to_string(height) + " pixels (at most " +
                                             std::to_string(options.max_pixels) + " in all)");
}

Drawn draw(const Symbol &symbol, const Options &options, Services &services) {
    check_bar_reduction(symbol, options);
    check_picture_pixels(symbol, options);
    if (options.format == PictureFormat::svg) {
        check_svg_size(symbol);
        return {symbol, {}};
    }
    Drawn drawn{symbol, render(symbol, options.scale, services.text, options.bwr)};
    if (options.format == PictureFormat::zpl)
        check_zpl_size(drawn.raster);
    return drawn;
}

// --verify: the picture read back as it will be written, or the job fails.
void read_back(const Symbol &symbol, const Picture *raster, const BarJob &job,
               const Options &options, Services &services) {
    if (!options.verify)
        return;
    const ReadAs as = find_symbology(job.code_type.to_number())->read_as;
    std::string failure;
    if (reads_matrix(as)) {
        // A matrix symbol is read from its modules; an SVG from the dots of its bitmap.
        failure = raster ? verify_matrix(*raster, as, symbol.completed)
                         : verify_matrix(render(symbol, options.scale, services.text, options.bwr),
                                         as, symbol.completed);
    } else {
        failure = raster ? verify_raster(*raster, symbol, options.scale, as, symbol.completed)
                         : verify_vector(symbol, options.scale, options.bwr, as, symbol.completed);
    }
    if (!failure.empty())
        throw RunError(Fault::bad_value, failure);
}

void write(const Drawn &drawn, const Options &options, Services &services, const ByteSink &out) {
    std::string bytes;
    switch (options.format) {
    case PictureFormat::bmp:
        // Row by row: the largest picture is 128 MiB, and need not be held twice.
        write_bmp(drawn.raster, out, true, options.dpi);
        return;
    case PictureFormat::png:
        bytes = services.png.encode(drawn.raster, options.dpi);
        break;
    case PictureFormat::svg: {
        std::vector<TextPiece> shown = drawn.symbol.text;
        for (TextPiece &piece : shown)
            piece.bytes = services.text.characters(piece.bytes);
        bytes = svg_bytes(drawn.symbol, options.scale, options.dpi, shown, options.bwr);
        break;
    }
    case PictureFormat::zpl:
        bytes = zpl_bytes(drawn.raster);
        break;
    }
    out(bytes.data(), bytes.size());
}

} // namespace

void write_picture(const Symbol &symbol, const Options &options, Services &services,
                   const ByteSink &out) {
    write(draw(symbol, options, services), options, services, out);
}

void hand_out(const Symbol &symbol, const BarJob &job, const Options &options, Services &services,
              JobOutputs &outputs) {
    if (job.out_sw == 1) {
        // The clipboard cannot be taken back: the picture goes there whole, after every staged
        // file was written out, and the files follow it.
        check_bar_reduction(symbol, options);
        const Picture picture = render(symbol, options.scale, services.text, options.bwr);
        read_back(symbol, &picture, job, options, services);
        outputs.finish();
        services.clipboard.put(services.clipboard.encoding() == Clipboard::Encoding::png
                                   ? services.png.encode(picture, options.dpi)
                                   : bmp_bytes(picture, false, options.dpi));
    } else if (options.to_stdout) {
        // The same for standard output.
        const Drawn drawn = draw(symbol, options, services);
        read_back(symbol, options.format == PictureFormat::svg ? nullptr : &drawn.raster, job,
                  options, services);
        std::string bytes;
        write(drawn, options, services, [&](const void *data, size_t size) {
            bytes.append(static_cast<const char *>(data), size);
        });
        outputs.finish();
        services.streams.write_output(bytes.data(), bytes.size());
    } else {
        const Drawn drawn = draw(symbol, options, services);
        read_back(symbol, options.format == PictureFormat::svg ? nullptr : &drawn.raster, job,
                  options, services);
        StagedFile &file =
            outputs.stage(job.out_name + picture_name_extension(job, options.format));
        write(drawn, options, services,
              [&](const void *data, size_t size) { file.write(data, size); });
    }
    // The echo file first, then the picture: a caller that waits for the picture finds the echo
    // file beside it. Nothing changes on disk before this point.
    outputs.commit();
}

} // namespace barpic
