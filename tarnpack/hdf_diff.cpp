#include "tarnpack/hdf_diff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <queue>
#include <set>

#include "codec/codec.h"
#include "fileio/file_policy.h"
#include "hdf/hdf_layout.h"
#include "tarnpack/hdf_text.h"
#include "tarnpack/number_text.h"

namespace {

// One block of a file, as much as the comparison needs of it.
struct BlockRecord {
  uint64_t offset = 0;  // in the file
  uint32_t position = 0;
  uint16_t length = 0;
  uint16_t next_offset = 0;
  uint8_t type = 0;
  uint8_t flag = 0;
  uint8_t compressed = 0;
};

// A stretch of one type's memory and the block whose bytes it shows there.
struct Piece {
  uint64_t start = 0;
  uint32_t block = 0;
  uint32_t length = 0;  // within one block, so at most 65535
  uint64_t end() const { return start + length; }
};

struct PackingFacts {
  uint64_t compressed = 0;
  uint64_t plain = 0;
  std::map<int, uint64_t> flags;
  uint32_t largest = 0;
  uint64_t runs = 0;
  uint64_t overlap = 0;      // memory bytes written by more than one block
  uint64_t order_hash = 0;   // the blocks' (type, position, length) in file order
  uint64_t set_hash = 0;     // the same, whatever the order
};

constexpr size_t CACHED_BLOCKS = 4;

struct File {
  std::string name;
  InputFile in;
  HdfFile hdf;
  std::vector<BlockRecord> blocks;  // in file order
  std::vector<uint8_t> expanded;    // 1 once a block's bytes were obtained
  std::vector<std::vector<Piece>> pieces = std::vector<std::vector<Piece>>(256);
  PackingFacts packing;
  DecoderContext* decoder = nullptr;
  struct Cached {
    uint32_t block = 0;
    uint64_t used = 0;
    bool valid = false;
    std::vector<uint8_t> data;
  };
  Cached cache[CACHED_BLOCKS];
  uint64_t clock = 0;
  std::vector<uint8_t> stored;
  ~File() { decoder_context_destroy(decoder); }
};

// The process-wide decoder, when it last expanded blocks of a file in order
// from its start: which file, and the next block in file order. One per
// comparison.
struct InOrder {
  const File* owner = nullptr;
  uint32_t next = 0;
  uint64_t work = 0;  // bytes expanded in order, against a limit
  uint64_t limit = 0;
};

DiffFailure failed(DiffStatus status, const File& f) { return {status, f.name}; }

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0x100000001B3ull;
}

// Walks a file without expanding it and keeps one record per block.
DiffStatus index_file(File& f) {
  if (!open_input(f.in, f.name)) return DiffStatus::CannotRead;
  HdfSource source;
  source.length = f.in.size;
  source.read = [&f](uint8_t* data, size_t n) { return read_input(f.in, data, n); };
  f.hdf.file_name = f.name;
  std::map<int, uint64_t> lane_end;
  bool too_many = false;
  HdfLayoutVisitor visit;
  visit.block = [&](const HdfBlock& b, const uint8_t*, const uint8_t*) {
    check_interrupted();  // Ctrl-C ends the job between blocks
    if (f.blocks.size() >= MAX_DIFF_BLOCKS) {
      too_many = true;
      return 0;
    }
    BlockRecord r;
    r.offset = b.file_position;
    r.position = b.memory_position;
    r.length = static_cast<uint16_t>(b.block_length);
    r.next_offset = static_cast<uint16_t>(b.next_offset);
    r.type = static_cast<uint8_t>(b.block_type);
    r.flag = static_cast<uint8_t>(b.flag);
    r.compressed = static_cast<uint8_t>(b.compressed);
    f.blocks.push_back(r);
    PackingFacts& p = f.packing;
    (r.compressed ? p.compressed : p.plain) += 1;
    ++p.flags[r.flag];
    p.largest = std::max<uint32_t>(p.largest, r.length);
    auto lane = lane_end.find(r.type);
    if (lane == lane_end.end() || lane->second != r.position) ++p.runs;
    lane_end[r.type] = static_cast<uint64_t>(r.position) + r.length;
    const uint64_t key = mix(mix(mix(0, r.type), r.position), r.length);
    p.order_hash = mix(p.order_hash, key);
    p.set_hash += key * 0xD6E8FEB86659FD93ull;
    return 1;
  };
  const HdfLayoutResult walked = walk_hdf_layout(f.hdf, source, visit, false);
  if (too_many) return DiffStatus::TooManyBlocks;
  if (walked.status == HdfReadStatus::ReadError) return DiffStatus::CannotRead;
  if (walked.status != HdfReadStatus::Ok) return DiffStatus::Illegal;
  f.expanded.assign(f.blocks.size(), 0);
  f.decoder = decoder_context_create();
  if (f.decoder == nullptr) throw std::bad_alloc();
  return DiffStatus::Ok;
}

