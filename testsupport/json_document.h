// Test helper: reading a JSON file a program wrote with a strict, well-kept
// parser (the header-only library of Debian's nlohmann-json3-dev), so that
// tests check the file against its documented layout (members, their order,
// their types, their values) rather than against its bytes. The parser
// refuses anything that is not JSON: ill-formed UTF-8, control characters
// in strings, invalid escapes and lone surrogates, trailing commas, comments,
// text after the value. A member named twice in one object is refused too:
// a layout names each member once.
#ifndef TESTSUPPORT_JSON_DOCUMENT_H_
#define TESTSUPPORT_JSON_DOCUMENT_H_

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace testsupport {

// Objects keep their members in the order they stand.
using Json = nlohmann::ordered_json;

// Parses `text`, which must be exactly one JSON value, into `out`. Returns
// false when it is not, and then says why in `why` (when given).
inline bool parse_json(const std::string& text, Json& out, std::string* why = nullptr) {
  std::vector<std::set<std::string>> open_objects;  // the names each open object has used
  std::string named_twice;
  const Json::parser_callback_t track = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == Json::parse_event_t::object_end) {
      open_objects.pop_back();
    } else if (event == Json::parse_event_t::key && named_twice.empty() &&
               !open_objects.back().insert(parsed.get<std::string>()).second) {
      named_twice = parsed.get<std::string>();
    }
    return true;
  };
  try {
    out = Json::parse(text, track, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const Json::parse_error& e) {
    if (why != nullptr) *why = e.what();
    return false;
  }
  if (!named_twice.empty()) {
    if (why != nullptr) *why = "member \"" + named_twice + "\" named twice in one object";
    return false;
  }
  return true;
}

// The member names of an object, in the order they stand.
inline std::vector<std::string> member_names(const Json& object) {
  std::vector<std::string> names;
  for (const auto& member : object.items()) names.push_back(member.key());
  return names;
}

}  // namespace testsupport

#endif  // TESTSUPPORT_JSON_DOCUMENT_H_
