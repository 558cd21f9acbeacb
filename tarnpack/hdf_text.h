// How Tarnpack shows an HDF file's fields, the same in the report, the map
// page and its JSON file, and diff: the model type's name, the system ids,
// how a block's payload is stored.
#ifndef TARNPACK_HDF_TEXT_H_
#define TARNPACK_HDF_TEXT_H_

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

// How a block's payload is stored: "plain", "compressed", or, for a block
// read as compressed whose flag is not 0x80, "compressed/flag ignored".
const char* compression_text(bool compressed, int32_t flag);

#endif  // TARNPACK_HDF_TEXT_H_
