#include "fake_run.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace barpic {
namespace {

// Whatever a job throws comes to one status and one diagnostic.
TEST(FailureOf, EveryKindOfFailureHasItsStatus) {
    struct Case {
        std::exception_ptr thrown;
        int status;
        Fault fault;
        std::string detail;
    };
    const Case cases[] = {
        {std::make_exception_ptr(RunError(Fault::usage, "--scale: \"0\" is not ...")), 64,
         Fault::usage, "--scale: \"0\" is not ..."},
        {std::make_exception_ptr(RunError(Fault::file_not_found, "no \"x\"")), 66,
         Fault::file_not_found, "no \"x\""},
        {std::make_exception_ptr(RunError(Fault::cannot_create, "cannot create")), 73,
         Fault::cannot_create, "cannot create"},
        {std::make_exception_ptr(std::bad_alloc()), 70, Fault::internal, "out of memory"},
        {std::make_exception_ptr(std::logic_error("vector::at")), 70, Fault::internal,
         "internal error: vector::at"},
        {std::make_exception_ptr(42), 70, Fault::internal, "internal error: an unknown exception"},
    };
    for (const Case &c : cases) {
        const Failure f = failure_of(c.thrown);
        EXPECT_EQ(f.status, c.status) << c.detail;
        EXPECT_EQ(f.fault, c.fault) << c.detail;
        EXPECT_EQ(f.detail, c.detail);
    }
}

// The run's result holds what the command line prints, as values: nothing is parsed back out
// of the printed lines.
TEST(JobResult, WarningsFailureAndSymbolAsValues) {
    test::FakeServices fake;
    fake.files.files["BAR.TXT"] = "2,40,1,1,1,0,label,49012345678X\r\n";
    const JobResult done = run(fake.services, Options{.verbose = true});
    EXPECT_EQ(done.status, 0);
    ASSERT_FALSE(done.warnings.empty());
    EXPECT_EQ(done.warnings[0].find("barpic: "), std::string::npos) << done.warnings[0];
    EXPECT_NE(done.warnings[0].find("JAN"), std::string::npos) << done.warnings[0];
    EXPECT_EQ(done.failure, "");
    EXPECT_EQ(done.sizes.substr(0, 26), "label.bmp: module 1 dot, 0");
    ASSERT_TRUE(done.symbol);
    EXPECT_EQ(done.symbol->completed, "49012345678X");
    EXPECT_EQ(fake.diagnostics.str(), "") << "run() prints nothing; print_result does";
    print_result(done, fake.services);
    std::string printed;
    for (const std::string &w : done.warnings)
        printed += "barpic: warning: " + w + "\n";
    EXPECT_EQ(fake.diagnostics.str(), printed + "barpic: " + done.sizes + "\n");

    test::FakeServices strict;
    strict.files.files["BAR.TXT"] = "2,40,1,1,1,0,label,49012345678X\r\n";
    const JobResult refused = run(strict.services, Options{.strict = true, .scale = 3});
    EXPECT_EQ(refused.status, 65);
    EXPECT_EQ(refused.fault, Fault::bad_value);
    EXPECT_TRUE(refused.warnings.empty());
    EXPECT_NE(refused.failure.find("JAN"), std::string::npos) << refused.failure;
    EXPECT_FALSE(refused.symbol);
    EXPECT_TRUE(strict.outputs().empty());
}

// A short parameter file's result names the fault and shows its message alone; a batch, which
// has no message, prints the failure with its line.
TEST(JobResult, AShortParameterFileIsItsMessage) {
    test::FakeServices fake;
    fake.files.files["BAR.TXT"] = "2,40,1\r\n";
    const JobResult r = run(fake.services, Options{});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.fault, Fault::input_past_end);
    EXPECT_EQ(r.message, message_bad_parameters);
    EXPECT_FALSE(r.failure.empty());
    print_result(r, fake.services);
    EXPECT_EQ(fake.diagnostics.str(), "");
    ASSERT_EQ(fake.message_box.shown.size(), 1u);
    EXPECT_EQ(fake.message_box.shown[0], message_bad_parameters);
}

} // namespace
} // namespace barpic
