// How Tarnpack shows an HDF header's fields, the same in the report, the
// map page and its JSON file, and diff: the model type's name and the
// system ids.
#ifndef TARNPACK_HEADER_TEXT_H_
#define TARNPACK_HEADER_TEXT_H_

#include <cstdint>
#include <string>

#include "hdf/hdf.h"

// The name of a model type: "non SuperSet", "SuperSet", "OAK", else
// "unknown".
const char* model_name(int32_t model_type);

// System id 1 in upper-case hexadecimal: the single id of a 12-byte header
// in four digits ("0002"), else its high and low halves ("0000.0000").
std::string system_id1_text(const HdfHeader& header);

// System id 2 ("FFFF.FFFF"); empty for a 12-byte header, which has none.
std::string system_id2_text(const HdfHeader& header);

#endif  // TARNPACK_HEADER_TEXT_H_
