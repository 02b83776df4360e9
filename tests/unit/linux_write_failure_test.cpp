// A failure at any step of writing an output: the earlier files stay byte for byte, no temporary
// file remains, and the run ends with the status and the one diagnostic of that failure.
#include "failing_file_ops.hpp"
#include "fakes.hpp"
#include "job/run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace barpic::test {
namespace {

namespace fs = std::filesystem;

// Runs in a fresh folder of its own, as barpic works on the current folder.
class WriteFailure : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "barpic-write-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        dir_ = tmpl;
        home_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(dir_);
    }
    static void put(const std::string &name, const std::string &bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string get(const std::string &name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<std::string> listing() {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator("."))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path dir_;
    fs::path home_;
};

struct Row {
    Step step;
    const char *output;
    int status;
    const char *diagnostic;
};

TEST_F(WriteFailure, EarlierFilesStayAndNothingIsLeftBehind) {
    const std::string earlier_picture = "BM an earlier picture";
    const std::string earlier_echo = "*OLD*\r\n";
    const std::string new_echo = "*ABC*\r\n";
    const Row rows[] = {
        {Step::none, "", 0, ""},
        {Step::create_temp, ".txt", 73,
         "barpic: cannot create \"label.txt\": Too many open files\n"},
        {Step::write, ".txt", 74, "barpic: cannot write \"label.txt\": No space left on device\n"},
        {Step::close, ".txt", 74, "barpic: cannot write \"label.txt\": Bad file descriptor\n"},
        {Step::rename, ".txt", 73,
         "barpic: cannot replace \"label.txt\": Invalid cross-device link\n"},
        {Step::create_temp, ".bmp", 73,
         "barpic: cannot create \"label.bmp\": Too many open files\n"},
        {Step::write, ".bmp", 74, "barpic: cannot write \"label.bmp\": No space left on device\n"},
        {Step::close, ".bmp", 74, "barpic: cannot write \"label.bmp\": Bad file descriptor\n"},
        {Step::rename, ".bmp", 73,
         "barpic: cannot replace \"label.bmp\": Invalid cross-device link\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("step ") + std::to_string(int(row.step)) + " of " + row.output);
        // Code 39 "ABC" without check character or text, echo file on, picture to a file.
        put("BAR.TXT", "0,40,1,1,0,0,label,ABC\r\n");
        put("label.bmp", earlier_picture);
        put("label.txt", earlier_echo);

        FailingFileOps files(row.step, row.output);
        FakeText text;
        FakeClipboard clipboard;
        FakeMessageBox message_box;
        std::ostringstream diagnostics;
        FakeStreams streams;
        auto png = make_system_png_encoder();
        Services services{files, text, clipboard, message_box, diagnostics, streams, *png};
        EXPECT_EQ(run_job(services, Options{}), row.status);
        EXPECT_EQ(diagnostics.str(), row.diagnostic);
        EXPECT_TRUE(message_box.shown.empty());

        EXPECT_EQ(listing(), (std::vector<std::string>{"BAR.TXT", "label.bmp", "label.txt"}));
        if (row.step == Step::none) {
            EXPECT_NE(get("label.bmp"), earlier_picture);
            EXPECT_EQ(get("label.txt"), new_echo);
        } else {
            EXPECT_EQ(get("label.bmp"), earlier_picture);
            // The echo file is written before the picture, so a failed picture follows a new echo.
            EXPECT_EQ(get("label.txt"),
                      std::string(row.output) == ".bmp" ? new_echo : earlier_echo);
        }
    }
}

} // namespace
} // namespace barpic::test
