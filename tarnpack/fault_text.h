// Why an HDF file fails its checks, in the sentence the map page, its JSON
// file and their tests show: the library returns which rule a file breaks
// and where (hdf/hdf_check.h), the program words it here.
#ifndef TARNPACK_FAULT_TEXT_H_
#define TARNPACK_FAULT_TEXT_H_

#include <cstdint>
#include <string>

#include "hdf/hdf.h"
#include "hdf/hdf_layout.h"

// The reason the walk `walked` of a file of `file_size` bytes, whose header
// fields are `header`, stopped: "the header length is 16, not 12 or 18",
// "block 2 at 0x00000021: next offset 4 is below 10", ...; empty when it
// did not fail.
std::string hdf_fault_text(const HdfLayoutResult& walked, const HdfHeader& header,
                           uint64_t file_size);

#endif  // TARNPACK_FAULT_TEXT_H_
