// Decodes a picture with zbar (zbarimg from zbar-tools), an independent reader of the symbols.
#pragma once

#include "bmp_reader.hpp"
#include "process.hpp"

#include <fstream>
#include <string>

namespace barpic::test {

// Writes the bitmap as a binary PGM, each pixel `scale` × `scale`: zbar misses some symbols whose
// narrowest element is a single pixel.
inline void write_scaled_pgm(const Bitmap &bitmap, const std::filesystem::path &path,
                             int scale = 3) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << bitmap.width * scale << ' ' << bitmap.height * scale << "\n255\n";
    std::string line;
    for (int y = 0; y < bitmap.height; ++y) {
        line.clear();
        for (int x = 0; x < bitmap.width; ++x)
            line.append(size_t(scale), bitmap.black[size_t(y)][size_t(x)] ? '\0' : '\xFF');
        for (int k = 0; k < scale; ++k)
            out << line;
    }
}

struct Decoded {
    int status = -1;  // 0 when a symbol was found, 4 when none
    std::string data; // one line per symbol found, each ending in "\n"
    std::string err;  // zbar's own noise (dbus and the like) lands here
};

// Scales the picture by `scale` into `dir` and reads it with zbarimg, data only.
inline Decoded zbar_decode(const Bitmap &bitmap, const std::filesystem::path &dir, int scale = 3) {
    const auto pgm = dir / "zbar-input.pgm";
    write_scaled_pgm(bitmap, pgm, scale);
    auto o = run_in(dir, {"zbarimg", "--quiet", "--raw", pgm.string()});
    return {o.status, o.out, o.err};
}

} // namespace barpic::test
