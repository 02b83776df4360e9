// The pictures of the UPC encoders' symbols, as a run draws them, for the tests that read them
// back.
#pragma once

#include "bmp_reader.hpp"
#include "fake_run.hpp"
#include "job/param_file.hpp"
#include "raster/render.hpp"
#include "symbology/elements.hpp"
#include "symbology/symbologies.hpp"

#include <gtest/gtest.h>

#include <string>

namespace barpic::test {

using Encoder = Encoding (*)(const BarJob &);

// An encoder's encoding of `data` and its picture as a run would draw it at `scale`.
struct UpcDrawn {
    Encoding encoding;
    Picture picture;
};

inline UpcDrawn upc_drawn(Encoder encode, const std::string &data, int chk_sw, int scale) {
    BarJob job;
    fill_tables(job);
    data_read(job, bar_txt(JobSpec{2, data, chk_sw, 1, 1}));
    Encoding e = encode(job);
    FakeText text;
    // Laid out as its row of the table lays it out (the book code's two symbols stacked).
    const Symbology *symbology = nullptr;
    for (const Symbology &s : symbologies())
        if (s.encode == encode)
            symbology = &s;
    EXPECT_NE(symbology, nullptr);
    Picture p = render(symbology ? lay_out(*symbology, e.modules, job, text)
                                 : linear_layout(e.modules, job, text),
                       scale, text);
    return {std::move(e), std::move(p)};
}

// The picture as a bitmap, for the readers outside barpic; the data must have no findings.
inline Bitmap picture_of(Encoder encode, const std::string &data, int chk_sw, int scale,
                         std::string *completed = nullptr) {
    const UpcDrawn d = upc_drawn(encode, data, chk_sw, scale);
    EXPECT_TRUE(d.encoding.findings.empty()) << data;
    if (completed)
        *completed = d.encoding.modules.completed;
    Bitmap b;
    b.width = d.picture.width();
    b.height = d.picture.height();
    for (int y = 0; y < b.height; ++y) {
        b.black.emplace_back();
        for (int x = 0; x < b.width; ++x)
            b.black.back().push_back(d.picture.black(x, y));
    }
    return b;
}

} // namespace barpic::test
