#include "codec/match_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "codec/sample_data.h"
#include "testsupport/test_support.h"

namespace {

using testsupport::Bytes;

// Walks the match search over `input` the way the encoder does, one
// position per input byte, and calls check(tree, inserted) after every
// insertion, where `inserted` counts the positions inserted before the
// current one.
template <typename Check>
void walk(MatchTree& tree, const Bytes& input, Check check) {
  match_tree_set_input(tree, input.data(), static_cast<uint32_t>(input.size()));
  match_tree_reset(tree);
  tree.lookahead =
      static_cast<int32_t>(fill_buffer(tree, WINDOW_SIZE, WINDOW_BUFFER_SIZE - WINDOW_SIZE));
  tree.match_length = 0;
  tree.position = WINDOW_SIZE;
  insert_position(tree);
  check(tree, size_t{0});
  for (size_t i = 1; i < input.size(); i++) {
    advance_position(tree);
    check(tree, i);
  }
}

int common_length(const MatchTree& tree, int a, int b) {
  int n = 0;
  while (n < MAX_MATCH && tree.buffer[a + n] == tree.buffer[b + n]) n++;
  return n;
}

class MatchTreeTest : public ::testing::Test {
 protected:
  std::unique_ptr<MatchTree> tree = std::make_unique<MatchTree>();
};

TEST_F(MatchTreeTest, RunReportsFirstByteAndRunLengthMinusOne) {
  for (int run : {2, 3, 4, 5, 100, 256, 257, 258, 600}) {
    Bytes input(run, 'a');
    input.push_back('b');
    Bytes tail = testsupport::random_bytes(300, 5);
    input.insert(input.end(), tail.begin(), tail.end());
    int seen = 0;
    walk(*tree, input, [&](const MatchTree& t, size_t inserted) {
      if (inserted == 0) {
        EXPECT_EQ(t.match_length, 1) << "nothing before the first byte";
      } else if (inserted == 1) {
        SCOPED_TRACE("run " + std::to_string(run));
        EXPECT_EQ(t.match_length, std::min(run - 1, MAX_MATCH));
        if (run > 2) {
          EXPECT_EQ(t.match_position, WINDOW_SIZE);
        }
        seen++;
      }
    });
    EXPECT_EQ(seen, 1);
  }
}

TEST_F(MatchTreeTest, LongRunMatchesTheNewestLeafAfterReplacement) {
  // Every position inside a long run matches all 256 bytes with the one
  // just before it: each insertion replaces the older leaf by the newer.
  Bytes input(3000, 0x5A);
  Bytes tail = testsupport::random_bytes(400, 11);
  input.insert(input.end(), tail.begin(), tail.end());
  walk(*tree, input, [&](const MatchTree& t, size_t inserted) {
    if (inserted >= 1 && inserted + MAX_MATCH <= 3000) {
      ASSERT_EQ(t.match_length, MAX_MATCH) << inserted;
      ASSERT_EQ(t.match_position, t.position - 1) << inserted;
    }
  });
}

// At every position the reported match is real (the bytes agree for the
// reported length, within the 8192 bytes back) and at least as long as the
// longest match with any of the last 8191 positions, found by brute force.
TEST_F(MatchTreeTest, ReportsTheLongestMatchAtEveryPositionAcrossSlides) {
  struct Case {
    const char* name;
    Bytes input;
  };
  Bytes mixed = sample_data::code_like(6000, 3);
  Bytes noise = testsupport::random_bytes(3000, 4);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  Bytes more = sample_data::text_like(9000, 6);
  mixed.insert(mixed.end(), more.begin(), more.end());
  Case cases[] = {
      {"text", sample_data::text_like(19000, 1)},
      {"code", sample_data::code_like(19000, 2)},
      {"mixed", mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int slides = 0;
    int last_position = 0;
    walk(*tree, c.input, [&](const MatchTree& t, size_t inserted) {
      const int pos = t.position;
      if (pos < last_position) slides++;
      last_position = pos;
      int longest = 0;
      const int back = static_cast<int>(std::min<size_t>(inserted, WINDOW_SIZE - 1));
      for (int k = 1; k <= back; k++) {
        const int p = pos - k;
        if (t.buffer[p] == t.buffer[pos] && t.buffer[p + 1] == t.buffer[pos + 1]) {
          longest = std::max(longest, common_length(t, p, pos));
        }
      }
      if (longest < 2) {
        ASSERT_EQ(t.match_length, 1) << "at " << inserted;
        return;
      }
      ASSERT_GE(t.match_length, longest) << "at " << inserted;
      ASSERT_LE(t.match_length, MAX_MATCH);
      ASSERT_GE(t.match_position, pos - WINDOW_SIZE) << "at " << inserted;
      ASSERT_LT(t.match_position, pos) << "at " << inserted;
      ASSERT_GE(common_length(t, t.match_position, pos), t.match_length) << "at " << inserted;
    });
    EXPECT_EQ(slides, 2);
  }
}

// The positions inside a match are skipped in one call: n steps of
// advance_positions leave the tree, the window and the match exactly as n
// calls of advance_position do, across window slides and for n = 0.
TEST(MatchTreeSteps, SeveralStepsInOneCallLeaveWhatSingleStepsLeave) {
  const Bytes input = sample_data::mixed(40000, 3);
  auto one = std::make_unique<MatchTree>();
  auto many = std::make_unique<MatchTree>();
  for (MatchTree* t : {one.get(), many.get()}) {
    match_tree_set_input(*t, input.data(), static_cast<uint32_t>(input.size()));
    match_tree_reset(*t);
    t->lookahead = static_cast<int32_t>(fill_buffer(*t, WINDOW_SIZE, WINDOW_FIRST_FILL));
    t->match_length = 0;
    t->position = WINDOW_SIZE;
    insert_position(*t);
  }
  const int steps[] = {0, 1, 2, 255, 3, 256, 17, 0, 5};
  size_t done = 1, k = 0;
  while (done + MAX_MATCH < input.size()) {
    const int n = steps[k++ % (sizeof steps / sizeof steps[0])];
    for (int i = 0; i < n; i++) advance_position(*one);
    advance_positions(*many, n);
    done += static_cast<size_t>(n);
    ASSERT_EQ(one->position, many->position) << "after " << done << " positions";
    ASSERT_EQ(one->lookahead, many->lookahead);
    ASSERT_EQ(one->match_length, many->match_length) << "after " << done << " positions";
    ASSERT_EQ(one->match_position, many->match_position) << "after " << done << " positions";
  }
  EXPECT_EQ(0, std::memcmp(one->buffer, many->buffer, sizeof one->buffer));
  EXPECT_EQ(0, std::memcmp(one->links, many->links, sizeof one->links));
  EXPECT_EQ(0, std::memcmp(one->depth, many->depth, sizeof one->depth));
  EXPECT_EQ(0, std::memcmp(one->child_count, many->child_count, sizeof one->child_count));
  EXPECT_GT(done, static_cast<size_t>(2 * WINDOW_SIZE));  // the window slid
}

}  // namespace
