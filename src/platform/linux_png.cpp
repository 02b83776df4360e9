// PNG on Linux: libpng (1-bit greyscale, pHYs), for the picture file and the clipboard alike.
#include "base/resolution.hpp"
#include "base/run_error.hpp"
#include "platform/services.hpp"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace barpic {

namespace {

void append(png_structp png, png_bytep data, png_size_t size) {
    auto *out = static_cast<std::string *>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char *>(data), size);
}

void flush(png_structp) {}

// No C++ object may live across libpng's longjmp, so the encoding runs in here alone.
bool encode(png_structp png, png_infop info, const Picture &picture, int dpi, png_bytep row,
            std::string *out) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, png_uint_32(picture.width()), png_uint_32(picture.height()), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, pixels_per_metre(dpi), pixels_per_metre(dpi), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // In 1-bit greyscale 0 is black: the picture's bits are inverted.
    for (int y = 0; y < picture.height(); ++y) {
        const uint8_t *bits = picture.row(y);
        for (int i = 0; i < picture.stride(); ++i)
            row[i] = png_byte(~bits[i]);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

// Throws RunError (internal) when libpng fails.
std::string png_bytes(const Picture &picture, int dpi) {
    std::string out;
    std::vector<png_byte> row(size_t(picture.stride()) + 1);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && encode(png, info, picture, dpi, row.data(), &out);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok)
        throw RunError(Fault::internal, "the PNG encoder failed");
    return out;
}

class LibpngEncoder : public PngEncoder {
public:
    std::string encode(const Picture &picture, int dpi) override { return png_bytes(picture, dpi); }
};

} // namespace

std::unique_ptr<PngEncoder> make_system_png_encoder() {
    return std::make_unique<LibpngEncoder>();
}

} // namespace barpic
