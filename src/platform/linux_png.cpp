// PNG on Linux: libpng, the encoder the clipboard uses too.
#include "image/png.hpp"
#include "platform/services.hpp"

namespace barpic {

namespace {

class LibpngEncoder : public PngEncoder {
public:
    std::string encode(const Picture &picture, int dpi) override { return png_bytes(picture, dpi); }
};

} // namespace

std::unique_ptr<PngEncoder> make_system_png_encoder() {
    return std::make_unique<LibpngEncoder>();
}

} // namespace barpic
