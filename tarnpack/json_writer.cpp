/*
 * Writes JSON as it goes: every value call first runs element(), which reads the stack of open
 * containers and the after_key flag to put a separator before the value, and end() pops the
 * innermost container and writes its closing character.
 */
#include "tarnpack/json_writer.h"

#include "tarnpack/text_escape.h"

void JsonWriter::element() {
  // A value straight after key() follows its ": " with nothing before it; clearing the flag lets
  // the next member get its comma.
  if (after_key) {
    after_key = false;
    return;
  }
  // A value with no container open takes no separator.
  if (open.empty()) return;
  Open& container = open.back();
  if (container.layout == JsonLayout::Lines) {
    // In Lines layout each element starts a line: [1, 2] comes out as "[\n1,\n2\n]".
    out << (container.has_element ? ",\n" : "\n");
  } else if (container.has_element) {
    out << ", ";
  }
  container.has_element = true;
}

JsonWriter& JsonWriter::begin_object(JsonLayout layout) {
  element();
  out << "{";
  open.push_back({'}', layout, false});
  return *this;
}

JsonWriter& JsonWriter::begin_array(JsonLayout layout) {
  element();
  out << "[";
  open.push_back({']', layout, false});
  return *this;
}

JsonWriter& JsonWriter::end() {
  // The record is copied, since pop_back would leave a reference dangling.
  const Open closed = open.back();
  open.pop_back();
  if (closed.layout == JsonLayout::Lines) out << "\n";
  out.append(&closed.close, 1);
  if (open.empty()) out << "\n";
  return *this;
}

JsonWriter& JsonWriter::key(const char* name) {
  element();
  out << json_string(name) << ": ";
  after_key = true;
  return *this;
}

JsonWriter& JsonWriter::text(const std::string& value) {
  element();
  out << json_string(value);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  element();
  out << (value ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::null() {
  element();
  out << "null";
  return *this;
}
