// Drawing in memory, no files: a job's fields read, its symbol built, the picture drawn and its
// BMP encoded into one buffer, as a batch does each job. Prints microseconds a job, the median
// of several rounds. Usage: bench_draw [JOBS [ROUNDS [verify]]] (EAN-13 with the text line);
// with "verify" each picture is read back as --verify reads it.
#include "image/bmp.hpp"
#include "job/param_file.hpp"
#include "platform/services.hpp"
#include "raster/render.hpp"
#include "symbology/symbologies.hpp"
#include "verify/verify.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    using namespace barpic;
    const int jobs = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const bool verify = argc > 3 && std::string(argv[3]) == "verify";
    std::vector<std::string> lines;
    for (int i = 0; i < jobs; ++i)
        lines.push_back("2,50,0,0,1,0,out/" + std::to_string(i) + "," +
                        std::to_string(490000000000LL + i));
    auto text = make_system_text();
    size_t bytes = 0;
    std::vector<double> us;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string &line : lines) {
            BarJob job;
            fill_tables(job);
            data_read(job, line, true, "");
            const Symbology &ean = *find_symbology(2);
            const Symbol symbol = lay_out(ean, ean.encode(job).modules, job, *text);
            const Picture picture = render(symbol, 1, *text);
            if (verify && !verify_raster(picture, symbol, 1, ReadAs::ean, symbol.completed).empty())
                return 1;
            bytes += bmp_bytes(picture).size();
        }
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        us.push_back(took.count() / jobs);
    }
    std::sort(us.begin(), us.end());
    std::printf("%.2f\n", us[us.size() / 2]);
    return bytes == 0; // keeps the work from being optimised away
}
