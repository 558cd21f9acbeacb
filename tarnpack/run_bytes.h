// Names the runs of a plan as unpack names them, reading the file once
// more for the runs that only their bytes tell apart (those that share a
// type, position and size with another run): their bytes are gathered in
// temporary files in the temporary folder and compared byte for byte, runs
// of different CRC-32 never. Only the blocks of those runs are expanded,
// each on a decoder of its own as if it stood alone; a stream that reaches
// back into the blocks before it makes the file be expanded once in file
// order from its start instead, as list expands it.
#ifndef TARNPACK_RUN_BYTES_H_
#define TARNPACK_RUN_BYTES_H_

#include <cstdint>
#include <string>

#include "fileio/file_policy.h"
#include "tarnpack/run_plan.h"

enum class RunBytesStatus {
  Ok,
  CannotRead,   // the file could not be read again
  Illegal,      // a payload of those runs cannot be expanded: they keep no name
  SpillFull,    // the temporary folder has no room for the runs' bytes
  SpillFailed,  // their temporary files could not be made or written
};

// Names the runs of `plan`, which was built from the first `blocks` blocks
// of `in` (open; read from its start again here, as far as those blocks).
// Runs that only their bytes tell apart keep empty names when their bytes
// cannot be had (any status but Ok); `spill_folder` is the folder tried.
RunBytesStatus name_runs_from_file(InputFile& in, RunPlan& plan, uint64_t blocks,
                                   std::string& spill_folder);

#endif  // TARNPACK_RUN_BYTES_H_
