// Pieces shared by the ways a test runs a program on POSIX systems: the
// program's standard streams as unlinked scratch files, and collecting what
// it wrote once it has ended.
#ifndef TESTSUPPORT_POSIX_RUN_H_
#define TESTSUPPORT_POSIX_RUN_H_

#include <sys/types.h>

#include <string>

#include "testsupport/test_support.h"

namespace testsupport {

struct ScratchStreams {
  int in = -1;   // holds the input, positioned at its start
  int out = -1;  // receives standard output
  int err = -1;  // receives standard error
};

// Three scratch files for a program's standard streams, the first holding
// `input`.
ScratchStreams open_scratch_streams(const std::string& input);

// Waits for `pid`, then returns its exit code and what it wrote to `streams`,
// which are closed.
RunResult finish_run(pid_t pid, ScratchStreams& streams);

}  // namespace testsupport

#endif  // TESTSUPPORT_POSIX_RUN_H_
