#include "codec/match_tree.h"

#include <cstring>

namespace {

// Chain index of the bucket that holds the child of node q for byte ch.
inline int bucket(int q, int ch) { return BUCKET_BASE + q + 16 * ch; }

// A stored position at or above the current one names the window index 8192
// lower (it was stored before the last slide).
inline int unwrap(const MatchTree& tree, int p) { return p >= tree.position ? p - WINDOW_SIZE : p; }

// The current string matches leaf r over all 256 bytes: the new leaf takes
// r's place under q and in r's chain, and r points at its successor.
void replace_leaf(MatchTree& tree, int q, int r) {
  const int pos = tree.position;
  int t = tree.chain_previous[r];
  tree.chain_previous[pos] = static_cast<uint16_t>(t);
  tree.chain_next[t] = static_cast<uint16_t>(pos);
  t = tree.chain_next[r];
  tree.chain_next[pos] = static_cast<uint16_t>(t);
  tree.chain_previous[t] = static_cast<uint16_t>(pos);
  tree.parent[pos] = static_cast<uint16_t>(q);
  tree.parent[r] = 0;
  tree.chain_next[r] = static_cast<uint16_t>(pos);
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
    tree.node_position[ROOT_BASE + b] = 0;
  }
  for (int leaf = ROOT_BASE; leaf < LEAF_END; leaf++) tree.parent[leaf] = 0;
  tree.free_node = 1;
  for (int i = 1; i < WINDOW_SIZE - 1; i++) tree.chain_next[i] = static_cast<uint16_t>(i + 1);
  tree.chain_next[WINDOW_SIZE - 1] = 0;
  for (int h = BUCKET_BASE; h < CHAIN_TABLE_SIZE; h++) tree.chain_next[h] = 0;
}

uint32_t fill_window(MatchTree& tree, int offset, uint32_t wanted) {
  uint32_t n = wanted < tree.input_left ? wanted : tree.input_left;
  if (n > 0) std::memcpy(tree.window + offset, tree.input, n);
  tree.input += n;
  tree.input_left -= n;
  tree.bytes_read += n;
  return n;
}

int find_child(MatchTree& tree, int q, int ch) {
  int r = tree.chain_next[bucket(q, ch)];
  tree.parent[0] = static_cast<uint16_t>(q);  // sentinel: ends every chain
  while (tree.parent[r] != q) r = tree.chain_next[r];
  return r;
}

void attach_child(MatchTree& tree, int q, int ch, int r) {
  const int h = bucket(q, ch);
  const int t = tree.chain_next[h];
  tree.chain_next[h] = static_cast<uint16_t>(r);
  tree.chain_next[r] = static_cast<uint16_t>(t);
  tree.chain_previous[t] = static_cast<uint16_t>(r);
  tree.chain_previous[r] = static_cast<uint16_t>(h);
  tree.parent[r] = static_cast<uint16_t>(q);
  tree.child_count[q]++;
}

