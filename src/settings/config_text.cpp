/*
 * Turns an AppConfig into its JSON text and back. A field's index, 0 to 7, ties the code together:
 * kKeys gives its name, field_value writes it and ConfigSax::assign stores it, so the three must
 * agree on the order. Reading refuses a byte order mark and NUL bytes, masks oversized numbers,
 * then lets the library's parser call ConfigSax token by token. The consumer fills its config as
 * the tokens come, and the first callback that returns false ends the parse and discards what was
 * filled so far.
 */
#include "settings/config_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "core/utf8.h"
#include "settings/oversized_numbers.h"

namespace velvane {

namespace {

// The order is part of the format: in the array form an element's position selects the field, and
// object keys map to the same indices.
constexpr std::string_view kKeys[] = {
    "global_hotkey", "start_minimized", "always_on_top", "compact_mode",
    "window_width",  "window_height",   "window_x",      "window_y",
};
constexpr int kFieldCount = 8;

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

std::string format_optional(const std::optional<double>& value) {
  return value ? format_json_number(*value) : "null";
}

// Writes one field of the record in JSON, by its position.
std::string field_value(const AppConfig& c, int index) {
  switch (index) {
    case 0: {
      std::string s;
      append_json_string(s, c.global_hotkey);
      return s;
    }
    case 1:
      return c.start_minimized ? "true" : "false";
    case 2:
      return c.always_on_top ? "true" : "false";
    case 3:
      return c.compact_mode ? "true" : "false";
    case 4:
      return format_json_number(c.window_width);
    case 5:
      return format_json_number(c.window_height);
    case 6:
      return format_optional(c.window_x);
    default:
      return format_optional(c.window_y);
  }
}

// SAX consumer that types the eight fields and rejects duplicate keys, which
// the library's DOM parser would silently merge.
class ConfigSax {
 public:
  using json = nlohmann::json;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  // Fields the document leaves out keep the values of a default AppConfig.
  AppConfig config;

