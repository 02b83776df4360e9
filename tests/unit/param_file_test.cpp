#include "fakes.hpp"
#include "job/outputs.hpp"
#include "job/param_file.hpp"

#include <gtest/gtest.h>

namespace barpic {
namespace {

struct ReadCase {
    const char *name;
    std::string file;
    std::string code_type, bar_height, text_sw, out_name, bar_data;
};

class FieldReaderCases : public testing::TestWithParam<ReadCase> {};

TEST_P(FieldReaderCases, ReadsTheEightFields) {
    const auto &c = GetParam();
    BarJob job;
    data_read(job, c.file);
    EXPECT_EQ(job.code_type.str(), c.code_type);
    EXPECT_EQ(job.bar_height.str(), c.bar_height);
    EXPECT_EQ(job.text_sw.str(), c.text_sw);
    EXPECT_EQ(job.out_name, c.out_name);
    EXPECT_EQ(job.bar_data, c.bar_data);
    EXPECT_EQ(job.h_width, 1);
    EXPECT_EQ(job.f_width, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FieldReaderCases,
    testing::Values(
        ReadCase{"one_line", "0, 40, 0, 0, 0, 1, label, ABC123\r\n", "0", "40", "0", "label",
                 "ABC123"},
        ReadCase{"one_per_line", "0\r\n40\r\n0\r\n0\r\n0\r\n1\r\nlabel\r\nABC123\r\n", "0", "40",
                 "0", "label", "ABC123"},
        ReadCase{"mixed", "0,40\n0,0,0\n1,label\nABC123", "0", "40", "0", "label", "ABC123"},
        ReadCase{"lf_only", "0\n40\n0\n0\n0\n1\nlabel\nABC123\n", "0", "40", "0", "label",
                 "ABC123"},
        ReadCase{"cr_only", "0\r40\r0\r0\r0\r1\rlabel\rABC123\r", "0", "40", "0", "label",
                 "ABC123"},
        ReadCase{"no_line_end_at_the_end", "0,40,0,0,0,1,label,ABC123", "0", "40", "0", "label",
                 "ABC123"},
        ReadCase{"nine_fields_use_eight", "0,40,0,0,0,1,label,ABC123,extra\n", "0", "40", "0",
                 "label", "ABC123"},
        ReadCase{"quoted_keeps_commas_blanks_zeros", "0,40,0,0,0,1,\"a, b\",\" 00123 \"\n", "0",
                 "40", "0", "a, b", " 00123 "},
        ReadCase{"unquoted_digits_are_a_number", "2,40,0,0,0,1,0012,00123\n", "2", "40", "0",
                 "0012", "123"},
        ReadCase{"long_digits_keep_every_digit", "2,40,0,0,0,1,x,12345678901234567890123\n", "2",
                 "40", "0", "x", "12345678901234567890123"},
        ReadCase{"empty_fields", "0,,,0,0,1,label,\n", "0", "", "", "label", ""},
        ReadCase{"comma_at_the_very_end", "0,40,0,0,0,1,label,", "0", "40", "0", "label", ""},
        ReadCase{"comma_after_a_quoted_seventh_field", "0,40,0,0,0,1,\"label\",", "0", "40", "0",
                 "label", ""},
        ReadCase{"comma_after_text_past_the_closing_quote", "0,40,0,0,0,1,\"label\"x , ", "0", "40",
                 "0", "label", ""},
        ReadCase{"empty_line_after_the_seventh_field", "0,40,0,0,0,1,label\n\n", "0", "40", "0",
                 "label", ""},
        ReadCase{"empty_line_is_an_empty_field", "0\n40\n\n0\n0\n1\nlabel\nX\n", "0", "40", "",
                 "label", "X"},
        ReadCase{"blanks_around_unquoted_trimmed", "  0 ,\t40\t, 0 ,0,0,1, my label ,AB \n", "0",
                 "40", "0", "my label", "AB"},
        ReadCase{"text_after_closing_quote_skipped", "0,40,0,0,0,1,\"lab\"el,\"AB\"CD\n", "0", "40",
                 "0", "lab", "AB"},
        ReadCase{"unterminated_quote_runs_to_the_end", "0,40,0,0,0,1,label,\"AB,C\n", "0", "40",
                 "0", "label", "AB,C\n"},
        ReadCase{"signs_fractions_exponents", "+0,4e1,-0,0,0,1,label,1.50\n", "0", "40", "0",
                 "label", "1.5"},
        ReadCase{"every_zero_prints_as_0", "-0.0,40,-0e3,0,0,1,label,-0.0\n", "0", "40", "0",
                 "label", "0"},
        ReadCase{"nul_bytes_are_data", std::string("0,40,0,0,0,1,label,A\0B\n", 24), "0", "40", "0",
                 "label", std::string("A\0B", 3)},
        ReadCase{"byte_order_mark_skipped",
                 "\xEF\xBB\xBF"
                 "0,40,0,0,0,1,label,AB\n",
                 "0", "40", "0", "label", "AB"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FieldReader, NumbersAndTextKeepTheirKind) {
    BarJob job;
    data_read(job, "0,\"40\",abc,,0,1,label,AB\n");
    EXPECT_TRUE(job.code_type.is_number());
    EXPECT_FALSE(job.bar_height.is_number()); // quoted: text, which still compares as 40
    EXPECT_TRUE(job.bar_height == 40);
    EXPECT_TRUE(job.chk_sw.is_empty());
    EXPECT_TRUE(job.chk_sw == 0);
    try {
        (void)(job.text_sw == 0);
        FAIL() << "text that is no number compared as a number";
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::type_mismatch);
        EXPECT_STREQ(e.what(), "BAR.TXT field 3 (text_sw): \"abc\" is not a number");
    }
}

TEST(FieldReader, TooFewFieldsIsInputPastEnd) {
    // However the seventh field ends, the comma before it promises nothing after it.
    for (std::string file :
         {"0,40,0,0,0,1,label\n", "", "0\n40\n0\n0\n0\n1\nlabel\r\n", "\xEF\xBB\xBF",
          "0,40,0,0,0,0,o", "0,40,0,0,0,0,\"o\"", "0,40,0,0,0,0,\"o\"x", "0,40,0,0,0,0,o  \t",
          "0,40,1,1,0,0,\"o,AB\n", "0,40,0,0,0,0,\"o\"\r\n", "0,40,0,0,0,0,o\n  "}) {
        BarJob job;
        try {
            data_read(job, file);
            ADD_FAILURE() << "read eight fields from \"" << file << "\"";
        } catch (const RunError &e) {
            EXPECT_EQ(e.fault, Fault::input_past_end) << file;
        }
    }
}

TEST(FieldReader, MissingFileIsFileNotFound) {
    test::MemoryFiles files;
    BarJob job;
    try {
        data_read(job, files);
        FAIL();
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::file_not_found);
    }
}

TEST(FieldReader, AFileLongerThanTheLimitIsRefusedNotMisread) {
    BarJob job;
    std::string head = "0,40,0,0,0,1,label,";
    try {
        data_read(job, head + std::string(100, 'A'), /*complete=*/false);
        FAIL();
    } catch (const RunError &e) {
        EXPECT_EQ(e.fault, Fault::bad_value);
        EXPECT_NE(std::string(e.what()).find("field 8 (bar_data)"), std::string::npos);
    }
    // The eight fields end before the cut: the rest of the file does not matter.
    data_read(job, head + "AB\n" + std::string(100, ','), false);
    EXPECT_EQ(job.bar_data, "AB");
}

TEST(DataWrite, StagesTheDataAndCrLfUntilTheJobCommits) {
    test::MemoryFiles files;
    files.files["label.txt"] = "old contents that are longer";
    BarJob job;
    job.out_name = "label";
    {
        JobOutputs outputs(files);
        data_write(job, outputs, "*CODE39W*");
    }
    EXPECT_EQ(files.files.at("label.txt"), "old contents that are longer"); // never committed
    EXPECT_EQ(files.files.size(), 1u);                                      // nor left behind
    JobOutputs outputs(files);
    data_write(job, outputs, "*CODE39W*");
    outputs.commit();
    EXPECT_EQ(files.files.at("label.txt"), "*CODE39W*\r\n");
    EXPECT_EQ(files.files.size(), 1u); // no temporary file left
}

} // namespace
} // namespace barpic
