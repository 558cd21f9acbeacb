#include "tarnpack/options.h"

#include "tarnpack/scan.h"

namespace {

void lower_case(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

bool is_packing(ToolCommand command) {
  return command == ToolCommand::Pack || command == ToolCommand::Compress;
}

// "<letter>=%d" with a value in [low, high]. What follows the number is not
// examined.
bool scan_setting(const std::string& text, int64_t low, int64_t high, int32_t* out) {
  const char* p = text.c_str() + 1;
  int64_t v;
  if (!scan_literal(&p, '=') || !scan_decimal(&p, &v) || v < low || v > high) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// One -t list: every item is "%d#%x" (type, optional position).
int parse_selections(const std::string& list, ToolOptions& options) {
  for (const std::string& part : split_list(list, ',')) {
    const char* p = part.c_str();
    int64_t type;
    if (!scan_decimal(&p, &type)) return -1;
    // A block type is one byte in the file; no other number names a type.
    if (type < 0 || type > 255) return -1;
    BlockSelection sel;
    sel.block_type = static_cast<int32_t>(type);
    if (scan_literal(&p, '#')) {
      uint32_t position;
      int fits;
      if (scan_hex(&p, &position, &fits)) {
        if (!fits) return -1;  // more than 32 bits cannot name a memory position
        // Every 32-bit position names itself, ffffffff (and "-1", which
        // reads as ffffffff) included: "any position" is an item without
        // "#", so a position written out never silently selects another.
        sel.memory_position = static_cast<int64_t>(position);
      }
    }
    sel.flag = options.pending_flag;
    sel.max_block_size = options.pending_max_block_size;
    options.selections.push_back(sel);
  }
  return 0;
}

// "id%1d=%04x.%04x"; returns the number of fields read, like formatted input.
int scan_system_id_pair(const std::string& text, int64_t* digit, uint32_t* high, uint32_t* low) {
  const char* p = text.c_str();
  int fits;
  if (!scan_literal(&p, 'i') || !scan_literal(&p, 'd')) return 0;
  if (!scan_decimal(&p, digit, 1)) return 0;
  if (!scan_literal(&p, '=') || !scan_hex(&p, high, &fits, 4)) return 1;
  if (!scan_literal(&p, '.') || !scan_hex(&p, low, &fits, 4)) return 2;
  return 3;
}

int parse_system_id(const std::string& text, ToolOptions& options) {
  int64_t digit;
  uint32_t high, low;
  if (scan_system_id_pair(text, &digit, &high, &low) == 3) {
    if (digit == 1) {
      options.system_id1_high = static_cast<uint16_t>(high);
      options.system_id1_low = static_cast<uint16_t>(low);
      return 0;
    }
    if (digit == 2) {
      options.system_id2_high = static_cast<uint16_t>(high);
      options.system_id2_low = static_cast<uint16_t>(low);
      return 0;
    }
    return -1;
  }
  // Fewer than three fields: the single system id of a model type 1 file,
  // accepted only once -m=1 has been given.
  const char* p = text.c_str();
  uint32_t id;
  int fits;
  if (!scan_literal(&p, 'i') || !scan_literal(&p, 'd') || !scan_literal(&p, '=') ||
      !scan_hex(&p, &id, &fits, 4)) {
    return -1;
  }
  if (options.model_type != 1) return -1;
  options.system_id1_high = static_cast<uint16_t>(id);
  return 0;
}

}  // namespace

void set_default_options(ToolOptions& options) { options = ToolOptions{}; }

ToolCommand parse_command_word(std::string& word) {
  lower_case(word);
  if (word == "u" || word == "unpack") return ToolCommand::Unpack;
  if (word == "p" || word == "pack") return ToolCommand::Pack;
  if (word == "c" || word == "compress") return ToolCommand::Compress;
  if (word == "l" || word == "list") return ToolCommand::List;
  return ToolCommand::None;
}

std::vector<std::string> split_list(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t next = text.find(separator, start);
    if (next == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, next - start));
    start = next + 1;
  }
}

int parse_option(std::string& text, ToolCommand command, ToolOptions& options) {
  lower_case(text);
  if (text.empty()) return -1;
  const bool packing = is_packing(command);
  switch (text[0]) {
    case 'm': {
      if (!packing) return 0;
      return scan_setting(text, 1, 3, &options.model_type) ? 0 : -1;
    }
    case 't':
      // Only "t=" starts a list; any other option beginning with t is ignored.
      if (text.size() < 2 || text[1] != '=') return 0;
      return parse_selections(text.substr(2), options);
    case 'f':
      if (!packing) return 0;
      if (text == "f=*") {
        options.pending_flag = -1;
        return 0;
      }
      return scan_setting(text, 0, 255, &options.pending_flag) ? 0 : -1;
    case 's':
      if (!packing) return 0;
      if (text == "s=*") {
        options.pending_max_block_size = MAX_BLOCK_SIZE;
        return 0;
      }
      return scan_setting(text, 1, MAX_BLOCK_SIZE, &options.pending_max_block_size) ? 0 : -1;
    case 'i':
      if (!packing) return 0;
      return parse_system_id(text, options);
    default:
      return -1;
  }
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  set_default_options(cl.options);
  if (args.size() < 2) {
    cl.status = CommandLineStatus::TooFewArguments;
    return cl;
  }
  std::string word = args[0];
  cl.command = parse_command_word(word);
  if (cl.command == ToolCommand::None) {
    cl.status = CommandLineStatus::UnknownCommand;
    cl.offending = word;
    return cl;
  }
  bool have_name = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.empty() && arg[0] == '-') {
      std::string text = arg.substr(1);
      const size_t items_before = cl.options.selections.size();
      if (parse_option(text, cl.command, cl.options) != 0) {
        cl.status = CommandLineStatus::IllegalOption;
        cl.offending = "-" + text;
        return cl;
      }
      // A -f or -s waits for the -t items after it; one that none follows
      // sets nothing.
      if (cl.options.selections.size() != items_before) {
        cl.settings_unused.clear();
      } else if (is_packing(cl.command) && (text[0] == 'f' || text[0] == 's')) {
        cl.settings_unused.push_back("-" + text);
      }
    } else {
      // The last file name counts; a name without any "." gets ".hdf".
      cl.file_name = arg;
      if (arg.find('.') == std::string::npos) cl.file_name += ".hdf";
      have_name = true;
    }
  }
  if (!have_name) cl.status = CommandLineStatus::NoFileName;
  return cl;
}
