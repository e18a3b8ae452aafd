// The strict JSON parser under FromJson: what it accepts, what it refuses, and where it says so.

#include <gtest/gtest.h>

#include "service/JsonDocument.h"

namespace service {
namespace {

// Feeds literal texts to JsonDocument::Parse and checks the result, which is either Ok with a
// document or an error text. Accepted inputs are inspected through Root, FindMember and the typed
// getters. Refused inputs are checked by looking for a fragment of the error, so the wording
// around a fragment may change but the fragment itself may not. The nesting cases bracket the
// depth limit from both sides: 500 open arrays parse, 600 are refused.
TEST(JsonDocument, AcceptsStandardJson) {
    struct Case {
        const char* text;
        JsonType type;
    };
    // The type follows the spelling, not the value: 1e3 is a whole number but Float because of its
    // exponent, while -0 stays Integer. 18446744073709551616 is 2^64, one more than an unsigned
    // 64-bit integer holds, and becomes Float instead of failing. The bytes EF BB BF are a UTF-8
    // byte order mark, which is skipped.
    const Case cases[] = {
        {"null", JsonType::Null}, {" true ", JsonType::Boolean}, {"-0", JsonType::Integer},
        {"1e3", JsonType::Float}, {"-12.5E-2", JsonType::Float}, {"\"\"", JsonType::String},
        {"[]", JsonType::Array}, {"{}", JsonType::Object}, {"\xEF\xBB\xBF{\"a\":1}", JsonType::Object},
        {"\n\t[ 1 , {\"a\" : [ ]} ]\r\n", JsonType::Array}, {"18446744073709551616", JsonType::Float},
    };
    for (const Case& c : cases) {
        auto doc = JsonDocument::Parse(c.text);
        ASSERT_TRUE(doc.Ok()) << c.text << ": " << doc.Error();
        EXPECT_EQ(doc.Value().Root().Type(), c.type) << c.text;
    }
}

TEST(JsonDocument, DecodesEscapesAndKeepsUtf8) {
    auto doc = JsonDocument::Parse(
        R"({"plain":"中文 ok","esc":"a\"b\\c\/d\b\f\n\r\t","u":"\u00e9\u4e2d\ud83d\ude00","k\u0065y":1})");
    ASSERT_TRUE(doc.Ok()) << doc.Error();
    JsonValue v;
    const JsonValue root = doc.Value().Root();
    ASSERT_TRUE(root.FindMember("plain", v));
    EXPECT_EQ(v.AsString(), "中文 ok");
    ASSERT_TRUE(root.FindMember("esc", v));
    EXPECT_EQ(v.AsString(), "a\"b\\c/d\b\f\n\r\t");
    ASSERT_TRUE(root.FindMember("u", v));
    EXPECT_EQ(v.AsString(), "é中😀");
    ASSERT_TRUE(root.FindMember("key", v)) << "member names are unescaped too";
    EXPECT_EQ(v.IntValue(), 1);
    EXPECT_EQ(root.Size(), 4u);
}

TEST(JsonDocument, RefusesWhatIsNotJson) {
    struct Case {
        std::string text;
        const char* message;
    };
    // The three invalid UTF-8 rows differ: C3 28 is a lead byte without its continuation byte, ED
    // A0 80 encodes the surrogate U+D800, and C0 AF is an overlong form of the slash.
    const Case cases[] = {
        {"", "unexpected end"},
        {"[1,]", "expected a value"},
        {"{\"a\":1,}", "member name"},
        {"{'a':1}", "member name"},
        {"[01]", "leading zeros"},
        {"[1.]", "after the decimal point"},
        {"[.5]", "expected a value"},
        {"[1e]", "exponent"},
        {"[+1]", "expected a value"},
        {"[NaN]", "expected a value"},
        {"[tru]", "unknown word"},
        {"\"a\nb\"", "control character"},
        {"\"\\x41\"", "unknown escape"},
        {"\"\\ud800\"", "surrogate"},
        {"\"\\udc00\"", "surrogate"},
        {"\"\\u12zz\"", "hexadecimal"},
        {std::string("\"\xC3\x28\""), "invalid UTF-8"},
        {std::string("\"\xED\xA0\x80\""), "invalid UTF-8"},
        {std::string("\"\xC0\xAF\""), "invalid UTF-8"},
        {"{\"a\" 1}", "expected :"},
        {"[1 2]", "expected , or ]"},
        {"{} {}", "after the end"},
        {"// comment\n{}", "expected a value"},
        {"\"unterminated", "unterminated"},
        {std::string(600, '[') + std::string(600, ']'), "nested too deeply"},
    };
    for (const Case& c : cases) {
        auto doc = JsonDocument::Parse(c.text);
        ASSERT_FALSE(doc.Ok()) << c.text;
        EXPECT_NE(doc.Error().find(c.message), std::string::npos) << c.text << " -> " << doc.Error();
    }
}

TEST(JsonDocument, ErrorsGiveLineAndColumn) {
    // Lines and columns count from 1. On the third line two spaces, the quoted b, the colon and a
    // space fill columns 1 to 7, so the question mark stands at 8.
    auto doc = JsonDocument::Parse("{\n  \"a\": 1,\n  \"b\": ?\n}");
    ASSERT_FALSE(doc.Ok());
    EXPECT_NE(doc.Error().find("line 3, column 8"), std::string::npos) << doc.Error();
}

TEST(JsonDocument, DeepButAllowedNestingParses) {
    const std::string text = std::string(500, '[') + std::string(500, ']');
    EXPECT_TRUE(JsonDocument::Parse(text).Ok());
}

}  // namespace
}  // namespace service
