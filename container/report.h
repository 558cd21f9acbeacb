// The listing report: a plain-text description of an HDF file in memory,
// every header field, the file's CRC-32 and each block with its check
// results, written to a ".nfo" file beside the HDF file. Lines end in CR LF.
#ifndef CONTAINER_REPORT_H_
#define CONTAINER_REPORT_H_

#include <string>

#include "container/hdf.h"

// Appends the header section of `file` to `text`.
void format_header_section(const HdfFile& file, std::string& text);
// Appends the section of `block`, numbered `number` (from 1), to `text`.
void format_block_section(const HdfBlock& block, int number, std::string& text);
// Appends the whole report: header section, then every block in chain order.
void format_hdf_report(const HdfFile& file, std::string& text);

// The report's file name: the HDF file name cut at the first "." of its own
// name (the part after the last directory separator, "/" or "\"), plus
// ".nfo". fw.v2.hdf gives fw.nfo, ../fw.hdf gives ../fw.nfo.
std::string report_file_name(const std::string& hdf_file_name);

// Builds the report and writes it whole to report_file_name(file name).
// Returns 1 on success, 0 when the file could not be written (an existing
// report is then left as it was).
int write_listing_report(const HdfFile& file);

#endif  // CONTAINER_REPORT_H_
