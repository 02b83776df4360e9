// Data Matrix grids as pictures for the decoders: a module of `scale` pixels, a quiet zone of
// `quiet` modules.
#pragma once

#include "base/module_grid.hpp"
#include "bmp_reader.hpp"
#include "base/picture.hpp"

namespace barpic::test {

inline Picture dm_picture(const ModuleGrid &grid, int scale, int quiet) {
    Picture p((grid.columns() + 2 * quiet) * scale, (grid.rows() + 2 * quiet) * scale);
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < grid.columns(); ++c)
            if (grid.dark(r, c))
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x)
                        p.set((c + quiet) * scale + x, (r + quiet) * scale + y, true);
    return p;
}

inline Bitmap bitmap_of(const Picture &p) {
    Bitmap b;
    b.width = p.width();
    b.height = p.height();
    b.black.assign(size_t(p.height()), std::vector<bool>(size_t(p.width())));
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            b.black[size_t(y)][size_t(x)] = p.black(x, y);
    return b;
}

} // namespace barpic::test