// Works out, for each type, which block's bytes each address shows: a
// later block over an earlier one.
void paint(File& f) {
  std::vector<uint32_t> order(f.blocks.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const BlockRecord& x = f.blocks[a];
    const BlockRecord& y = f.blocks[b];
    if (x.type != y.type) return x.type < y.type;
    if (x.position != y.position) return x.position < y.position;
    return a < b;
  });
  size_t i = 0;
  while (i < order.size()) {
    const uint8_t type = f.blocks[order[i]].type;
    size_t j = i;
    while (j < order.size() && f.blocks[order[j]].type == type) ++j;
    // Blocks of this type by start; ends kept in a queue ordered by end.
    std::set<uint32_t> active;
    using End = std::pair<uint64_t, uint32_t>;
    std::priority_queue<End, std::vector<End>, std::greater<End>> ends;
    std::vector<Piece>& out = f.pieces[type];
    size_t k = i;
    uint64_t at = 0;
    while (k < j || !ends.empty()) {
      uint64_t next_start = k < j ? f.blocks[order[k]].position : UINT64_MAX;
      uint64_t next_end = ends.empty() ? UINT64_MAX : ends.top().first;
      const uint64_t next = std::min(next_start, next_end);
      if (!active.empty() && next > at) {
        const uint32_t winner = *active.rbegin();
        if (active.size() > 1) f.packing.overlap += next - at;
        if (!out.empty() && out.back().block == winner && out.back().end() == at) {
          out.back().length += static_cast<uint32_t>(next - at);
        } else {
          out.push_back({at, winner, static_cast<uint32_t>(next - at)});
        }
      }
      at = next;
      while (!ends.empty() && ends.top().first == at) {
        active.erase(ends.top().second);
        ends.pop();
      }
      while (k < j && f.blocks[order[k]].position == at) {
        const BlockRecord& b = f.blocks[order[k]];
        if (b.length != 0) {
          active.insert(order[k]);
          ends.emplace(static_cast<uint64_t>(b.position) + b.length, order[k]);
        }
        ++k;
      }
    }
    i = j;
  }
}

// Reads block `b`'s header and stored payload (and, for a plain block, the
// bytes its copy takes) into f.stored.
bool read_stored(File& f, uint32_t b) {
  const BlockRecord& r = f.blocks[b];
  const size_t view = block_view_size(r.compressed != 0, r.next_offset, r.length);
  f.stored.resize(view);
  return read_input_at(f.in, r.offset, f.stored.data(), view) == static_cast<long>(view);
}

// Expands the blocks of `f` in file order with the process-wide decoder,
// from where it stands for this file (or from the start, on a cleared
// window) up to block `b`, whose bytes go to `out`.
DiffStatus expand_in_order(File& f, InOrder& in_order, uint32_t b, uint8_t* out) {
  if (in_order.owner != &f || in_order.next > b) {
    decoder_window_reset();
    in_order.owner = &f;
    in_order.next = 0;
  }
  std::vector<uint8_t> scratch;
  for (uint32_t k = in_order.next; k <= b; ++k) {
    check_interrupted();
    const BlockRecord& r = f.blocks[k];
    if (!r.compressed || r.length == 0) continue;
    if (!read_stored(f, k)) return DiffStatus::CannotRead;
    uint8_t* dest = out;
    if (k != b) {
      scratch.resize(r.length);
      dest = scratch.data();
    }
    in_order.work += r.length;
    if (in_order.work > in_order.limit) return DiffStatus::TooManyBlocks;
    if (!decompress_block(f.stored.data() + 12, r.next_offset - 10u, dest, r.length)) {
      in_order.owner = nullptr;
      return DiffStatus::Illegal;
    }
    f.expanded[k] = 1;
    in_order.next = k + 1;
  }
  return DiffStatus::Ok;
}

