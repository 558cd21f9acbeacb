/*
 * Formats the listing report of an HDF file as CR LF text, either whole from a parsed image or
 * streamed section by section into a ReportWriter's output file. The header section comes first,
 * with the CRC-32 written as exactly eight hex digits. format_header_section returns where those
 * digits stand, so the streamed path can write a placeholder and overwrite it in place once the
 * whole file has been read. Block sections follow, numbered from 1 in arrival order. Calls on a
 * writer go start_report, report_header, report_block for each block, then finish_report.
 */
#include "tarnpack/report.h"

#include <cstdarg>
#include <cstdio>

#include "tarnpack/hdf_text.h"
#include "tarnpack/number_text.h"

namespace {

// Appends printf-style formatted text to `text`, however long it gets.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void append_format(std::string& text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf consumes `args`, so a copy is kept for the second pass that a longer text
  // needs.
  va_copy(again, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text.append(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&big[0], big.size(), format, again);
    text.append(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

}  // namespace

size_t format_header_section(const HdfFile& file, std::string& text) {
  const HdfHeader& h = file.header;
  std::string system_id;
  // A header length other than the two known ones leaves system_id empty, so its line is blank.
  if (h.header_length == HEADER_LENGTH_SHORT) {
    system_id = "System ID        : (" + system_id1_text(h) + ")";
  } else if (h.header_length == HEADER_LENGTH_LONG) {
    system_id = "System ID (1)    : (" + system_id1_text(h) + ")\r\nSystem ID (2)    : (" +
                system_id2_text(h) + ")";
  }
  text += "HDF Information File\r\n";
  text += "--------------------\r\n";
  text += "\nHDF Filename     : ";
  text += file.file_name;  // kept whole, whatever its length
  text += "\r\n";
  text += "CRC-32           : 0x";
  // This is an offset within `text` and counts whatever it held before the call.
  const size_t crc_digits = text.size();
  append_hex(text, file.file_crc32, 8);
  text += "\r\n";
  append_format(text, "\r\nHeader length    : %d Bytes\r\n", static_cast<int>(h.header_length));
  append_format(text, "Header Checksum  : 0x%04X (%s)\r\n",
                static_cast<unsigned>(h.header_checksum),
                h.header_checksum_ok ? "ok" : "checksum error");
  append_format(text, "Model Type       : %d (%s Model)\r\n", static_cast<int>(h.model_type),
                model_name(h.model_type));
  text += system_id;
  text += "\r\n";
  append_format(text, "Number of Blocks : %d\r\n", static_cast<int>(h.number_of_blocks));
  append_format(text, "Data Length      : %ld Bytes (%s)\r\n", static_cast<long>(h.data_length),
                h.length_ok ? "ok" : "file length mismatch");
  return crc_digits;
}

void format_block_section(const HdfBlock& block, int number, std::string& text) {
  // Every block has one: written by hand, with the characters the format
  // "\r\nBlock (%d) found at Position 0x%08X.\r\n" and the lines after it
  // give.
  text += "\r\nBlock (";
  append_decimal(text, number);
  text += ") found at Position 0x";
  // Widths are minimums, so a value wider than its width prints all its digits.
  append_hex(text, static_cast<unsigned>(block.file_position), 8);
  text += ".\r\nNext Offset      : ";
  append_decimal(text, block.next_offset);
  text += "\r\nBlock Checksum   : 0x";
  append_hex(text, static_cast<unsigned>(block.block_checksum), 4);
  text += block.checksum_ok ? " (ok)\r\nBlock Type       : " : " (crc error)\r\nBlock Type       : ";
  append_decimal(text, block.block_type);
  text += " (";
  text += compression_text(block.compressed != 0, block.flag);
  text += ")\r\nBlock length     : ";
  append_decimal(text, block.block_length);
  text += " Bytes\r\nMemory Position  : 0x";
  append_hex(text, static_cast<unsigned>(block.memory_position), 6);
  text += "\r\n";
}

std::string file_stem(const std::string& hdf_file_name) {
  size_t own = hdf_file_name.find_last_of("/\\");
  // Only a "." in the file's own name can cut it. For "dir.x/fw" no dot follows the separator, so
  // find returns npos and substr keeps the whole name.
  own = own == std::string::npos ? 0 : own + 1;
  return hdf_file_name.substr(0, hdf_file_name.find('.', own));
}

std::string report_file_name(const std::string& hdf_file_name) {
  return file_stem(hdf_file_name) + ".nfo";
}

namespace {

// Reports go out through a buffer of this size: a block's section is about
// 200 bytes.
constexpr size_t REPORT_BUFFER = 64 * 1024;

}  // namespace

int start_report(ReportWriter& writer, const HdfFile& file) {
  writer.blocks = 0;
  return open_output(writer.out, report_file_name(file.file_name), OutputMode::Replace,
                     REPORT_BUFFER);
}

int report_header(ReportWriter& writer, const HdfFile& file) {
  writer.text.clear();
  // The copy carries only the header and the name. The eight digits written here are therefore
  // those of a default HdfFile, and finish_report overwrites them.
  HdfFile without_crc;
  without_crc.header = file.header;
  without_crc.file_name = file.file_name;
  // writer.text was cleared above, so the digits' place in the file is the output's size before
  // this write plus their place in the section.
  writer.crc_offset = writer.out.size + format_header_section(without_crc, writer.text);
  return write_output(writer.out, writer.text.data(), writer.text.size());
}

int report_block(ReportWriter& writer, const HdfBlock& block) {
  writer.text.clear();
  format_block_section(block, ++writer.blocks, writer.text);
  return write_output(writer.out, writer.text.data(), writer.text.size());
}

int finish_report(ReportWriter& writer, uint32_t file_crc32) {
  std::string digits;
  append_hex(digits, file_crc32, 8);
  // These are the same eight-digit width as the placeholder, so nothing after them moves.
  write_output_at(writer.out, writer.crc_offset, digits.data(), digits.size());
  return commit_output(writer.out);
}

void format_hdf_report(const HdfImage& file, std::string& text) {
  // The returned offset is not needed here, because `file` already carries its CRC-32.
  format_header_section(file, text);
  int number = 1;
  for (const HdfBlock& block : file.blocks) format_block_section(block, number++, text);
}
