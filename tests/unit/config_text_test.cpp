/*
 * Fixes the settings text byte for byte and the rules for reading it back. render_config turns an
 * AppConfig into JSON, parse_config turns JSON into an AppConfig, and several tests chain the two
 * to show that values survive a save and a load. A missing field keeps its default and an unknown
 * key is skipped, but a wrong type, a repeated top-level key or trailing bytes reject the whole
 * document. The number and UTF-8 helpers are also tested directly.
 */
#include "settings/config_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velvane {
namespace {

using namespace std::string_literals;

// The comparison is exact, so the two-space indent, the key order, the ".0" on whole numbers and
// the lack of a final newline all matter. The same text also serves as a parser input below.
constexpr char kDefaultText[] =
    "{\n"
    "  \"global_hotkey\": \"Ctrl+Shift+Space\",\n"
    "  \"start_minimized\": false,\n"
    "  \"always_on_top\": false,\n"
    "  \"compact_mode\": false,\n"
    "  \"window_width\": 1100.0,\n"
    "  \"window_height\": 800.0,\n"
    "  \"window_x\": null,\n"
    "  \"window_y\": null\n"
    "}";

TEST(RenderConfig, DefaultsAreTheTenCanonicalLines) {
  EXPECT_EQ(render_config(AppConfig{}), kDefaultText);
}

// Each field differs from its default, so one that was left out or swapped would show. The height
// of -8 shows that rendering does not check ranges.
TEST(RenderConfig, EveryFieldInPlace) {
  AppConfig c;
  c.global_hotkey = "Alt+X";
  c.start_minimized = true;
  c.always_on_top = true;
  c.compact_mode = true;
  c.window_width = 1366.6666666666667;
  c.window_height = -8;
  c.window_x = 200;
  c.window_y = -3.5;
  EXPECT_EQ(render_config(c),
            "{\n"
            "  \"global_hotkey\": \"Alt+X\",\n"
            "  \"start_minimized\": true,\n"
            "  \"always_on_top\": true,\n"
            "  \"compact_mode\": true,\n"
            "  \"window_width\": 1366.6666666666667,\n"
            "  \"window_height\": -8.0,\n"
            "  \"window_x\": 200.0,\n"
            "  \"window_y\": -3.5\n"
            "}");
}

// JSON has no infinity or NaN, so null takes their place. Reading allows null only for window_x
// and window_y, which is why the null width and height make the document fail to parse.
TEST(RenderConfig, NonFiniteNumbersAreNull) {
  AppConfig c;
  c.window_width = std::numeric_limits<double>::infinity();
  c.window_height = std::nan("");
  c.window_x = -std::numeric_limits<double>::infinity();
  const std::string text = render_config(c);
  EXPECT_NE(text.find("\"window_width\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"window_height\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"window_x\": null,"), std::string::npos);
  // and such a file no longer reads as a settings document
  EXPECT_FALSE(parse_config(text).ok());
}

TEST(RenderConfig, StringEscapes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"Strg+\xC3\xBC \xE2\x80\x94 \xF0\x9F\x98\x80",
       "\"Strg+\xC3\xBC \xE2\x80\x94 \xF0\x9F\x98\x80\""},
  };
  for (const auto& [in, out] : cases) {
    AppConfig c;
    c.global_hotkey = in;
    const std::string text = render_config(c);
    EXPECT_NE(text.find("\"global_hotkey\": " + out + ",\n"), std::string::npos) << text;
    auto back = parse_config(text);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->global_hotkey, in);
  }
}

// The text uses the fewest digits that read back as the same double, so 0.1 + 0.2 needs
// 0.30000000000000004. Whole numbers gain ".0", negative zero keeps its sign, and 1e21 and 1e-7
// switch to an exponent of at least two digits.
TEST(FormatJsonNumber, ShortestRoundTripWithFraction) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1100.0, "1100.0"},
      {-8.0, "-8.0"},
      {0.5, "0.5"},
      {1366.6666666666667, "1366.6666666666667"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100000.0, "100000.0"},
      {123456789012345.0, "123456789012345.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {0.00001, "0.00001"},
      {0.000123, "0.000123"},
      {1e21, "1e+21"},
      {1e-7, "1e-07"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_json_number(value), text) << value;
}

TEST(FormatJsonNumber, ReadsBackAsTheSameDouble) {
  // The values include the smallest positive double, 5e-324, and the largest finite one, where a
  // formatter that drops digits or rounds would return a neighbour, zero or infinity.
  const double values[] = {
      1e16,      1e-5,     9.999999999999999e-6, 5e-324, 1.7976931348623157e308, 2.5e15,
      1234.5678, -0.000042};
  for (double v : values) {
    AppConfig c;
    c.window_width = v;
    auto back = parse_config(render_config(c));
    ASSERT_TRUE(back.ok()) << v;
    EXPECT_EQ(back->window_width, v);
  }
}