  bool null() { return scalar(Value::Null, {}); }
  bool boolean(bool v) { return scalar(Value::Bool, {.flag = v}); }
  bool number_integer(number_integer_t v) {
    return scalar(Value::Number, {.number = static_cast<double>(v)});
  }
  bool number_unsigned(number_unsigned_t v) {
    return scalar(Value::Number, {.number = static_cast<double>(v)});
  }
  bool number_float(number_float_t v, const string_t&) {
    return scalar(Value::Number, {.number = v});
  }
  bool string(string_t& v) { return scalar(Value::String, {.text = &v}); }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Container::Object); }
  bool start_array(std::size_t) { return open(Container::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Only keys of the top object count; those of nested objects are let through, repeated or not.
  // -1 marks an unknown key, whose value is then skipped.
  bool key(string_t& k) {
    if (depth_ != 1) return true;
    if (!seen_keys_.insert(k).second) return false;  // any repeated key, unknown ones too
    field_ = -1;
    for (int i = 0; i < kFieldCount; ++i) {
      if (kKeys[i] == k) field_ = i;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  enum class Container { Object, Array };
  enum class Value { Null, Bool, Number, String };
  struct Scalar {
    bool flag = false;
    double number = 0;
    const string_t* text = nullptr;
  };

  // enter_member() has to run before field_ is tested, as it sets field_ for array elements. A
  // container therefore passes at depth 1 only under an unknown object key, and its contents are
  // skipped until the depth is back at 1.
  bool open(Container kind) {
    if (depth_ == 0) {
      top_ = kind;
    } else if (depth_ == 1 && !enter_member()) {
      return false;
    } else if (depth_ == 1 && field_ >= 0) {
      return false;  // a container where a field value is wanted
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  // Called for each direct member of the top value; selects the field an
  // array element maps to. Object members were selected by key().
  bool enter_member() {
    if (top_ == Container::Array) {
      // A ninth element fails the document; a shorter array is accepted, so ["a", true] sets just
      // the hotkey and start_minimized.
      if (position_ >= kFieldCount) return false;
      field_ = position_++;
    }
    return true;
  }

  bool scalar(Value kind, Scalar v) {
    if (depth_ == 0) return false;  // top value must be an object or array
    if (depth_ > 1) return true;    // inside a skipped unknown member
    if (!enter_member()) return false;
    if (field_ < 0) return true;  // unknown key: skipped
    return assign(field_, kind, v);
  }

  // A value of the wrong type fails the whole document. Null is accepted by the window position
  // alone, where it clears the slot.
  bool assign(int field, Value kind, const Scalar& v) {
    switch (field) {
      case 0:
        if (kind != Value::String) return false;
        config.global_hotkey = *v.text;
        return true;
      case 1:
      case 2:
      case 3: {
        if (kind != Value::Bool) return false;
        bool* flags[] = {&config.start_minimized, &config.always_on_top, &config.compact_mode};
        *flags[field - 1] = v.flag;
        return true;
      }
      case 4:
      case 5:
        if (kind != Value::Number) return false;
        (field == 4 ? config.window_width : config.window_height) = v.number;
        return true;
      default: {
        auto& slot = field == 6 ? config.window_x : config.window_y;
        if (kind == Value::Null) {
          slot.reset();
        } else if (kind == Value::Number) {
          slot = v.number;
        } else {
          return false;
        }
        return true;
      }
    }
  }

  // Containers open at the moment: 0 before the top value, 1 among its direct members, more inside
  // a skipped member.
  int depth_ = 0;
  Container top_ = Container::Object;
  int field_ = -1;
  int position_ = 0;
  std::set<std::string> seen_keys_;
};

}  // namespace

std::string format_json_number(double value) {
  if (!std::isfinite(value)) return "null";
  // Zero needs its own branch: its magnitude is below 1e-5 and would come out as 0e+00.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  char buf[64];
  const double magnitude = std::fabs(value);
  // Very small and very large values keep the exponent, as in 1e-06 or 1e+16.
  if (magnitude < 1e-5 || magnitude >= 1e16) {
    auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
    return std::string(buf, end);
  }

  // Shortest digits in scientific form ("d.ddde+XX"), laid out as plain
  // decimal: to_chars's own shortest form would pick "1e+05" for 100000.
  auto end = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific).ptr;
  std::string_view sci(buf, end - buf);
  const auto e_pos = sci.find('e');
  std::string digits;
  // 123.45 arrives as 1.2345e+02 and leaves the digits 12345 and the exponent 2.
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  std::string out = value < 0 ? "-" : "";
  // With exponent 2, three digits go before the point: 12345 gives 123.45. When the digits run out
  // earlier, zeros fill up: 100000 has the digit 1 and the exponent 5, so five zeros and .0
  // follow.
  if (exponent >= 0) {
    const auto int_len = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      out += digits;
      out.append(int_len - digits.size(), '0');
      out += ".0";
    } else {
      out += digits.substr(0, int_len);
      out += '.';
      out += digits.substr(int_len);
    }
  } else {
    // 0.00123 is 1.23e-03: two zeros after the point, then 123.
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string render_config(const AppConfig& config) {
  std::string out;
  out.reserve(128);
  out += "{\n";
  for (int i = 0; i < kFieldCount; ++i) {
    out += "  \"";
    out += kKeys[i];
    out += "\": ";
    out += field_value(config, i);
    out += i + 1 < kFieldCount ? ",\n" : "\n";
  }
  out += "}";
  return out;
}

// Empty input is valid. Each pass drops one decoded character, and the first sequence that does
// not decode ends the check.
bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto character = decode_utf8(bytes);
    if (!character) return false;
    bytes.remove_prefix(character->length);
  }
  return true;
}

Result<AppConfig> parse_config(std::string_view text) {
  // The library skips a leading byte order mark; the file format does not.
  if (text.starts_with("\xEF\xBB\xBF")) return Error{"byte order mark"};
  // The library's lexer takes a NUL byte for the end of its input and would
  // not see what follows; a raw NUL is never valid in a JSON text.
  if (text.find('\0') != std::string_view::npos) return Error{"NUL byte"};
  const std::string masked = mask_oversized_numbers(text);
  ConfigSax sax;
  // true demands that nothing but whitespace follows the top value; false keeps comments an error.
  const bool ok = nlohmann::json::sax_parse(masked.begin(), masked.end(), &sax,
                                            nlohmann::json::input_format_t::json, true, false);
  if (!ok) return Error{"not a valid settings document"};
  return sax.config;
}

}  // namespace velvane