// The expanded bytes of block `b`, from the cache or expanded now.
DiffStatus block_bytes(File& f, InOrder& in_order, uint32_t b, const uint8_t** data) {
  for (auto& c : f.cache) {
    if (c.valid && c.block == b) {
      c.used = ++f.clock;
      *data = c.data.data();
      return DiffStatus::Ok;
    }
  }
  File::Cached* slot = &f.cache[0];
  for (auto& c : f.cache) {
    if (!c.valid) {
      slot = &c;
      break;
    }
    if (c.used < slot->used) slot = &c;
  }
  slot->valid = false;
  check_interrupted();  // each block is expanded once: a point to stop at
  const BlockRecord& r = f.blocks[b];
  slot->data.resize(std::max<size_t>(r.length, 1));
  if (!read_stored(f, b)) return DiffStatus::CannotRead;
  if (!r.compressed) {
    std::memcpy(slot->data.data(), f.stored.data() + 12, r.length);
  } else if (r.length != 0 &&
             !decompress_block_ahead(f.decoder, f.stored.data() + 12, r.next_offset - 10u,
                                     slot->data.data(), r.length)) {
    const DiffStatus s = expand_in_order(f, in_order, b, slot->data.data());
    if (s != DiffStatus::Ok) return s;
  }
  f.expanded[b] = 1;
  slot->block = b;
  slot->valid = true;
  slot->used = ++f.clock;
  *data = slot->data.data();
  return DiffStatus::Ok;
}

// The piece of `f` that holds `address` of `type`, or null.
const Piece* piece_at(const File& f, int type, uint64_t address) {
  const std::vector<Piece>& ps = f.pieces[static_cast<size_t>(type)];
  auto it = std::upper_bound(ps.begin(), ps.end(), address,
                             [](uint64_t a, const Piece& p) { return a < p.start; });
  if (it == ps.begin()) return nullptr;
  --it;
  return address < it->end() ? &*it : nullptr;
}

// Up to EXCERPT_BYTES bytes of `f` from `start`, as far as the file has
// bytes there without a break.
DiffStatus excerpt(File& f, InOrder& in_order, int type, uint64_t start, uint64_t end,
                   std::vector<uint8_t>& out) {
  out.clear();
  uint64_t a = start;
  const uint64_t stop = std::min<uint64_t>(end, start + EXCERPT_BYTES);
  while (a < stop) {
    const Piece* p = piece_at(f, type, a);
    if (p == nullptr) break;
    const uint8_t* data;
    const DiffStatus s = block_bytes(f, in_order, p->block, &data);
    if (s != DiffStatus::Ok) return s;
    const uint64_t base = f.blocks[p->block].position;
    for (; a < stop && a < p->end(); ++a) out.push_back(data[a - base]);
  }
  return DiffStatus::Ok;
}

// Gathers differences into ranges, in address order within one type.
struct RangeBuilder {
  DiffResult& result;
  bool open = false;
  DiffRange current;
  void add(RangeKind kind, int type, uint64_t start, uint64_t end, uint64_t differing) {
    if (open && current.kind == kind && current.block_type == type &&
        (start == current.end ||
         (kind == RangeKind::Changed && start - current.end < CHANGE_MERGE_GAP))) {
      current.end = end;
      current.differing += differing;
      return;
    }
    close();
    current = DiffRange{};
    current.kind = kind;
    current.block_type = type;
    current.start = start;
    current.end = end;
    current.differing = differing;
    open = true;
  }
  void close() {
    if (!open) return;
    open = false;
    ++result.ranges_total;
    switch (current.kind) {
      case RangeKind::Changed: result.changed_bytes += current.differing; break;
      case RangeKind::OnlyOld: result.only_old_bytes += current.differing; break;
      case RangeKind::OnlyNew: result.only_new_bytes += current.differing; break;
    }
    if (result.ranges.size() < MAX_LISTED_RANGES) result.ranges.push_back(current);
    if (result.drawn_ranges.size() < MAX_DRAWN_RANGES) result.drawn_ranges.push_back(current);
  }
};

