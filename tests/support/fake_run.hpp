// A whole run of run_job on FakeServices: a BAR.TXT in, the status, stderr and the files written
// out. The parameter file is given as its bytes, or as a JobSpec for one barcode job.
#pragma once

#include "bmp_reader.hpp"
#include "fakes.hpp"
#include "job/run.hpp"

#include <optional>
#include <string>
#include <vector>

namespace barpic::test {

// One barcode job, written as a BAR.TXT that names its outputs "label".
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

struct FakeRun {
    FakeServices fake;
    int status = -1;

    explicit FakeRun(const std::string &bar_txt, Options options = {}) {
        fake.files.files["BAR.TXT"] = bar_txt;
        status = run_job(fake.services, options);
    }
    explicit FakeRun(const JobSpec &j, Options options = {}) : FakeRun(bar_txt(j), options) {}

    std::string err() const { return fake.diagnostics.str(); }
    // Names of the files written, BAR.TXT aside.
    std::vector<std::string> outputs() const { return fake.outputs(); }
    std::optional<std::string> file(const std::string &name) const {
        auto it = fake.files.files.find(name);
        return it == fake.files.files.end() ? std::nullopt : std::optional(it->second);
    }
    // The picture, by default that of a JobSpec.
    std::optional<Bitmap> picture(const std::string &name = "label.bmp") const {
        auto bytes = file(name);
        return bytes ? parse_bmp(*bytes) : std::nullopt;
    }
    // The echo file of a JobSpec.
    std::optional<std::string> echo() const { return file("label.txt"); }
};

} // namespace barpic::test
