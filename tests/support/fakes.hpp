// In-memory stand-ins for the platform services, for tests that run the core without a disk,
// a font or a desktop.
#pragma once

#include "base/chars.hpp"
#include "base/picture.hpp"
#include "base/run_error.hpp"
#include "platform/services.hpp"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace barpic::test {

// Files held in a map; a path that names no entry does not exist. Temporary files are map
// entries too, so that a test sees any that is left behind.
class MemoryFiles : public FileOps {
public:
    std::map<std::string, std::string> files;
    // When set, the staging call of that number (counting create_temp, write, finish and
    // replace from 1) fails as a full disk would.
    int fail_at = 0;
    int staging_calls = 0;
    bool signals_held = false;
    // The targets in the order they were put in place, each with whether signals were held.
    std::vector<std::pair<std::string, bool>> put_in_place;

    ReadResult read(const std::string &path, size_t limit) override {
        ReadResult r;
        auto it = files.find(path);
        if (it == files.end())
            return r;
        r.found = true;
        r.bytes = it->second.substr(0, limit);
        r.complete = it->second.size() <= limit;
        return r;
    }
    int create_temp(const std::string &target) override {
        step(target);
        open_[next_handle_];
        return next_handle_++;
    }
    void write(int handle, const void *data, size_t size, const std::string &target) override {
        step(target);
        open_.at(handle).append(static_cast<const char *>(data), size);
    }
    std::string finish(int handle, const std::string &target) override {
        std::string bytes = std::move(open_.at(handle));
        open_.erase(handle);
        step(target);
        const std::string name = ".bp" + std::to_string(handle);
        files[name] = std::move(bytes);
        return name;
    }
    // Swaps with an earlier target, as the POSIX adapter does.
    Replaced replace(const std::string &temp_path, const std::string &target) override {
        step(target);
        put_in_place.emplace_back(target, signals_held);
        Replaced r;
        auto it = files.find(target);
        if (it == files.end()) {
            files[target] = std::move(files.at(temp_path));
            files.erase(temp_path);
            r.created = true;
        } else {
            std::swap(it->second, files.at(temp_path));
            r.earlier = temp_path;
        }
        return r;
    }
    void put_back(const Replaced &r, const std::string &target) noexcept override {
        if (r.created) {
            files.erase(target);
        } else if (auto earlier = files.find(r.earlier); earlier != files.end()) {
            files.find(target)->second = std::move(earlier->second);
            files.erase(earlier);
        }
    }
    void remove(const std::string &path) noexcept override { files.erase(path); }
    void discard(int handle) noexcept override { open_.erase(handle); }
    void hold_signals(bool hold) noexcept override { signals_held = hold; }

private:
    void step(const std::string &target) {
        if (++staging_calls == fail_at)
            throw RunError(Fault::io_error,
                           "cannot write " + barpic::quoted_path(target) + ": injected failure");
    }
    std::map<int, std::string> open_;
    int next_handle_ = 3;
};

// Glyphs of a fixed advance: each character paints one pixel at the top-left of its cell, so
// tests see where text went. Records every call.
class FakeText : public TextRenderer {
public:
    struct Call {
        int x;
        int y;
        std::string text;
        int pixel_size;
    };
    std::vector<Call> calls;
    int step = 7; // the advance of every byte, at every size

    int advance(std::string_view text, int) override { return int(text.size()) * step; }
    void draw(Picture &picture, int x, int y, std::string_view text, int pixel_size) override {
        calls.push_back({x, y, std::string(text), pixel_size});
        for (size_t n = 0; n < text.size(); ++n) {
            const long long px = x + (long long)n * step;
            if (px >= 0 && px < picture.width() && y + 1 >= 0 && y + 1 < picture.height())
                picture.set(int(px), y + 1, true);
        }
    }
    // UTF-8 as it is; in other text each byte past ASCII is shown as U+FFFD.
    std::string characters(std::string_view text) override {
        if (is_valid_utf8(text))
            return std::string(text);
        std::string out;
        for (char c : text)
            out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
        return out;
    }
};

// The advance of the text, drawn into the picture as the text line is: the test's view of a
// renderer.
inline int print_text(TextRenderer &text, Picture &picture, int x, int y, std::string_view s,
                      int pixel_size) {
    const int advance = text.advance(s, pixel_size);
    text.draw(picture, x, y, s, pixel_size);
    return advance;
}

// Takes the picture as a DIB, as Windows' clipboard does, and reads it back: the pictures put
// and the resolution each stated.
class FakeClipboard : public Clipboard {
public:
    std::vector<Picture> pictures;
    std::vector<int> dpis; // the resolution each picture was put with
    bool available = true; // false: no clipboard, as on a machine without a desktop
    Encoding encoding() const override { return Encoding::dib; }
    void put(std::string_view dib) override {
        if (!available)
            throw RunError(Fault::unavailable, "no clipboard: neither WAYLAND_DISPLAY nor DISPLAY "
                                               "is set");
        auto u32 = [&](size_t at) {
            return uint32_t(uint8_t(dib[at])) | uint32_t(uint8_t(dib[at + 1])) << 8 |
                   uint32_t(uint8_t(dib[at + 2])) << 16 | uint32_t(uint8_t(dib[at + 3])) << 24;
        };
        // BITMAPINFOHEADER, two palette entries (black at 0), then the rows bottom-up.
        const int width = int(u32(4));
        const int height = int(u32(8));
        const size_t row_size = (size_t(width) + 31) / 32 * 4;
        Picture picture(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t at = 48 + size_t(height - 1 - y) * row_size + size_t(x >> 3);
                picture.set(x, y, (uint8_t(dib[at]) & (0x80 >> (x & 7))) == 0);
            }
        pictures.push_back(std::move(picture));
        // Pixels a metre back to dots an inch: 3780 is 96.
        dpis.push_back(int((u32(24) * 254 + 5000) / 10000));
    }
};

class FakeMessageBox : public MessageBox {
public:
    std::vector<std::string> shown;
    void show(std::string_view message) override { shown.emplace_back(message); }
};

// Standard input from a string, standard output into one; a terminal when asked.
class FakeStreams : public StandardStreams {
public:
    std::string input;
    bool terminal = false;
    bool error_terminal = false;
    std::string output;
    int writes = 0;

    FileOps::ReadResult read_input(size_t limit) override {
        FileOps::ReadResult r;
        r.found = true;
        r.bytes = input.substr(0, limit);
        r.complete = input.size() <= limit;
        return r;
    }
    bool output_is_terminal() override { return terminal; }
    bool error_is_terminal() override { return error_terminal; }
    void write_output(const void *data, size_t size) override {
        ++writes;
        output.append(static_cast<const char *>(data), size);
    }
};

// All services in memory, for run_job; PNG through the system's encoder, which has no state.
struct FakeServices {
    MemoryFiles files;
    FakeText text;
    FakeClipboard clipboard;
    FakeMessageBox message_box;
    std::ostringstream diagnostics;
    FakeStreams streams;
    std::unique_ptr<PngEncoder> png = make_system_png_encoder();
    Services services{files, text, clipboard, message_box, diagnostics, streams, *png};

    // Names of the files written, BAR.TXT aside.
    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        for (const auto &[name, bytes] : files.files)
            if (name != "BAR.TXT")
                names.push_back(name);
        return names;
    }
};

} // namespace barpic::test
