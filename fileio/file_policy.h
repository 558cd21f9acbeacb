// How the console programs read their inputs and write their outputs: one
// policy for Tarnpack and Quiltor, in one place.
//
// Inputs. Only a regular file is read. It is opened so that a FIFO or a
// device never blocks the open, and refused when it is anything but a
// regular file. Every input opened is remembered for the rest of the job by
// its identity (device and inode; on Windows volume serial number and file
// index), so that no output of the same job can replace it.
//
// Links. A link that another user planted in a folder everyone may write to
// (mode 1777, as /tmp) is not followed, unless the folder is that user's,
// in whatever part of a name it stands, for inputs and outputs alike: a run
// as root would otherwise copy a file only root may read into an output
// others can, or write where her link leads. On POSIX systems every name is
// walked one part at a time (fileio/path_walk_posix.h), so the check is
// made on what is opened, never before it. Such a refusal is AccessDenied.
//
// Outputs. Every output is written to a temporary file in the directory of
// its target, created exclusively (no existing file is ever reused or
// truncated), and renamed over the target only once every byte is written.
// A failed or abandoned output removes its temporary file, so a target is
// either left exactly as it was or holds the complete new content.
// - Replacing: the name is replaced, never what it leads to. A symbolic
//   link is replaced by the new file; the file it led to is
//   neither opened nor changed. A hard link loses this name only: the
//   file's other names keep the old bytes. Of other entries only a regular
//   file is replaced. The new file keeps the read, write and execute bits
//   of a file the caller owns, never its set-uid, set-gid or sticky bit; a
//   new file, a replaced link and a replaced file of another owner get the
//   usual mode (0666 less the umask). A read-only file (no write bit for
//   anyone, or none the caller has) is refused and stays as it is, also for
//   root. These rules keep a run as root in a folder others may write to
//   (as /tmp) from replacing a file elsewhere through a planted link or
//   handing out a planted set-id mode.
// - Temporary names are random (80 bits), so another user cannot squat
//   them in advance; they are created exclusively and never through a link.
// - Creating: an output that must be new (an HDF file that pack builds) is
//   renamed into place only where no entry of that name exists, in one step
//   with the check, so two jobs racing for one name cannot both succeed.
// - No output replaces an input or an earlier output of the same job: the
//   target's identity is compared with theirs right before the rename. A
//   link to such a file is refused as well: its maker most likely meant it.
// - No fsync: like the common file tools, the programs leave the data to the
//   file system's own write-back. The rename makes a new file visible only
//   when complete; the inputs are never touched, so a job interrupted by a
//   power loss is simply run again. An fsync per file costs about 3 ms here,
//   10 seconds for an unpack that writes 3,000 files.
//
// Interruption. SIGINT, SIGTERM and SIGHUP only set a flag; the jobs check
// it between pieces of work and throw JobInterrupted, so that every output
// is abandoned (its temporary file removed) on the way out; the driver then
// ends the process with the same signal. SIGXFSZ and SIGPIPE are ignored, so
// a file-size limit and a closed pipe become ordinary write errors.
#ifndef FILEIO_FILE_POLICY_H_
#define FILEIO_FILE_POLICY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the system says about a file's identity. Two open files or paths are
// the same file when both identities are known and equal.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int known = 0;
};

int same_file(const FileIdentity& a, const FileIdentity& b);

// Whether two names name the same entry of one directory by the system's
// rules for names alone: equal bytes on POSIX systems; on Windows letters in
// either case and trailing dots and blanks ignored. For names of files that
// do not exist yet, where identities cannot tell.
int same_file_name(const std::string& a, const std::string& b);

// The identity of the file `path` leads to (links followed). Returns 1, or
// 0 when there is no such file.
int identity_of_path(const std::string& path, FileIdentity& id);

// Why an operation failed, in the kinds the programs tell apart. `error` of
// the records below keeps the system's own error number as well.
enum class FileFailure {
  None,
  NotFound,       // no such file
  InvalidName,    // a directory on the way does not exist, or a name is too long
  TooManyOpen,    // no file handle left
  AccessDenied,   // permission refused, read-only, a directory or another special file
  DiskFull,       // no space left, or the file size limit reached
  Exists,         // a new file's name is taken
  WouldReplaceInput,  // the target is an input or an earlier output of this job
  ShortRead,      // the file ended before the bytes expected
  Other,          // any other system error
};

// ---- Inputs ---------------------------------------------------------------

// An input file open for reading. Closed when the record goes away.
struct InputFile {
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  intptr_t handle = -1;  // descriptor (POSIX) or HANDLE (Windows); -1 when closed
  uint64_t size = 0;     // the length the system reported when it was opened
  FileIdentity id;
  FileFailure failure = FileFailure::None;
  int error = 0;
};

