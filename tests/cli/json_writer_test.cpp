#include "merger/json_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace {

using core::Dict;
using merger::json::to_json;

struct StringCase {
    const char* name;
    // A std::string and not a char pointer, because the row with control characters begins with a
    // zero byte and needs its explicit length of 4; a pointer would make it an empty string.
    std::string input;  // UTF-8, possibly malformed
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StringCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class JsonStringTest : public testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, WritesPureAsciiEscapes) {
    const auto& c = GetParam();
    EXPECT_EQ(to_json(Dict(c.input)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringTest,
    testing::Values(
        StringCase{"plain_ascii_and_solidus", "C:/dir/a b.pptx", R"("C:/dir/a b.pptx")"},
        StringCase{"polish_letters", "Plik zbyt duży", R"("Plik zbyt du\u017cy")"},
        StringCase{"all_polish_diacritics", "zażółć gęślą jaźń ŁŚ", R"("za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144 \u0141\u015a")"},
        StringCase{"emoji_as_surrogate_pair", "a😀b", R"("a\ud83d\ude00b")"},
        StringCase{"highest_code_point", "\xF4\x8F\xBF\xBF", R"("\udbff\udfff")"},
        StringCase{"short_escapes", "\"\\\b\f\n\r\t", R"("\"\\\b\f\n\r\t")"},
        StringCase{"other_controls_and_delete", std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
        StringCase{"line_separator", "\xE2\x80\xA8", R"("\u2028")"},
        StringCase{"literal_replacement_char", "\xEF\xBF\xBD", R"("\ufffd")"},
        StringCase{"stray_byte", "a\xFF" "b", R"("a\ufffdb")"},
        StringCase{"lone_continuation_byte", "\x80z", R"("\ufffdz")"},
        StringCase{"truncated_at_end", "ok\xC5", R"("ok\ufffd")"},
        StringCase{"truncated_before_ascii", "\xE2\x82" "x", R"("\ufffd\ufffdx")"},
        StringCase{"overlong_solidus", "\xC0\xAF", R"("\ufffd\ufffd")"},
        StringCase{"encoded_surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
        StringCase{"beyond_unicode", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RealCase {
    const char* name;
    double value;
    const char* expected;  // what Python's repr() writes
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class JsonRealTest : public testing::TestWithParam<RealCase> {};

TEST_P(JsonRealTest, ShortestRoundTripInPythonForm) {
    const auto& c = GetParam();
    EXPECT_EQ(to_json(Dict(c.value)), c.expected);
}

// Fixed notation covers 0.0001 up to just below 1e16, and whole values keep ".0" so that they read
// back as reals. Outside that range the exponent has a sign and at least two digits, as in 1e-05.
// 9007199254740993 is 2^53 + 1, which no double can hold, so the literal itself already rounds to
// the ...992 that is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRealTest,
    testing::Values(RealCase{"zero", 0.0, "0.0"},
                    RealCase{"negative_zero", -0.0, "-0.0"},
                    RealCase{"whole", 12.0, "12.0"},
                    RealCase{"two_decimals", 0.38, "0.38"},
                    RealCase{"eighth", 0.125, "0.125"},
                    RealCase{"sum_not_exact", 0.1 + 0.2, "0.30000000000000004"},
                    RealCase{"negative", -0.5, "-0.5"},
                    RealCase{"largest_fixed", 1e15, "1000000000000000.0"},
                    RealCase{"above_2_pow_53", 9007199254740993.0, "9007199254740992.0"},
                    RealCase{"first_exponent_form", 1e16, "1e+16"},
                    RealCase{"large_with_digits", 123456789012345678.0, "1.2345678901234568e+17"},
                    RealCase{"three_digit_exponent", 1e100, "1e+100"},
                    RealCase{"max", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                    RealCase{"smallest_fixed", 0.0001, "0.0001"},
                    RealCase{"first_small_exponent", 0.00001, "1e-05"},
                    RealCase{"small", 1e-7, "1e-07"},
                    RealCase{"small_with_digits", 2.5e-5, "2.5e-05"},
                    RealCase{"denormal", 5e-324, "5e-324"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonWriterTest, IntegersInDecimal) {
    EXPECT_EQ(to_json(Dict(0)), "0");
    EXPECT_EQ(to_json(Dict(-17)), "-17");
    // The two ends of the 64-bit ranges: the minimum has no positive counterpart in int64, and the
    // unsigned maximum does not fit int64 at all, so it must stay unsigned through Dict and the
    // writer.
    EXPECT_EQ(to_json(Dict(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(to_json(Dict(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
}

TEST(JsonWriterTest, LiteralsAndEmptyContainers) {
    EXPECT_EQ(to_json(Dict(true)), "true");
    EXPECT_EQ(to_json(Dict(false)), "false");
    EXPECT_EQ(to_json(Dict(nullptr)), "null");
    EXPECT_EQ(to_json(Dict::object()), "{}");
    EXPECT_EQ(to_json(Dict::array()), "[]");
}

// The keys are added out of alphabetical order ("zeta" before "alfa"), so a sorting container
// would fail here. The array also shows that 1 and 2.0 keep their kinds, and the last key that
// keys are escaped like values.
TEST(JsonWriterTest, NestedValuesKeepInsertionOrderAndSeparators) {
    Dict inner = Dict::object();
    inner["zeta"] = nullptr;
    inner["alfa"] = Dict::array({1, 2.0, "ł"});
    Dict d = Dict::object();
    d["valid"] = false;
    d["items"] = Dict::array({inner, Dict::object(), Dict::array()});
    d["size_mb"] = 0.0;
    d["klucz ą"] = "x";
    EXPECT_EQ(to_json(d),
              R"({"valid": false, "items": [{"zeta": null, "alfa": [1, 2.0, "\u0142"]}, {}, []], )"
              R"("size_mb": 0.0, "klucz \u0105": "x"})");
}

// The line break inside the value comes out as the two characters \n, so the single raw break is
// the one that ends the record. A reader can therefore split the stream by lines. The prefix is
// written as given, with no space after it.
TEST(JsonWriterTest, WriteLineEndsWithOneLineBreakAfterThePrefix) {
    Dict d = Dict::object();
    d["error"] = "a\nb";
    std::ostringstream out;
    merger::json::write_line(out, d);
    merger::json::write_line(out, "SUCCESS:", Dict::object());
    EXPECT_EQ(out.str(), "{\"error\": \"a\\nb\"}\nSUCCESS:{}\n");
}

TEST(JsonWriterTest, Utf8Validity) {
    EXPECT_TRUE(merger::json::is_valid_utf8(""));
    // A properly encoded U+FFFD is valid text, so validity can't be decided by looking for
    // replacement characters. The rejected inputs below are a lone continuation byte, a cut
    // sequence, an overlong zero and a surrogate.
    EXPECT_TRUE(merger::json::is_valid_utf8("zażółć 😀 \xEF\xBF\xBD"));
    EXPECT_FALSE(merger::json::is_valid_utf8("za\xBF"));
    EXPECT_FALSE(merger::json::is_valid_utf8("\xEF\xBF"));
    EXPECT_FALSE(merger::json::is_valid_utf8("\xC0\x80"));
    EXPECT_FALSE(merger::json::is_valid_utf8("\xED\xBF\xBF"));
}

}  // namespace
