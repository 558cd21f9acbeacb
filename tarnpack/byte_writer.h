// Where the bytes of a map or diff writer go, in order: an output file of
// the job, or standard output for a pipe. A writer hands its bytes over in
// pieces; each call returns 1, or 0 once bytes could not be written.
#ifndef TARNPACK_BYTE_WRITER_H_
#define TARNPACK_BYTE_WRITER_H_

#include <cstddef>
#include <functional>

#include "fileio/file_policy.h"

using ByteWriter = std::function<int(const char* data, size_t size)>;

// Bytes appended to `out` (open, uncommitted), which must outlive the
// writer.
inline ByteWriter output_writer(OutputFile& out) {
  return [&out](const char* data, size_t size) { return write_output(out, data, size); };
}

#endif  // TARNPACK_BYTE_WRITER_H_
