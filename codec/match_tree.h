// Match search for the encoder: the sliding window of input bytes and a
// suffix tree over its last 8191 positions.
//
// Every buffer position is a leaf of the tree; internal nodes are branching
// points where strings that share their first `depth` bytes part. Children
// are found through hash chains: the child of node q for next byte ch sits in
// the chain of one of BUCKET_COUNT buckets, picked by a multiplicative hash of
// (q, ch), and a bucket may mix children of several parents. A node has at
// most one child per byte, so the bucket layout decides only how long a
// lookup walks, never which child it finds or what the encoder writes. For every position the encoder moves to, the leaf of the
// position 8192 bytes back is removed and the new position is inserted; the
// same walk down the tree finds the longest earlier string that matches the
// bytes at the new position, up to 256 bytes. Where several earlier strings
// match equally long, the walk fixes which one is reported, so the output is
// the same bytes on every run.
//
// Node numbers (16 bits):
//   0                 no node; parent[0] doubles as the search sentinel
//   1 .. 8191         internal nodes; free ones form a list through chain_next
//   8192 + b          root of all strings that begin with byte b
//   8192 .. 16383     leaves: the string that starts at that buffer index. After
//                     a slide, a leaf number at or above the current position
//                     stands for the buffer index 8192 lower.
// Roots only appear as parents and through depth/node_position/child_count;
// leaves only through parent and the chains, so the two share numbers.
//
// Internal nodes remember a recent leaf below them (node_position) so that a
// search can compare against its bytes. These positions are brought up to
// date lazily: bit 15 marks a value that still has to be passed up to the
// ancestors, so no step walks the whole path to the root.
#ifndef CODEC_MATCH_TREE_H_
#define CODEC_MATCH_TREE_H_

#include <cstdint>

#include "codec/format.h"

// The window buffer (WINDOW_BUFFER_SIZE bytes) holds the input from index
// 8192 on; see codec/format.h.
constexpr int ROOT_BASE = WINDOW_SIZE;              // root of byte b: 8192 + b
constexpr int NODE_TABLE_SIZE = WINDOW_SIZE + 256;  // internal nodes and roots
constexpr int LEAF_END = 2 * WINDOW_SIZE;           // leaves 8192..16383
constexpr int BUCKET_BASE = 2 * WINDOW_SIZE;        // bucket heads from 16384
// Twice as many buckets as the tree ever has children (8191 leaves and at
// most 8191 internal nodes), so that chains stay short.
constexpr int BUCKET_BITS = 15;
constexpr int BUCKET_COUNT = 1 << BUCKET_BITS;
constexpr int CHAIN_TABLE_SIZE = BUCKET_BASE + BUCKET_COUNT;
constexpr uint16_t POSITION_PENDING = 0x8000;  // value still to pass upwards
// Bucket head numbers are stored in 16-bit chain_previous entries.
static_assert(CHAIN_TABLE_SIZE - 1 <= 0xFFFF, "bucket heads fit in 16 bits");

struct MatchTree {
  // The window buffer (codec/format.h): input bytes, the 8192 before the
  // current position and those after it. Bytes past the end of the loaded
  // input keep whatever an earlier call left there.
  uint8_t buffer[WINDOW_BUFFER_SIZE];
  uint8_t depth[NODE_TABLE_SIZE];           // shared leading bytes (roots: 1)
  uint8_t child_count[NODE_TABLE_SIZE];     // children, modulo 256
  // The links of one node side by side, so that a step along a chain or
  // up to a parent touches one cache line: node_position is used by
  // internal nodes and roots, parent and chain_previous by internal nodes
  // and leaves, chain_next by all of them and by the bucket heads.
  struct NodeLinks {
    uint16_t node_position;   // recent leaf below, bit 15 = pending
    uint16_t parent;          // 0 = not in the tree
    uint16_t chain_next;      // hash chain / free list / newer leaf
    uint16_t chain_previous;  // previous node or bucket head
  };
  NodeLinks links[CHAIN_TABLE_SIZE];

  uint16_t free_node = 0;       // head of the free list of internal nodes
  uint16_t position = 0;        // current buffer index, 8192..16383
  int32_t match_length = 0;     // set by insert_position; 1 = no match
  uint16_t match_position = 0;  // buffer index of the earlier string

  const uint8_t* input = nullptr;  // next input byte to load
  uint32_t input_left = 0;         // input bytes not loaded yet
  uint32_t bytes_read = 0;         // input bytes loaded in this call
  int32_t lookahead = 0;           // loaded bytes from the current position on
};

// Starts a new input: `length` bytes at `input`, nothing loaded yet.
void match_tree_set_input(MatchTree& tree, const uint8_t* input, uint32_t length);

// Empties the tree: roots of depth 1, no leaf attached, every internal node
// free, every bucket empty. The buffer is left alone.
void match_tree_reset(MatchTree& tree);

// Copies the next min(wanted, bytes not loaded) input bytes to
// tree.buffer + offset and adds their number to tree.bytes_read.
// Returns that number.
// REQUIRES: offset + wanted <= WINDOW_BUFFER_SIZE.
uint32_t fill_buffer(MatchTree& tree, int offset, uint32_t wanted);

// Inserts the current position and leaves the longest earlier match in
// match_length (1: not even two bytes match; else 2..256) and
// match_position (position - 8192 .. position - 1).
// Starts from the match left by the previous call, so callers may lower
// match_length between calls but never raise it.
void insert_position(MatchTree& tree);

// Moves one byte forward: lowers the lookahead, slides the window when the
// position reaches 16384 (loading up to 8192 more input bytes), removes the
// leaf 8192 bytes back and inserts the new position.
void advance_position(MatchTree& tree);
// advance_position n times (n >= 0): the positions inside an emitted match.
void advance_positions(MatchTree& tree, int n);

// Internal steps, exposed for tests.
int find_child(MatchTree& tree, int q, int ch);
void attach_child(MatchTree& tree, int q, int ch, int r);
void split_node(MatchTree& tree, int old);
void remove_position(MatchTree& tree);

#endif  // CODEC_MATCH_TREE_H_
