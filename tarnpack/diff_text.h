// diff's console text: the header fields that differ, the memory ranges
// with an excerpt of their bytes, the packing differences and a last line
// with the totals.
#ifndef TARNPACK_DIFF_TEXT_H_
#define TARNPACK_DIFF_TEXT_H_

#include <string>

#include "tarnpack/hdf_diff.h"

// The text for `result`, each line ended by CR LF.
std::string format_diff_text(const DiffResult& result);

#endif  // TARNPACK_DIFF_TEXT_H_
