// The listing report: a plain-text description of an HDF file,
// every header field, the file's CRC-32 and each block with its check
// results, written to a ".nfo" file beside the HDF file. Lines end in CR LF.
#ifndef TARNPACK_REPORT_H_
#define TARNPACK_REPORT_H_

#include <cstddef>
#include <string>

#include "hdf/hdf.h"
#include "hdf/hdf_image.h"
#include "fileio/file_policy.h"

// Appends the header section of `file` to `text`. Returns where in `text`
// the eight digits of the CRC-32 stand, which a report written as the file
// streams past fills in at the end.
size_t format_header_section(const HdfFile& file, std::string& text);
// Appends the section of `block`, numbered `number` (from 1), to `text`.
void format_block_section(const HdfBlock& block, int number, std::string& text);

// Appends the whole report of a file read whole into memory (hdf_image.h,
// for tests and fuzzers): header section, then every block in chain order;
// the text the streamed report below writes to its file.
void format_hdf_report(const HdfImage& file, std::string& text);

// The stem of the names Tarnpack gives the files it writes about an HDF
// file: the HDF file name cut at the first "." of its own name (the part
// after the last directory separator, "/" or "\"). fw.v2.hdf gives fw,
// ../fw.hdf gives ../fw.
std::string file_stem(const std::string& hdf_file_name);

// The report's file name: the stem and ".nfo".
std::string report_file_name(const std::string& hdf_file_name);

// A report written to its temporary file as it is produced: the header
// section first, then one section per block as the blocks go by, and the
// CRC-32 filled in at the end, when every byte of the file has been seen
// (its field has a fixed width). Nothing is built whole in memory.
struct ReportWriter {
  OutputFile out;
  std::string text;           // the section being formatted
  uint64_t crc_offset = 0;    // where the eight CRC-32 digits stand
  int blocks = 0;             // block sections written
};

// Creates the temporary file of report_file_name(file name). Returns 1, or
// 0 when it cannot be created (writer.out tells why).
int start_report(ReportWriter& writer, const HdfFile& file);

// Appends the header section; the CRC-32 is filled in by finish_report.
// Returns 1, or 0 once a write failed.
int report_header(ReportWriter& writer, const HdfFile& file);

// Appends the next block's section. Returns 1, or 0 once a write failed.
int report_block(ReportWriter& writer, const HdfBlock& block);

// Fills in the file's CRC-32 and renames the report into place. Returns 1,
// or 0 when the report could not be written (an existing report then stays
// as it was, and no temporary file is left).
int finish_report(ReportWriter& writer, uint32_t file_crc32);

#endif  // TARNPACK_REPORT_H_
