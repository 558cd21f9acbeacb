#include "codec/match_tree.h"

#include <cstring>

namespace {

// Chain index of the bucket that holds the child of node q for byte ch.
inline int bucket(int q, int ch) {
  const uint32_t key = static_cast<uint32_t>(q) << 8 | static_cast<uint32_t>(ch);
  return BUCKET_BASE + static_cast<int>((key * 2654435761u) >> (32 - BUCKET_BITS));
}

// A stored position at or above the current one names the buffer index 8192
// lower (it was stored before the last slide).
inline int unwrap(const MatchTree& tree, int p) { return p >= tree.position ? p - WINDOW_SIZE : p; }

// The current string matches leaf r over all 256 bytes: the new leaf takes
// r's place under q and in r's chain, and r points at its successor.
void replace_leaf(MatchTree& tree, int q, int r) {
  const int pos = tree.position;
  int t = tree.links[r].chain_previous;
  tree.links[pos].chain_previous = static_cast<uint16_t>(t);
  tree.links[t].chain_next = static_cast<uint16_t>(pos);
  t = tree.links[r].chain_next;
  tree.links[pos].chain_next = static_cast<uint16_t>(t);
  tree.links[t].chain_previous = static_cast<uint16_t>(pos);
  tree.links[pos].parent = static_cast<uint16_t>(q);
  tree.links[r].parent = 0;
  tree.links[r].chain_next = static_cast<uint16_t>(pos);
}

}  // namespace

void match_tree_set_input(MatchTree& tree, const uint8_t* input, uint32_t length) {
  tree.input = input;
  tree.input_left = length;
  tree.bytes_read = 0;
  tree.lookahead = 0;
}

void match_tree_reset(MatchTree& tree) {
  for (int b = 0; b < 256; b++) {
    tree.depth[ROOT_BASE + b] = 1;
    tree.links[ROOT_BASE + b].node_position = 0;
  }
  for (int leaf = ROOT_BASE; leaf < LEAF_END; leaf++) tree.links[leaf].parent = 0;
  tree.free_node = 1;
  for (int i = 1; i < WINDOW_SIZE - 1; i++) tree.links[i].chain_next = static_cast<uint16_t>(i + 1);
  tree.links[WINDOW_SIZE - 1].chain_next = 0;
  for (int h = BUCKET_BASE; h < CHAIN_TABLE_SIZE; h++) tree.links[h].chain_next = 0;
}

uint32_t fill_buffer(MatchTree& tree, int offset, uint32_t wanted) {
  uint32_t n = wanted < tree.input_left ? wanted : tree.input_left;
  if (n > 0) std::memcpy(tree.buffer + offset, tree.input, n);
  tree.input += n;
  tree.input_left -= n;
  tree.bytes_read += n;
  return n;
}

int find_child(MatchTree& tree, int q, int ch) {
  int r = tree.links[bucket(q, ch)].chain_next;
  tree.links[0].parent = static_cast<uint16_t>(q);  // sentinel: ends every chain
  while (tree.links[r].parent != q) r = tree.links[r].chain_next;
  return r;
}

void attach_child(MatchTree& tree, int q, int ch, int r) {
  const int h = bucket(q, ch);
  const int t = tree.links[h].chain_next;
  tree.links[h].chain_next = static_cast<uint16_t>(r);
  tree.links[r].chain_next = static_cast<uint16_t>(t);
  tree.links[t].chain_previous = static_cast<uint16_t>(r);
  tree.links[r].chain_previous = static_cast<uint16_t>(h);
  tree.links[r].parent = static_cast<uint16_t>(q);
  tree.child_count[q]++;
}

// The current string and the string of `old` agree in exactly match_length
// bytes, fewer than old's depth: a new internal node of that depth takes
// old's place, with old and the current leaf as its two children.
void split_node(MatchTree& tree, int old) {
  const int node = tree.free_node;
  tree.free_node = tree.links[node].chain_next;
  tree.child_count[node] = 0;

  int t = tree.links[old].chain_previous;
  tree.links[node].chain_previous = static_cast<uint16_t>(t);
  tree.links[t].chain_next = static_cast<uint16_t>(node);
  t = tree.links[old].chain_next;
  tree.links[node].chain_next = static_cast<uint16_t>(t);
  tree.links[t].chain_previous = static_cast<uint16_t>(node);

  tree.links[node].parent = tree.links[old].parent;
  tree.depth[node] = static_cast<uint8_t>(tree.match_length);
  tree.links[node].node_position = tree.position;
  attach_child(tree, node, tree.buffer[tree.match_position + tree.match_length], old);
  attach_child(tree, node, tree.buffer[tree.position + tree.match_length], tree.position);
}

