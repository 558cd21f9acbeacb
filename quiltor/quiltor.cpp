#include "quiltor/quiltor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <new>
#include <ostream>

#include "fileio/console.h"
#include "fileio/file_policy.h"
#include "fileio/dir_search.h"

namespace {

constexpr uint64_t ADDRESS_LIMIT = 0xFFFFFFFFu;

// Where a run failed; shown as the code position of the error report.
constexpr uint32_t SITE_COLLECT = 1;
constexpr uint32_t SITE_ASSEMBLE = 2;
constexpr uint32_t SITE_WRITE = 3;
constexpr uint32_t SITE_CONSOLE = 4;

// Kinds of failure named in the error report.
constexpr const char* KIND_IO = "InputOutputError";
constexpr const char* KIND_CONVERSION = "ConversionError";
constexpr const char* KIND_MEMORY = "MemoryError";

constexpr const char* BANNER =
    "\r\n"
    "Quiltor - 1.0 [11/06/2003]\r\n"
    "Coded by Brannoc!\r\n"
    "https://quiltor.example.org/\r\n"
    "\r\n";

constexpr const char* USAGE =
    "ERROR: Not enough params!\r\n"
    "\r\n"
    "USAGE: Quiltor files output\r\n"
    "\r\n"
    "EXAMPLE: Quiltor 93*.bin hdfbin-3-010000.raw\r\n"
    "EXAMPLE: Quiltor 9F*.bin hdfbin-1-000000.raw\r\n";

// One segment file: its start text as the directory holds it, and its
// address range [start, end).
struct Segment {
  std::string start_text;
  uint32_t start;
  uint64_t end;
};

// Ascending by start address, then by end address; the start text breaks
// the remaining ties so that the order never depends on the search.
// Segment entries compare without regard to letter case: 93a00000.bin and
// 93A00000.bin of one length are one entry.
int compare_start_texts(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::toupper(static_cast<unsigned char>(a[i]));
    const int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool segment_before(const Segment& a, const Segment& b) {
  if (a.start != b.start) return a.start < b.start;
  if (a.end != b.end) return a.end < b.end;
  return compare_start_texts(a.start_text, b.start_text) < 0;
}

bool same_segment(const Segment& a, const Segment& b) {
  return a.start == b.start && a.end == b.end && compare_start_texts(a.start_text, b.start_text) == 0;
}

// Bytes read or written between two looks at whether the run was asked to
// stop: a few milliseconds of work.
constexpr size_t PIECE = 16u << 20;

// The report's text for a failed file operation.
std::string failure_text(FileFailure failure, int error) {
  switch (failure) {
    case FileFailure::NotFound:
      return "File not found";
    case FileFailure::InvalidName:
      return "Invalid filename";
    case FileFailure::TooManyOpen:
      return "Too many open files";
    case FileFailure::AccessDenied:
      return "File access denied";
    case FileFailure::ShortRead:
      return "Read beyond end of file";
    case FileFailure::DiskFull:
      return "Disk full";
    case FileFailure::None:
    case FileFailure::Exists:
    case FileFailure::WouldReplaceInput:
    case FileFailure::Other:
      break;
  }
  return "I/O error " + std::to_string(error);
}

// Reads the first `size` bytes of the segment file `path` into `dest`, in
// pieces, looking between them whether the run was asked to stop. Never
// stores more than `size` bytes, however long the file has grown. Returns
// 1, or 0 with `file.failure` set (ShortRead when the file holds fewer).
int read_segment(InputFile& file, const std::string& path, uint8_t* dest, uint64_t size) {
  if (!open_input(file, path)) return 0;
  // Bytes [0, got) of dest hold the file's first got bytes.
  uint64_t got = 0;
  while (got < size) {
    check_interrupted();
    const size_t want = static_cast<size_t>(size - got < PIECE ? size - got : PIECE);
    const long n = read_input_fully(file, dest + got, want);
    if (n < 0) return 0;
    if (static_cast<size_t>(n) < want) {
      file.failure = FileFailure::ShortRead;
      return 0;
    }
    got += want;
  }
  close_input(file);
  return 1;
}

// Writes the image as `path`: a new file in its place once every byte is
// written (see fileio/file_policy.h). Returns 1, or 0 with `file.failure`
// set and any earlier file `path` as it was.
int write_image(OutputFile& file, const std::string& path, OutputMode mode, const uint8_t* image,
                uint64_t size) {
  if (!open_output(file, path, mode)) return 0;
  // Bytes [0, done) of the image are written.
  uint64_t done = 0;
  while (done < size) {
    check_interrupted();
    const size_t want = static_cast<size_t>(size - done < PIECE ? size - done : PIECE);
    if (!write_output(file, image + done, want)) return 0;
    done += want;
  }
  check_interrupted();
  return commit_output(file);
}

// Prints the error report on `err` after flushing `out`, and gives the
// exit code that goes with it.
int report_failure(std::ostream& out, std::ostream& err, const std::string& module_name,
                   const char* kind, uint32_t site, std::string text) {
  out.flush();
  if (text.empty() || text.back() != '.') text += '.';
  char position[9];
  std::snprintf(position, sizeof position, "%08X", static_cast<unsigned>(site));
  err << "Exception " << kind << " in module " << module_name << " at " << position << ".\r\n"
      << text << "\r\n\r\n";
  err.flush();
  return EXIT_REPORTED;
}

}  // namespace

int parse_start_address(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() > 8) return 0;
  uint32_t v = 0;
  for (char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else
      return 0;
    v = (v << 4) | digit;
  }
  *value = v;
  return 1;
}

