/*
 * Formats HDF header fields as display text. Model names come from a fixed table. System ids are
 * written in four-digit hex halves, as a single half for a short header and as "high.low"
 * otherwise.
 */
#include "tarnpack/hdf_text.h"

#include "tarnpack/number_text.h"

namespace {

constexpr const char* MODEL_NAMES[4] = {"unknown", "non SuperSet", "SuperSet", "OAK"};

// "XXXX.XXXX": the two 16-bit halves of a system id.
std::string halves_text(int32_t high, int32_t low) {
  std::string text;
  append_hex(text, static_cast<uint32_t>(high), 4);
  text += '.';
  append_hex(text, static_cast<uint32_t>(low), 4);
  return text;
}

}  // namespace

const char* model_name(int32_t model_type) {
  // Any type outside 1 to 3 falls back to entry 0, so MODEL_NAMES is never indexed out of range.
  return (model_type >= 1 && model_type <= 3) ? MODEL_NAMES[model_type] : MODEL_NAMES[0];
}

std::string system_id1_text(const HdfHeader& header) {
  if (header.header_length == HEADER_LENGTH_SHORT) {
    std::string text;
    append_hex(text, static_cast<uint32_t>(header.system_id1_high), 4);
    return text;
  }
  return halves_text(header.system_id1_high, header.system_id1_low);
}

std::string system_id2_text(const HdfHeader& header) {
  if (header.header_length == HEADER_LENGTH_SHORT) return "";
  return halves_text(header.system_id2_high, header.system_id2_low);
}

const char* compression_text(bool compressed, int32_t flag) {
  if (!compressed) return "plain";
  // A block read as compressed stays compressed whatever its flag; the text only notes a flag
  // other than FLAG_COMPRESSED.
  return flag == FLAG_COMPRESSED ? "compressed" : "compressed/flag ignored";
}