void insert_position(MatchTree& tree) {
  const int pos = tree.position;
  int q;
  int r;
  if (tree.match_length >= 4) {
    // The previous position matched at least 4 bytes, so this one matches
    // at least one byte less, one byte further on: start below the root, at
    // the leaf of the string one byte after the previous match.
    tree.match_length--;
    r = static_cast<uint16_t>((tree.match_position + 1) | ROOT_BASE);
    while (tree.links[r].parent == 0) r = tree.links[r].chain_next;  // replaced by a newer leaf
    q = tree.links[r].parent;
    while (tree.depth[q] >= tree.match_length) {
      r = q;
      q = tree.links[q].parent;
    }
    // Nodes above q are skipped by this walk: pass the current position up
    // through the pending ones and mark the first that is not pending.
    int t = q;
    while (tree.links[t].node_position & POSITION_PENDING) {
      tree.links[t].node_position = static_cast<uint16_t>(pos);
      t = tree.links[t].parent;
    }
    if (t < ROOT_BASE) tree.links[t].node_position = static_cast<uint16_t>(pos | POSITION_PENDING);
  } else {
    q = ROOT_BASE + tree.buffer[pos];
    const int ch = tree.buffer[pos + 1];
    r = find_child(tree, q, ch);
    if (r == 0) {
      attach_child(tree, q, ch, pos);
      tree.match_length = 1;
      return;
    }
    tree.match_length = 2;
  }

  // Descend: q is the parent, r the node whose first match_length bytes are
  // known to match the current string.
  for (;;) {
    int limit;
    int mp;
    if (r >= ROOT_BASE) {
      limit = MAX_MATCH;
      mp = r;
    } else {
      limit = tree.depth[r];
      mp = tree.links[r].node_position & ~POSITION_PENDING;
    }
    if (mp >= pos) mp -= WINDOW_SIZE;
    tree.match_position = static_cast<uint16_t>(mp);
    while (tree.match_length < limit) {
      if (tree.buffer[pos + tree.match_length] != tree.buffer[mp + tree.match_length]) {
        split_node(tree, r);
        return;
      }
      tree.match_length++;
    }
    if (tree.match_length >= MAX_MATCH) {
      replace_leaf(tree, q, r);
      return;
    }
    // r is an internal node whose whole depth matches: go on to its child.
    tree.links[r].node_position = static_cast<uint16_t>(pos);
    q = r;
    const int ch = tree.buffer[pos + tree.match_length];
    r = find_child(tree, q, ch);
    if (r == 0) {
      attach_child(tree, q, ch, pos);
      return;
    }
    tree.match_length++;
  }
}

void remove_position(MatchTree& tree) {
  const int pos = tree.position;
  if (tree.links[pos].parent == 0) return;

  int r = tree.links[pos].chain_previous;
  int s = tree.links[pos].chain_next;
  tree.links[r].chain_next = static_cast<uint16_t>(s);
  tree.links[s].chain_previous = static_cast<uint16_t>(r);

  r = tree.links[pos].parent;
  tree.links[pos].parent = 0;
  if (r >= ROOT_BASE) return;
  tree.child_count[r]--;
  if (tree.child_count[r] > 1) return;

  // r has one child left and goes. Pass the newest position below it up
  // through the pending ancestors and mark the first that is not pending.
  int t = unwrap(tree, tree.links[r].node_position & ~POSITION_PENDING);
  s = t;
  int q = tree.links[r].parent;
  int u;
  while ((u = tree.links[q].node_position) & POSITION_PENDING) {
    u = unwrap(tree, u & ~POSITION_PENDING);
    if (u > s) s = u;
    tree.links[q].node_position = static_cast<uint16_t>(s | ROOT_BASE);
    q = tree.links[q].parent;
  }
  if (q < ROOT_BASE) {
    u = unwrap(tree, u);
    if (u > s) s = u;
    tree.links[q].node_position = static_cast<uint16_t>(s | ROOT_BASE | POSITION_PENDING);
  }

  // Move the remaining child s into r's place and free r.
  s = find_child(tree, r, tree.buffer[t + tree.depth[r]]);
  t = tree.links[s].chain_previous;
  u = tree.links[s].chain_next;
  tree.links[t].chain_next = static_cast<uint16_t>(u);
  tree.links[u].chain_previous = static_cast<uint16_t>(t);
  t = tree.links[r].chain_previous;
  tree.links[t].chain_next = static_cast<uint16_t>(s);
  tree.links[s].chain_previous = static_cast<uint16_t>(t);
  t = tree.links[r].chain_next;
  tree.links[t].chain_previous = static_cast<uint16_t>(s);
  tree.links[s].chain_next = static_cast<uint16_t>(t);

  tree.links[s].parent = tree.links[r].parent;
  tree.links[r].parent = 0;
  tree.links[r].chain_next = tree.free_node;
  tree.free_node = static_cast<uint16_t>(r);
}

namespace {

// One step forward (see advance_position), inlined into both callers.
__attribute__((always_inline)) inline void step_forward(MatchTree& tree) {
  tree.lookahead--;
  tree.position++;
  if (tree.position == LEAF_END) {
    std::memmove(tree.buffer, tree.buffer + WINDOW_SIZE, WINDOW_FIRST_FILL);
    uint32_t n = fill_buffer(tree, WINDOW_FIRST_FILL, WINDOW_SIZE);
    tree.lookahead += static_cast<int32_t>(n);
    tree.position = WINDOW_SIZE;
  }
  remove_position(tree);
  insert_position(tree);
}

}  // namespace

// Flattened: remove_position and insert_position are inlined here, where
// the encoder spends most of its time, one call per input byte.
__attribute__((flatten)) void advance_position(MatchTree& tree) { step_forward(tree); }

// The positions inside an emitted match: n steps in one call, so that the
// call and the loads of the tree's fields are not repeated for each.
__attribute__((flatten)) void advance_positions(MatchTree& tree, int n) {
  for (int i = 0; i < n; i++) step_forward(tree);
}
