// Test helper: checks compressed streams with an independent LZH archiver.
// Each stream is wrapped as a level-0 archive member of method "-lh5-"
// (packed size, original size, CRC-16/ARC of the original bytes, header
// checksum) and the archiver extracts the members.
#ifndef CODEC_LZH_ORACLE_H_
#define CODEC_LZH_ORACLE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/test_support.h"

namespace lzh_oracle {

using testsupport::Bytes;

// CRC-16/ARC (reflected polynomial 0xA001, initial value 0), computed here
// independently of the container's checksum module.
uint16_t crc16_arc(const uint8_t* data, size_t size);

// One level-0 archive member named `name` holding `packed`, the compressed
// form of `original`.
Bytes level0_member(const std::string& name, const Bytes& packed, const Bytes& original);

// Path of the independent extractor, or nothing when it is not installed or
// cannot run on this system.
std::optional<std::string> extractor_path();

struct Member {
  Bytes packed;    // the compressed stream
  Bytes original;  // the bytes it must expand to
};

// Extracts every member with the independent extractor and returns, per
// member, the bytes it produced (empty when it produced no file). `log`
// receives the extractor's output for failure messages.
std::vector<Bytes> extract(const std::vector<Member>& members, std::string* log);

}  // namespace lzh_oracle

#endif  // CODEC_LZH_ORACLE_H_