// The current string and the string of `old` agree in exactly match_length
// bytes, fewer than old's depth: a new internal node of that depth takes
// old's place, with old and the current leaf as its two children.
void split_node(MatchTree& tree, int old) {
  const int node = tree.free_node;
  tree.free_node = tree.chain_next[node];
  tree.child_count[node] = 0;

  int t = tree.chain_previous[old];
  tree.chain_previous[node] = static_cast<uint16_t>(t);
  tree.chain_next[t] = static_cast<uint16_t>(node);
  t = tree.chain_next[old];
  tree.chain_next[node] = static_cast<uint16_t>(t);
  tree.chain_previous[t] = static_cast<uint16_t>(node);

  tree.parent[node] = tree.parent[old];
  tree.depth[node] = static_cast<uint8_t>(tree.match_length);
  tree.node_position[node] = tree.position;
  attach_child(tree, node, tree.window[tree.match_position + tree.match_length], old);
  attach_child(tree, node, tree.window[tree.position + tree.match_length], tree.position);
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
    while (tree.parent[r] == 0) r = tree.chain_next[r];  // replaced by a newer leaf
    q = tree.parent[r];
    while (tree.depth[q] >= tree.match_length) {
      r = q;
      q = tree.parent[q];
    }
    // Nodes above q are skipped by this walk: pass the current position up
    // through the pending ones and mark the first that is not pending.
    int t = q;
    while (tree.node_position[t] & POSITION_PENDING) {
      tree.node_position[t] = static_cast<uint16_t>(pos);
      t = tree.parent[t];
    }
    if (t < ROOT_BASE) tree.node_position[t] = static_cast<uint16_t>(pos | POSITION_PENDING);
  } else {
    q = ROOT_BASE + tree.window[pos];
    const int ch = tree.window[pos + 1];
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
      mp = tree.node_position[r] & ~POSITION_PENDING;
    }
    if (mp >= pos) mp -= WINDOW_SIZE;
    tree.match_position = static_cast<uint16_t>(mp);
    while (tree.match_length < limit) {
      if (tree.window[pos + tree.match_length] != tree.window[mp + tree.match_length]) {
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
    tree.node_position[r] = static_cast<uint16_t>(pos);
    q = r;
    const int ch = tree.window[pos + tree.match_length];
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
  if (tree.parent[pos] == 0) return;

  int r = tree.chain_previous[pos];
  int s = tree.chain_next[pos];
  tree.chain_next[r] = static_cast<uint16_t>(s);
  tree.chain_previous[s] = static_cast<uint16_t>(r);

  r = tree.parent[pos];
  tree.parent[pos] = 0;
  if (r >= ROOT_BASE) return;
  tree.child_count[r]--;
  if (tree.child_count[r] > 1) return;

  // r has one child left and goes. Pass the newest position below it up
  // through the pending ancestors and mark the first that is not pending.
  int t = unwrap(tree, tree.node_position[r] & ~POSITION_PENDING);
  s = t;
  int q = tree.parent[r];
  int u;
  while ((u = tree.node_position[q]) & POSITION_PENDING) {
    u = unwrap(tree, u & ~POSITION_PENDING);
    if (u > s) s = u;
    tree.node_position[q] = static_cast<uint16_t>(s | ROOT_BASE);
    q = tree.parent[q];
  }
  if (q < ROOT_BASE) {
    u = unwrap(tree, u);
    if (u > s) s = u;
    tree.node_position[q] = static_cast<uint16_t>(s | ROOT_BASE | POSITION_PENDING);
  }

  // Move the remaining child s into r's place and free r.
  s = find_child(tree, r, tree.window[t + tree.depth[r]]);
  t = tree.chain_previous[s];
  u = tree.chain_next[s];
  tree.chain_next[t] = static_cast<uint16_t>(u);
  tree.chain_previous[u] = static_cast<uint16_t>(t);
  t = tree.chain_previous[r];
  tree.chain_next[t] = static_cast<uint16_t>(s);
  tree.chain_previous[s] = static_cast<uint16_t>(t);
  t = tree.chain_next[r];
  tree.chain_previous[t] = static_cast<uint16_t>(s);
  tree.chain_next[s] = static_cast<uint16_t>(t);

  tree.parent[s] = tree.parent[r];
  tree.parent[r] = 0;
  tree.chain_next[r] = tree.free_node;
  tree.free_node = static_cast<uint16_t>(r);
}

void advance_position(MatchTree& tree) {
  tree.lookahead--;
  tree.position++;
  if (tree.position == LEAF_END) {
    std::memmove(tree.window, tree.window + WINDOW_SIZE, WINDOW_BUFFER_SIZE - WINDOW_SIZE);
    uint32_t n = fill_window(tree, WINDOW_BUFFER_SIZE - WINDOW_SIZE, WINDOW_SIZE);
    tree.lookahead += static_cast<int32_t>(n);
    tree.position = WINDOW_SIZE;
  }
  remove_position(tree);
  insert_position(tree);
}