// Compares the memory of `type` in both files, in address order. Returns
// the file whose block could not be read or expanded, with its status.
DiffFailure compare_type(File& a, File& b, InOrder& in_order, int type, RangeBuilder& ranges) {
  const std::vector<Piece>& A = a.pieces[static_cast<size_t>(type)];
  const std::vector<Piece>& B = b.pieces[static_cast<size_t>(type)];
  size_t i = 0, j = 0;
  uint64_t p = 0;
  while (i < A.size() || j < B.size()) {
    const Piece* x = i < A.size() ? &A[i] : nullptr;
    const Piece* y = j < B.size() ? &B[j] : nullptr;
    const uint64_t sx = x ? std::max(x->start, p) : UINT64_MAX;
    const uint64_t sy = y ? std::max(y->start, p) : UINT64_MAX;
    const uint64_t s = std::min(sx, sy);
    const bool in_x = x && sx == s;
    const bool in_y = y && sy == s;
    uint64_t e;
    if (in_x && in_y) {
      e = std::min(x->end(), y->end());
      const uint8_t* dx;
      const uint8_t* dy;
      DiffStatus st = block_bytes(a, in_order, x->block, &dx);
      if (st != DiffStatus::Ok) return failed(st, a);
      // Two slots are never the same one: each file has its own cache.
      st = block_bytes(b, in_order, y->block, &dy);
      if (st != DiffStatus::Ok) return failed(st, b);
      dx += s - a.blocks[x->block].position;
      dy += s - b.blocks[y->block].position;
      const uint64_t n = e - s;
      if (std::memcmp(dx, dy, n) != 0) {
        for (uint64_t k = 0; k < n; ++k) {
          if (dx[k] != dy[k]) ranges.add(RangeKind::Changed, type, s + k, s + k + 1, 1);
        }
      }
    } else if (in_x) {
      e = std::min(x->end(), sy);
      ranges.add(RangeKind::OnlyOld, type, s, e, e - s);
    } else {
      e = std::min(y->end(), sx);
      ranges.add(RangeKind::OnlyNew, type, s, e, e - s);
    }
    p = e;
    if (x && x->end() <= p) ++i;
    if (y && y->end() <= p) ++j;
  }
  ranges.close();
  return {};
}

// Expands every block not expanded yet, in file order, so that a payload
// that cannot be expanded fails the file as it fails list.
DiffStatus expand_rest(File& f, InOrder& in_order) {
  for (uint32_t b = 0; b < f.blocks.size(); ++b) {
    if (f.expanded[b] || !f.blocks[b].compressed || f.blocks[b].length == 0) continue;
    const uint8_t* data;
    const DiffStatus s = block_bytes(f, in_order, b, &data);
    if (s != DiffStatus::Ok) return s;
  }
  return DiffStatus::Ok;
}

void compare_headers(const HdfHeader& o, const HdfHeader& n, std::vector<HeaderDifference>& out) {
  const auto add = [&](const char* field, const std::string& a, const std::string& b) {
    if (a != b) out.push_back({field, a, b});
  };
  add("header length", std::to_string(o.header_length), std::to_string(n.header_length));
  add("model type", std::to_string(o.model_type) + " (" + model_name(o.model_type) + ")",
      std::to_string(n.model_type) + " (" + model_name(n.model_type) + ")");
  // A 12-byte header holds one system id of four digits and no second.
  const auto id2 = [](const HdfHeader& h) {
    return h.header_length == HEADER_LENGTH_SHORT ? std::string("none") : system_id2_text(h);
  };
  if (o.header_length == HEADER_LENGTH_SHORT && n.header_length == HEADER_LENGTH_SHORT) {
    add("system id", system_id1_text(o), system_id1_text(n));
  } else {
    add("system id 1", system_id1_text(o), system_id1_text(n));
    add("system id 2", id2(o), id2(n));
  }
}