// Opens the regular file `path` for reading, without ever blocking on a
// FIFO or device, and remembers its identity as an input of this job.
// Returns 1, or 0 with `failure`/`error` set (a directory or any other
// entry that is not a regular file gives AccessDenied).
int open_input(InputFile& file, const std::string& path);

// Reads up to `size` bytes. Returns the number read, 0 at the end of the
// file, or -1 on an error (with `failure`/`error` set).
long read_input(InputFile& file, uint8_t* data, size_t size);

// Reads exactly `size` bytes unless the file ends first. Returns the number
// read (less than `size` only at the end of the file), or -1 on an error.
long read_input_fully(InputFile& file, uint8_t* data, size_t size);

// Reads up to `size` bytes at `offset`, leaving the position of read_input
// alone. Returns the number read (0 past the end), or -1 on an error.
long read_input_at(InputFile& file, uint64_t offset, uint8_t* data, size_t size);

void close_input(InputFile& file);

// Remembers `id` as a file that no output of this job may replace.
void protect_file(const FileIdentity& id);

// Forgets every file remembered so far and reads the umask again: the next
// job starts afresh. For a process that runs several jobs, as the tests do.
void forget_protected_files();

// ---- Outputs --------------------------------------------------------------

enum class OutputMode {
  Replace,    // create the target or replace the regular file it leads to
  CreateNew,  // create the target; fail with Exists when anything has its name
};

// An output being written. Abandoned (temporary file removed) when the
// record goes away without a successful commit_output.
struct OutputFile {
  OutputFile() = default;
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::string target;     // the name the file gets
  std::string temp_path;  // empty when there is no temporary file
  FileIdentity temp_id;   // the temporary file as made, to know it again
  intptr_t handle = -1;   // -1 while the temporary file is closed
  OutputMode mode = OutputMode::Replace;
  uint32_t final_mode = 0;  // permission bits the file gets (POSIX)
  uint64_t size = 0;        // bytes written so far
  std::vector<uint8_t> buffer;  // pending bytes when buffered
  size_t buffered = 0;
  FileFailure failure = FileFailure::None;  // the first failure; later writes are dropped
  int error = 0;
};

// Prepares `path`: checks that it may be written as `mode` asks and
// creates the temporary file beside it. `buffer_size` bytes of buffer
// gather small writes (0: every write goes straight to the file). Returns
// 1, or 0 with `failure`/`error` set and nothing left behind.
int open_output(OutputFile& file, const std::string& path, OutputMode mode,
                size_t buffer_size = 0);

// Whether any entry has the name `path`: a file, a folder, or a link, live
// or dangling (the name itself, not followed). For a message told before the
// work starts; open_output with CreateNew decides for good.
int name_taken(const std::string& path);

// Creates an output's temporary file in `directory` before its name is
// known; retarget_output names it. Returns 1, or 0 with the failure set.
int open_output_in_directory(OutputFile& file, const std::string& directory, OutputMode mode);

// Gives the output another target, as open_output would check it, keeping
// what was written. For outputs whose final name is decided after their
// content (the numbered raw block files of unpack). Returns 1, or 0 with
// `failure`/`error` set.
int retarget_output(OutputFile& file, const std::string& path);

// Appends `size` bytes. Returns 1, or 0 once anything has failed.
int write_output(OutputFile& file, const void* data, size_t size);

// Overwrites `size` bytes at `offset`, which must lie inside what was
// written. Returns 1 or 0 like write_output.
int write_output_at(OutputFile& file, uint64_t offset, const void* data, size_t size);

// Closes the temporary file for now; the next write opens it again. For
// jobs that keep more outputs going than file handles allow.
void suspend_output(OutputFile& file);

// Renames the complete file into place. Returns 1, or 0 with
// `failure`/`error` set, the temporary file removed and the target as it was.
// On success the new file counts as an output of this job (see above).
int commit_output(OutputFile& file);

// Removes the temporary file; the target stays as it was.
void abandon_output(OutputFile& file);

// Compares two complete temporary or committed files byte for byte.
// Returns 1 when both can be read and hold the same bytes.
int same_content(const std::string& path_a, const std::string& path_b);

// ---- Interruption ---------------------------------------------------------

struct JobInterrupted {
  int signal_number;
};

// Installs the handlers described above. Called once at program start with
// the program's short name, which also begins the names of its temporary
// files (".tarnpack-....tmp").
void install_interrupt_handlers(const char* program);

// Throws JobInterrupted when a stop was asked for.
void check_interrupted();

// The signal that asked the job to stop, or 0.
int interrupt_signal();

// Ends the process the way `signal_number` would have ended it.
[[noreturn]] void end_by_signal(int signal_number);

#endif  // FILEIO_FILE_POLICY_H_
