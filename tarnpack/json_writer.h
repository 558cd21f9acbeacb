// A JSON document written as it is made, for the JSON files of map and diff:
// objects and arrays are opened and closed, members named and values
// given, and the writer puts the commas and line breaks in their places and
// escapes every text (json_string). The document streams to a TextSink, so
// however many blocks a file has, nothing is held whole.
//
// Each object or array lays its elements out inline ({"a": 1, "b": 2}) or
// one to a line, so that a file reads one block, run or range to a line.
#ifndef TARNPACK_JSON_WRITER_H_
#define TARNPACK_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "tarnpack/text_sink.h"

enum class JsonLayout { Inline, Lines };

struct JsonWriter {
  explicit JsonWriter(TextSink& sink) : out(sink) {}

  TextSink& out;
  // The objects and arrays open, innermost last.
  struct Open {
    char close;         // '}' or ']'
    JsonLayout layout;
    bool has_element;   // a member or element was written
  };
  std::vector<Open> open;
  bool after_key = false;  // a member was named and its value is next

  JsonWriter& begin_object(JsonLayout layout = JsonLayout::Inline);
  JsonWriter& begin_array(JsonLayout layout = JsonLayout::Inline);
  // Closes the innermost object or array (one is open); the document ends
  // with a line break after the outermost.
  JsonWriter& end();
  // Names the member whose value follows (in an object).
  JsonWriter& key(const char* name);
  JsonWriter& text(const std::string& value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T> &&
                                                    !std::is_same_v<T, bool>>>
  JsonWriter& number(T value) {
    element();
    out << value;
    return *this;
  }

  // Puts what stands before a value: nothing after a key, else a comma
  // and, in a container laid out in lines, a line break.
  void element();
};

#endif  // TARNPACK_JSON_WRITER_H_
