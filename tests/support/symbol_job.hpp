// One barcode job for the symbology tests: run whole through run_job on in-memory services, or
// straight into an encoder so that every drawn column and the job's counters can be read. Also
// turns wide/narrow element strings into the columns they should draw.
#pragma once

#include "bmp_reader.hpp"
#include "fakes.hpp"
#include "job/outputs.hpp"
#include "job/param_file.hpp"
#include "job/run.hpp"
#include "raster/canvas.hpp"
#include "symbology/code39.hpp"
#include "symbology/digits.hpp"
#include "symbology/itf.hpp"
#include "symbology/jan.hpp"
#include "symbology/nw7.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace barpic::test {

struct JobSpec {
    int code_type = 0;
    std::string data; // written quoted, so digits stay text with their leading zeros
    int chk_sw = 1;   // 0 adds the check character
    int text_sw = 1;  // 0 prints the human-readable line
    int file_sw = 1;  // 0 writes the echo file
    int bar_height = 40;
};

inline std::string bar_txt(const JobSpec &j) {
    return std::to_string(j.code_type) + "," + std::to_string(j.bar_height) + "," +
           std::to_string(j.text_sw) + "," + std::to_string(j.chk_sw) + "," +
           std::to_string(j.file_sw) + ",0,label,\"" + j.data + "\"\r\n";
}

// A whole run on FakeServices; the picture and echo file are those written as label.*.
struct FakeRun {
    FakeServices fake;
    int status = -1;

    explicit FakeRun(const JobSpec &j, bool strict = false) {
        fake.files.files["BAR.TXT"] = bar_txt(j);
        status = run_job(fake.services, Options{.strict = strict});
    }
    std::string err() const { return fake.diagnostics.str(); }
    std::optional<Bitmap> picture() const {
        auto it = fake.files.files.find("label.bmp");
        return it == fake.files.files.end() ? std::nullopt : parse_bmp(it->second);
    }
    std::optional<std::string> echo() const {
        auto it = fake.files.files.find("label.txt");
        return it == fake.files.files.end() ? std::nullopt : std::optional(it->second);
    }
    std::vector<std::string> outputs() const { return fake.outputs(); }
};

// A row of a symbol table: the data, what the run completes it to, and the characters whose
// patterns the symbol shows (for ITF the digits, for JAN the digits the modules show).
struct SymbolCase {
    const char *name;
    std::string data;
    int chk_sw;
    std::string completed; // what the echo file and the text line get
    std::string drawn;
};

inline void PrintTo(const SymbolCase &c, std::ostream *os) {
    *os << c.name;
}

// The encoder of j.code_type called on its own, with the canvas kept whole: every column it drew
// (the crop of a run drops the last one) and the rows down to bar_height + 6.
struct Encoded {
    BarJob job;
    Picture picture;

    explicit Encoded(const JobSpec &j) {
        fill_tables(job);
        data_read(job, bar_txt(j));
        FakeText text;
        MemoryFiles files;
        JobOutputs outputs(files);
        Canvas canvas(text);
        switch (j.code_type) {
        case 0:
            bar_prn39(job, canvas, outputs);
            break;
        case 1:
            bar_prn7(job, canvas, outputs);
            break;
        case 2:
            bar_prnj(job, canvas, outputs);
            break;
        default:
            bar_prni(job, canvas, outputs);
            break;
        }
        picture = canvas.take_picture(job.cur_x, j.bar_height + 7);
    }
    // Row y as '1' (black) and '0' (white), columns [from, to); a negative from and a to of 0 or
    // less count from the right end.
    std::string row(int y, int from = 0, int to = 0) const {
        const int end = to <= 0 ? picture.width() + to : to;
        if (from < 0)
            from += picture.width();
        std::string s;
        for (int x = from; x < end; ++x)
            s += picture.black(x, y) ? '1' : '0';
        return s;
    }
    std::string column(int x) const {
        std::string s;
        for (int y = 0; y < picture.height(); ++y)
            s += picture.black(x, y) ? '1' : '0';
        return s;
    }
};

// Columns of elements that alternate dark and light, the first one `first_dark`: 'n' is a narrow
// element (1 column), 'w' a wide one (3 columns).
inline std::string wide_narrow(std::string_view elements, bool first_dark = true) {
    std::string s;
    bool dark = first_dark;
    for (char e : elements) {
        s.append(e == 'w' ? 3 : 1, dark ? '1' : '0');
        dark = !dark;
    }
    return s;
}

// Cuts `actual` into pieces as long as those of `expected`, any rest as one more piece, so that a
// failing comparison shows the character or guard that differs.
inline std::vector<std::string> cut_like(const std::string &actual,
                                         const std::vector<std::string> &expected) {
    std::vector<std::string> out;
    size_t at = 0;
    for (const auto &piece : expected) {
        if (at >= actual.size())
            break;
        out.push_back(actual.substr(at, piece.size()));
        at += piece.size();
    }
    if (at < actual.size())
        out.push_back(actual.substr(at));
    return out;
}

// Row 0 of an encoded symbol: `zone` light columns at each end, counted into q_width on the left,
// and the expected pieces between them.
inline void expect_between_zones(const Encoded &e, int zone,
                                 const std::vector<std::string> &expected) {
    EXPECT_EQ(e.job.q_width, zone);
    EXPECT_EQ(cut_like(e.row(0, zone, -zone), expected), expected);
    EXPECT_EQ(e.row(0, 0, zone), std::string(size_t(zone), '0'));
    EXPECT_EQ(e.row(0, -zone), std::string(size_t(zone), '0'));
}

// The whole run of the job hands the completed data to the echo file.
inline void expect_echo(const JobSpec &j, const std::string &completed) {
    FakeRun run(j);
    ASSERT_EQ(run.status, 0) << run.err();
    EXPECT_EQ(run.echo(), completed + "\r\n");
}

} // namespace barpic::test
