/*
 * Turns the result of an HDF layout walk into one sentence for display. A read error gets a fixed
 * sentence, and any status other than Illegal gets an empty string. An Illegal walk is worded by
 * its fault, and faults found in a block start with that block's number and file offset.
 */
#include "tarnpack/fault_text.h"

#include "tarnpack/number_text.h"

namespace {

std::string number(uint64_t value) { return std::to_string(value); }

}  // namespace

std::string hdf_fault_text(const HdfLayoutResult& walked, const HdfHeader& header,
                           uint64_t file_size) {
  if (walked.status == HdfReadStatus::ReadError) return "the file cannot be read";
  if (walked.status != HdfReadStatus::Illegal) return "";
  const HdfBlock& block = walked.failed_block;
  const std::string which =
      "block " + number(walked.blocks + 1) + " at " + hex_text(walked.fail_offset, 8);
  switch (walked.fault) {
    case HdfFault::None:
      return "";
    case HdfFault::FileTooLong:
      return "the file is " + number(file_size) + " bytes long, more than any HDF file can be";
    case HdfFault::HeaderCutShort:
      return "the file ends inside its header";
    case HdfFault::HeaderLength:
      return "the header length is " + number(static_cast<uint32_t>(header.header_length)) +
             ", not 12 or 18";
    case HdfFault::HeaderChecksum:
      return "the header checksum " + hex_text(static_cast<uint32_t>(header.header_checksum), 4) +
             " does not match its fields (" + hex_text(walked.computed_header_checksum, 4) + ")";
    case HdfFault::FileLength:
      // The expected length is the data length plus the header length plus 2. For example, a data
      // length of 100 with an 18-byte header expects 120. The uint32_t cast reads the field as
      // unsigned before the 64-bit sum, so the sum cannot overflow.
      return "the file is " + number(file_size) + " bytes long, its header says " +
             number(static_cast<uint64_t>(static_cast<uint32_t>(header.data_length)) +
                    static_cast<uint64_t>(header.header_length) + 2);
    case HdfFault::NextOffsetTooSmall:
      return which + ": next offset " + number(static_cast<uint32_t>(block.next_offset)) +
             " is below 10";
    case HdfFault::PlainCopyPastEnd:
      return which + ": its plain copy of " + number(static_cast<uint32_t>(block.block_length)) +
             " bytes runs past the end of the file";
    case HdfFault::BlockHeaderCutShort:
      return which + ": the file ends inside its block header";
    case HdfFault::BlockPastEnd:
      return which + ": it runs past the end of the file";
    case HdfFault::BlockCutShort:
      return which + ": the file ends inside it";
    case HdfFault::PayloadNotExpanded:
      return which + ": its compressed payload cannot be expanded";
  }
  // Reached only for a fault value outside the cases above.
  return "";
}