std::string flags_text(const std::map<int, uint64_t>& flags) {
  std::string t;
  for (const auto& f : flags) {
    if (!t.empty()) t += ", ";
    t += hex_text(static_cast<unsigned>(f.first), 2) + " x" + std::to_string(f.second);
  }
  return t.empty() ? "none" : t;
}

void compare_packing(const File& o, const File& n, std::vector<PackingDifference>& out) {
  const auto add = [&](const char* what, const std::string& a, const std::string& b) {
    if (a != b) out.push_back({what, a, b});
  };
  const PackingFacts& a = o.packing;
  const PackingFacts& b = n.packing;
  add("blocks", std::to_string(o.blocks.size()), std::to_string(n.blocks.size()));
  add("compressed blocks", std::to_string(a.compressed), std::to_string(b.compressed));
  add("plain blocks", std::to_string(a.plain), std::to_string(b.plain));
  add("flags", flags_text(a.flags), flags_text(b.flags));
  add("largest block length", std::to_string(a.largest), std::to_string(b.largest));
  add("runs", std::to_string(a.runs), std::to_string(b.runs));
  add("memory bytes written twice", std::to_string(a.overlap), std::to_string(b.overlap));
  add("data length", std::to_string(static_cast<uint32_t>(o.hdf.header.data_length)),
      std::to_string(static_cast<uint32_t>(n.hdf.header.data_length)));
  if (a.set_hash == b.set_hash && a.order_hash != b.order_hash) {
    out.push_back({"block order", "", "the same blocks in another order"});
  }
}

}  // namespace

DiffFailure diff_hdf_files(const std::string& old_name, const std::string& new_name,
                           DiffResult& result) {
  File a, b;
  a.name = old_name;
  b.name = new_name;
  DiffStatus s = index_file(a);
  if (s != DiffStatus::Ok) return failed(s, a);
  s = index_file(b);
  if (s != DiffStatus::Ok) return failed(s, b);
  // Expanding in order from a file's start is the way out for streams that
  // reach back; its work is bounded by a multiple of what the files hold.
  InOrder in_order;
  in_order.limit = 64 * (a.in.size + b.in.size) + (64u << 20);
  paint(a);
  paint(b);

  RangeBuilder ranges{result, false, {}};
  for (int type = 0; type < 256; ++type) {
    const DiffFailure compared = compare_type(a, b, in_order, type, ranges);
    if (compared.status != DiffStatus::Ok) return compared;
  }
  s = expand_rest(a, in_order);
  if (s != DiffStatus::Ok) return failed(s, a);
  s = expand_rest(b, in_order);
  if (s != DiffStatus::Ok) return failed(s, b);
  for (DiffRange& r : result.ranges) {
    if (r.kind != RangeKind::OnlyNew) {
      s = excerpt(a, in_order, r.block_type, r.start, r.end, r.old_excerpt);
      if (s != DiffStatus::Ok) return failed(s, a);
    }
    if (r.kind != RangeKind::OnlyOld) {
      s = excerpt(b, in_order, r.block_type, r.start, r.end, r.new_excerpt);
      if (s != DiffStatus::Ok) return failed(s, b);
    }
  }
  result.same_memory = result.ranges_total == 0;
  for (File* f : {&a, &b}) {
    DiffSide& side = f == &a ? result.old_side : result.new_side;
    side.file_name = f->name;
    side.file = f->hdf;
    side.file_size = f->in.size;
    side.blocks = f->blocks.size();
  }
  compare_headers(a.hdf.header, b.hdf.header, result.header);
  compare_packing(a, b, result.packing);
  return {};
}

bool diff_differs(const DiffResult& r) { return !r.same_memory || !r.header.empty(); }

const char* range_kind_word(RangeKind kind) {
  switch (kind) {
    case RangeKind::Changed: return "changed";
    case RangeKind::OnlyOld: return "only_old";
    case RangeKind::OnlyNew: return "only_new";
  }
  return "";
}