TEST(ParseConfig, AcceptedDocuments) {
  struct Case {
    const char* name;
    std::string text;
    AppConfig want;
  };
  // The expected configs start from the defaults and set only what the text changes, so a field
  // the parser should have left alone is checked as well.
  AppConfig minimized;
  minimized.start_minimized = true;
  AppConfig pair;
  pair.global_hotkey = "Alt+Q";
  pair.start_minimized = true;
  // In the array form the values fill the fields in rendering order, from global_hotkey to
  // window_y. The -0 given for the height matches this 0 because the two compare equal.
  AppConfig full;
  full.global_hotkey = "K";
  full.always_on_top = true;
  full.window_width = 1e3;
  full.window_height = 0;
  full.window_x = -5;
  full.window_y = 7.25;
  AppConfig positioned;
  positioned.window_x = 3;

  // A short array leaves the remaining fields at their defaults. Key names are case-sensitive, so
  // "Window_X" with a string value is merely unknown. The repeated "a" is tolerated because it
  // lies inside the skipped "theme" value; at the top level it would be refused.
  const Case cases[] = {
      {"empty object", "{}", {}},
      {"empty array", "[]", {}},
      {"canonical defaults", kDefaultText, {}},
      {"one key", R"({"start_minimized": true})", minimized},
      {"surrounding whitespace", " \t\r\n{\"start_minimized\":true}\n\r\t ", minimized},
      {"integer width", R"({"window_width": 1100})", {}},
      {"null position", R"({"window_x": null, "window_y": null})", {}},
      {"short array", R"(["Alt+Q", true])", pair},
      {"full array", R"(["K", false, true, false, 1e3, -0, -5, 7.25])", full},
      {"any order",
       R"({"window_y":7.25,"window_x":-5,"window_height":0,"window_width":1000.0,
           "always_on_top":true,"global_hotkey":"K"})",
       full},
      {"unknown keys skipped",
       R"({"theme": {"a": [1, {"b": null}], "a": 2}, "window_x": 3, "Window_X": "x"})", positioned},
      {"oversized number under an unknown key", R"({"start_minimized":true,"other":1e400})",
       minimized},
      {"oversized numbers nested and in text",
       R"({"a": "x\" 1e400", "b": [-1e400, {"c": 2e308}], "start_minimized": true})", minimized},
  };
  for (const auto& c : cases) {
    auto parsed = parse_config(c.text);
    ASSERT_TRUE(parsed.ok()) << c.name;
    EXPECT_EQ(*parsed, c.want) << c.name;
  }
}

// Form feed, vertical tab and a byte order mark are not JSON whitespace, so they are refused
// around a document. A top-level key may not repeat even when it is unknown, as with "a" given
// twice. An oversized number is refused in a known field or as the document itself, and under an
// unknown key it must still be well formed, so 01e400 fails. An array may be short, but a ninth
// element is one too many.
TEST(ParseConfig, RejectedDocuments) {
  const std::string cases[] = {
      "",
      "{",
      "   ",
      "null",
      "true",
      "42",
      R"("text")",
      "{} x",
      "{}}",
      "[] []",
      "\xEF\xBB\xBF{}",
      "{}\f",
      "\v{}",
      R"({"start_minimized": true, "start_minimized": true})",
      R"({"window_x": 1, "window_x": null})",
      R"({"window_width": null})",
      R"({"window_height": "800"})",
      R"({"start_minimized": 1})",
      R"({"always_on_top": "true"})",
      R"({"compact_mode": null})",
      R"({"global_hotkey": null})",
      R"({"global_hotkey": ["Ctrl"]})",
      R"({"window_x": "1"})",
      R"({"window_y": {}})",
      R"({"window_width": 1e400})",
      R"({"window_x": -1e400})",
      R"({"global_hotkey": 1e400})",
      R"([1e400])",
      "1e400",
      R"({"a": 01e400})",
      R"({"a": 1e400.5})",
      R"({"a": 1e400-})",
      R"({"a": 1e400 1})",
      "{}\0"s,
      "{\"start_minimized\":true}\0garbage"s,
      "{\"global_hotkey\": \"a\0b\"}"s,
      R"({"start_minimized":true,"a":1,"a":1})",
      R"({"a": {}, "a": {}})",
      R"(["a", false, false, false, 1, 2, null, null, null])",
      R"([1])",
      R"(["a", null])",
      R"(["a", [true]])",
      R"({"x": [1,]})",
      R"({"window_width": 01})",
      R"({'window_width': 1})",
      R"({"window_width": 1,})",
      "{\"global_hotkey\": \"a\nb\"}",
      "{/* */}",
  };
  for (const auto& text : cases) EXPECT_FALSE(parse_config(text).ok()) << text;
}

// F4 8F BF BF is U+10FFFF, the last code point, so the next value up, F4 90 80 80, must fail. The
// byte order mark is valid UTF-8 here although parse_config refuses it: encoding and syntax are
// separate checks.
TEST(IsValidUtf8, Table) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xBC\xE2\x80\x94\xF0\x9F\x98\x80", true},
      {"\xEF\xBB\xBF{}", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xFF", false},
      {"\x80", false},
      {"\xE2\x80", false},  // truncated
      {"\xC3\x28", false},
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
}

}  // namespace
}  // namespace velvane
