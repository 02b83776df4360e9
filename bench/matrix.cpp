// A matrix symbol's drawing against a linear one's, per pixel: a 177 × 177 module grid (the
// largest QR Code) through the matrix layout and the renderer, against an EAN-13 without its
// text line, each at --scale 1 and 4. Prints the nanoseconds a pixel of each and their ratio,
// the medians of several rounds. Usage: bench_matrix [ROUNDS]
#include "job/param_file.hpp"
#include "platform/services.hpp"
#include "raster/render.hpp"
#include "symbology/symbologies.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace barpic;

// Nanoseconds a pixel of drawing `symbol` at `scale`, the median of `rounds`.
double ns_a_pixel(const Symbol &symbol, int scale, int rounds, TextRenderer &text, size_t &sink) {
    std::vector<double> ns;
    for (int r = 0; r < rounds; ++r) {
        int draws = 0;
        long long pixels = 0;
        const auto start = std::chrono::steady_clock::now();
        std::chrono::duration<double, std::nano> took{};
        do {
            const Picture picture = render(symbol, scale, text);
            sink += picture.row(picture.height() / 2)[0];
            pixels += (long long)picture.width() * picture.height();
            ++draws;
            took = std::chrono::steady_clock::now() - start;
        } while (took.count() < 2e7); // 20 ms a round
        ns.push_back(took.count() / double(pixels));
    }
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    auto text = make_system_text();

    // Half the modules dark at random, as a masked QR Code's data region is.
    Modules grid;
    grid.grid = ModuleGrid(177, 177);
    std::mt19937 random(1);
    for (int r = 0; r < 177; ++r)
        for (int c = 0; c < 177; ++c)
            grid.grid.set(r, c, random() & 1);
    grid.quiet = {4, 4, 4, 4};
    const Symbol matrix = matrix_layout(grid);

    BarJob job;
    fill_tables(job);
    data_read(job, "2,50,1,0,1,0,out,490123456789", true, "");
    const Symbology &ean = *find_symbology(2);
    const Symbol linear = lay_out(ean, ean.encode(job).modules, job, *text);

    size_t sink = 0;
    for (int scale : {1, 4}) {
        const double m = ns_a_pixel(matrix, scale, rounds, *text, sink);
        const double l = ns_a_pixel(linear, scale, rounds, *text, sink);
        std::printf(
            "scale %d: 177 x 177 grid %.3f ns a pixel, EAN-13 %.3f ns a pixel, ratio %.2f\n", scale,
            m, l, m / l);
    }
    return sink == size_t(-1);
}
