// Test helper: a strict JSON reader, so that tests can check a JSON file a
// program wrote against its documented layout (keys, types, values) rather
// than against its bytes. Rejects anything that is not JSON: trailing
// commas, control characters in strings, invalid escapes, text after the
// value.
#ifndef TESTSUPPORT_JSON_VALUE_H_
#define TESTSUPPORT_JSON_VALUE_H_

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// One parsed value; kind says which field holds it, and the others keep their defaults. An object
// fills both members, for lookup by name, and order, for the names' positions.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;  // String: the decoded text (\uXXXX below 0x100 as that byte, others as UTF-8)
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;
  std::vector<std::string> order;  // member names as they stand

  bool has(const std::string& key) const { return members.count(key) != 0; }
  // A missing name, or any name on a value that is not an object, gives a shared Null value rather
  // than throwing, so a chain such as v["a"]["b"] yields Null.
  const JsonValue& operator[](const std::string& key) const {
    static const JsonValue missing;
    auto it = members.find(key);
    return it == members.end() ? missing : it->second;
  }
  const JsonValue& operator[](size_t i) const { return items.at(i); }
};

// Recursive-descent reader: p_ is the cursor, and each parsing method starts on the first
// character of its construct and leaves p_ just past it, returning false at the first thing that
// is not JSON.
class JsonReader {
 public:
  // Only a reference to text is kept, so the string must outlive every call to read.
  explicit JsonReader(const std::string& text) : s_(text) {}

  // Returns true and fills `out` when the whole text is one JSON value.
  bool read(JsonValue& out) {
    skip();
    if (!value(out)) return false;
    skip();
    // Anything left after the value and its trailing whitespace fails the read: in "{} {}" the
    // cursor stops at the second brace.
    return p_ == s_.size();
  }

 private:
  const std::string& s_;
  size_t p_ = 0;

  void skip() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) {
      ++p_;
    }
  }
  // Matches only the whole word, so "tru" at the end fails; the next character is not checked
  // here, so "truex" fails later, where the x stands.
  bool literal(const char* word) {
    const std::string w(word);
    if (s_.compare(p_, w.size(), w) != 0) return false;
    p_ += w.size();
    return true;
  }
  bool value(JsonValue& v) {
    if (p_ >= s_.size()) return false;
    const char c = s_[p_];
    if (c == '{') return object(v);
    if (c == '[') return array(v);
    if (c == '"') {
      v.kind = JsonValue::Kind::String;
      return string(v.text);
    }
    if (literal("true")) {
      v.kind = JsonValue::Kind::Bool;
      v.boolean = true;
      return true;
    }
    if (literal("false")) {
      v.kind = JsonValue::Kind::Bool;
      return true;
    }
    // null and false rely on the default kind and boolean of a newly made value.
    if (literal("null")) return true;
    return number(v);
  }
  bool number(JsonValue& v) {
    const size_t start = p_;
    if (p_ < s_.size() && s_[p_] == '-') ++p_;
    // At least one digit must follow the optional sign, so an unknown token such as x fails here,
    // as the last branch of value.
    if (p_ >= s_.size() || s_[p_] < '0' || s_[p_] > '9') return false;
    // A zero may not be followed by another digit: "[01]" fails, while "0.5" and "-0" pass.
    if (s_[p_] == '0' && p_ + 1 < s_.size() && s_[p_ + 1] >= '0' && s_[p_ + 1] <= '9') return false;
    while (p_ < s_.size() && ((s_[p_] >= '0' && s_[p_] <= '9') || s_[p_] == '.' || s_[p_] == 'e' ||
                              s_[p_] == 'E' || s_[p_] == '+' || s_[p_] == '-')) {
      ++p_;
    }
    v.kind = JsonValue::Kind::Number;
    v.number = std::strtod(s_.substr(start, p_ - start).c_str(), nullptr);
    return true;
  }
  // Called with p_ on the opening quote; appends the decoded text to out and leaves p_ after the
  // closing quote.
  bool string(std::string& out) {
    ++p_;  // the opening quote
    while (p_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[p_++]);
      if (c == '"') return true;
      // A raw control byte, such as a tab inside the quotes, is refused; bytes from 0x20 up are
      // copied unchanged.
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (p_ >= s_.size()) return false;
      const char e = s_[p_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (p_ + 4 > s_.size()) return false;
          unsigned long code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = s_[p_++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<unsigned long>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<unsigned long>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<unsigned long>(h - 'A' + 10);
            else return false;
          }
          // Worked values: 0x00FF gives the single byte 0xFF, 0x0100 gives 0xC4 0x80, and 0x20AC
          // gives 0xE2 0x82 0xAC.
          if (code < 0x100) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
    }
    // The text ended before a closing quote.
    return false;
  }
  // After a comma a value must follow, so "[1, 2,]" fails when value meets the bracket and number
  // finds no digit.
  bool array(JsonValue& v) {
    v.kind = JsonValue::Kind::Array;
    ++p_;
    skip();
    if (p_ < s_.size() && s_[p_] == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      JsonValue item;
      skip();
      if (!value(item)) return false;
      v.items.push_back(std::move(item));
      skip();
      if (p_ >= s_.size()) return false;
      if (s_[p_] == ']') {
        ++p_;
        return true;
      }
      if (s_[p_++] != ',') return false;
    }
  }
  bool object(JsonValue& v) {
    v.kind = JsonValue::Kind::Object;
    ++p_;
    skip();
    if (p_ < s_.size() && s_[p_] == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      skip();
      if (p_ >= s_.size() || s_[p_] != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip();
      if (p_ >= s_.size() || s_[p_++] != ':') return false;
      skip();
      JsonValue member;
      if (!value(member)) return false;
      if (v.members.count(key) != 0) return false;  // a key twice is not a layout
      // Names go into order only after the duplicate check, so order lists each name in members
      // once, in the order written.
      v.order.push_back(key);
      v.members[key] = std::move(member);
      skip();
      if (p_ >= s_.size()) return false;
      if (s_[p_] == '}') {
        ++p_;
        return true;
      }
      if (s_[p_++] != ',') return false;
    }
  }
};

}  // namespace testsupport

#endif  // TESTSUPPORT_JSON_VALUE_H_