int is_segment_name(const std::string& path) {
  const std::string name = base_name(path);
  if (name.size() != 12) return 0;
  for (size_t i = 0; i < 8; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return 0;
  }
  std::string extension = name.substr(8);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".bin" ? 1 : 0;
}

std::vector<std::string> split_command_line(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  auto is_space = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (true) {
    while (i < line.size() && is_space(line[i])) ++i;
    if (i == line.size()) break;
    std::string arg;
    while (i < line.size() && !is_space(line[i])) {
      if (line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') arg += line[i++];
        if (i < line.size()) ++i;  // the closing quote
      } else {
        arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

namespace {

// The run after the usage check; run_quiltor reports what it throws.
int join_segments(const std::vector<std::string>& args, const std::string& module_name,
                  const std::string& directory, std::ostream& out, std::ostream& err) {
  // Every name counts from `directory`, also one with a leading separator.
  const std::string prefix = directory_prefix(directory);
  uint32_t lowest_start = 0xFFFFFFFFu;
  uint64_t highest_end = 0;
  std::vector<Segment> segments;

  // Collect: every match is a segment, taken by its bare name in the
  // working directory, unless it is a folder or another entry that holds no
  // file (dir_search.h says which entries are passed over and which are
  // kept, a dangling link among them, to fail when read). Each file opened
  // counts as an input of the run, which the image may not replace.
  std::vector<std::string> matches;
  search_directory(prefix + args[0], &matches);
  for (const std::string& name : matches) {
    check_interrupted();
    if (entry_kind(prefix + name, nullptr) == EntryKind::NotAFile) continue;
    size_t dot = name.rfind('.');
    std::string start_text = dot == std::string::npos ? name : name.substr(0, dot);

    InputFile file;
    if (!open_input(file, prefix + name)) {
      return report_failure(out, err, module_name, KIND_IO, SITE_COLLECT,
                            failure_text(file.failure, file.error));
    }
    const uint64_t size = file.size;
    close_input(file);
    uint32_t start = 0;
    if (!parse_start_address(start_text, &start)) {
      return report_failure(out, err, module_name, KIND_CONVERSION, SITE_COLLECT,
                            "'$0" + start_text + "' is not a valid integer value");
    }
    uint64_t end = static_cast<uint64_t>(start) + size;
    segments.push_back(Segment{start_text, start, end});
    if (start < lowest_start) lowest_start = start;
    if (end > highest_end) highest_end = end;
  }
  // Stable, so that of two entries that are equal the one found first stays.
  std::stable_sort(segments.begin(), segments.end(), segment_before);
  segments.erase(std::unique(segments.begin(), segments.end(), same_segment), segments.end());

  // Overlaps: every later segment that starts before segment i ends. The
  // list is sorted by start, so those form one run right after i.
  for (size_t i = 0; i < segments.size(); ++i) {
    for (size_t j = i + 1; j < segments.size() && segments[j].start < segments[i].end; ++j) {
      out << "WARNING: " << segments[j].start_text << ".bin overlapping " << segments[i].start_text
          << ".bin\r\n";
    }
  }

  // The image must cover at least one address and end within the 32-bit
  // address space, so that every end address fits in eight digits.
  if (segments.empty() || lowest_start == 0xFFFFFFFFu || highest_end == 0 ||
      highest_end > ADDRESS_LIMIT) {
    out << "ERROR: Address range!\r\n";
    out.flush();
    return EXIT_NO_RANGE;
  }

  // Assemble: the image starts zeroed; each segment goes to its offset in
  // ascending order, so where segments overlap the higher start wins.
  const uint64_t image_size = highest_end - lowest_start;
  std::unique_ptr<uint8_t, decltype(&std::free)> image(nullptr, &std::free);
  if (image_size < SIZE_MAX) {
    // One byte more than the image: an image of 0 bytes (only empty
    // segments) still gets a buffer, where calloc(0) may give a null
    // pointer that would read as no memory.
    image.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(image_size) + 1, 1)));
  }
  if (image == nullptr) {
    return report_failure(out, err, module_name, KIND_MEMORY, SITE_ASSEMBLE, "Out of memory");
  }
  for (const Segment& seg : segments) {
    InputFile file;
    // Only the size measured while collecting is read, so the bytes stay
    // inside the image whatever the file holds now.
    if (!read_segment(file, prefix + seg.start_text + ".bin",
                      image.get() + (seg.start - lowest_start), seg.end - seg.start)) {
      return report_failure(out, err, module_name, KIND_IO, SITE_ASSEMBLE,
                            failure_text(file.failure, file.error));
    }
  }

  // More arguments than two mostly mean that a shell expanded an unquoted
  // pattern: the second one is then a segment, not the image's name. So
  // the image then only takes a name that no file has. A pattern that
  // expanded to exactly two segments looks like a proper call; there the
  // image's name tells: an existing file named like a segment (an address
  // and ".bin") is not replaced either.
  const bool expanded = args.size() > 2;
  const bool segment_named = is_segment_name(args[1]);
  OutputFile file;
  if (!write_image(file, prefix + args[1],
                   expanded || segment_named ? OutputMode::CreateNew : OutputMode::Replace,
                   image.get(), image_size)) {
    std::string text;
    if (file.failure == FileFailure::Exists) {
      text = "Output file " + args[1] +
             (expanded ? " exists and more than two arguments were given"
                       : " exists and is named like a segment") +
             ": quote the segment pattern, as in '93*.bin'";
    } else if (file.failure == FileFailure::WouldReplaceInput) {
      text = "Output file " + args[1] + " is one of the segments";
    } else {
      text = failure_text(file.failure, file.error);
    }
    return report_failure(out, err, module_name, KIND_IO, SITE_WRITE, text);
  }
  out.flush();
  return EXIT_DONE;
}

}  // namespace

int finish_quiltor_console(int code, int failures, const std::string& module_name,
                           std::ostream& out, std::ostream& err) {
  if (failures == 0) return code;
  if (!(failures & CONSOLE_ERROR_FAILED) && (failures & CONSOLE_OUTPUT_FAILED)) {
    report_failure(out, err, module_name, KIND_IO, SITE_CONSOLE, "Cannot write to standard output");
  } else if (!(failures & CONSOLE_OUTPUT_FAILED)) {
    out << "ERROR: Cannot write to standard error!\r\n";
    out.flush();
  }
  return EXIT_REPORTED;
}

int run_quiltor(const std::vector<std::string>& args, const std::string& module_name,
                const std::string& directory, std::ostream& out, std::ostream& err,
                std::istream& in) {
  out << BANNER;
  if (args.size() < ARGUMENTS_NEEDED) {
    out << USAGE;
    out.flush();
    std::string line;
    std::getline(in, line);
    return EXIT_DONE;
  }
  // A new run: files read by an earlier run in this process may be written.
  forget_protected_files();
  try {
    return join_segments(args, module_name, directory, out, err);
  } catch (const std::bad_alloc&) {
    return report_failure(out, err, module_name, KIND_MEMORY, SITE_ASSEMBLE, "Out of memory");
  }
}
