// Records appended to a draw batch, with streaming stores for the GS workers
// or plainly, equal their sources field for field, across the list's growth.
#include "gs/gs_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "gs/gs_draw_batch.h"

namespace {

// A record whose fields differ from the next record's in every part of it:
// draw state, each vertex, the kind.
GsPrimitive numbered(int i) {
  GsPrimitive p;
  const u32 n = static_cast<u32>(i);
  p.kind = i % 2 != 0 ? GsPrimitiveKind::kTriangle : GsPrimitiveKind::kSprite;
  p.fbp = n;
  p.fbw = n % 10 + 1;
  p.fbmsk = ~n;
  p.tbp = n * 7;
  p.fogB = i;
  p.sy0 = i % 5;
  p.sy1 = 2047 - i;
  p.texFeedback = i == 56;
  for (int k = 0; k < 3; ++k) {
    GsVertex& v = p.v[k];
    v.x = (i * 3 + k) * 16 + k;
    v.y = (i * 5 + k * 7) * 16 + k;
    v.z = n * 1000 + static_cast<u32>(k);
    v.R = static_cast<u8>(i + k);
    v.A = static_cast<u8>(255 - i);
    v.Q = static_cast<float>(i) / 3.0f + static_cast<float>(k);
    v.V = n << 4 | static_cast<u32>(k);
    v.fog = static_cast<u8>(i * 2 + k);
  }
  return p;
}

// Whole records, and the kick's way (a state, then primitives under it),
// written with streaming stores or plainly, come back equal to their sources
// across the list's growth; primitives of one state share it.
TEST(GsRecords, AppendedRecordsEqualTheirSourcesStreamedOrNot) {
  constexpr int kCount = 2 * static_cast<int>(GsRecords::kBlockKicks) + 100;  // into a third block
  constexpr int kPerState = 7;  // numbered() states differ; runs of 7 share one
  std::vector<GsPrimitive> sources;
  for (int i = 0; i < kCount; ++i) {
    GsPrimitive p = numbered(i);
    static_cast<GsDrawState&>(p) = numbered(i / kPerState * kPerState);
    sources.push_back(p);
  }
  for (const bool streamed : {true, false}) {
    for (const bool kickWay : {true, false}) {
      GsDrawBatch batch;
      batch.records.streamed = streamed;
      batch.records.reserve(3);  // the list grows past the room it was given
      for (int i = 0; i < kCount; ++i) {
        if (!kickWay) {
          batch.add(sources[i]);
          continue;
        }
        if (i % kPerState == 0) batch.addState(sources[i]);
        batch.addKick(sources[i].v, sources[i].kind);
      }
      fenceStreamedRecords();
      const char* how = streamed ? (kickWay ? "streamed kicks " : "streamed records ") : (kickWay ? "kicks " : "records ");
      ASSERT_EQ(batch.records.size(), sources.size()) << how;
      ASSERT_EQ(batch.bands.size(), sources.size()) << how;
      for (size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(batch.records[i], sources[i]) << how << i;
        EXPECT_EQ(batch.bands[i], recordBands(sources[i])) << how << i;
        const bool sameState = i % kPerState != 0;
        if (i > 0) {
          EXPECT_EQ(&batch.records.stateOf(batch.records.kick(i)) == &batch.records.stateOf(batch.records.kick(i - 1)),
                    sameState)
              << how << i;
        }
      }
      EXPECT_TRUE(batch.readsAcrossBands) << how << "records 56 to 62 read their own frame";
      std::vector<GsPrimitive> whole;
      batch.records.appendTo(whole);
      EXPECT_EQ(whole, sources) << how;
      // Walked as the workers do, the draw state taken only when it changes.
      GsPrimitive walked;
      u32 heldState = ~0u;
      for (size_t i = 0; i < sources.size(); ++i) {
        batch.records.record(i, walked, &heldState);
        EXPECT_EQ(walked, sources[i]) << how << "walked " << i;
      }
    }
  }
}

// Lists sharing a pool: one emptied gives its blocks up, first block on top;
// the next list fills those very blocks, and its records equal their sources
// where the earlier list's were; a list without a pool keeps its blocks.
TEST(GsRecords, EmptiedListsGiveTheirBlocksToTheNextThroughThePool) {
  constexpr int kCount = 2 * static_cast<int>(GsRecords::kBlockKicks) + 1;  // three blocks
  GsKickBlockPool pool;
  GsRecords first, second;
  first.pool = second.pool = &pool;
  for (int i = 0; i < kCount; ++i) first.push_back(numbered(i));
  fenceStreamedRecords();
  std::vector<const GsKick*> blocks;
  for (size_t b = 0; b < 3; ++b) blocks.push_back(&first.kick(b * GsRecords::kBlockKicks));
  first.clear();
  EXPECT_EQ(first.capacity(), 0u);
  EXPECT_EQ(pool.size(), 3u);
  for (int i = 0; i < kCount; ++i) second.push_back(numbered(kCount - i));
  fenceStreamedRecords();
  EXPECT_TRUE(pool.empty());
  for (size_t b = 0; b < 3; ++b) EXPECT_EQ(&second.kick(b * GsRecords::kBlockKicks), blocks[b]) << b;
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(second[static_cast<size_t>(i)], numbered(kCount - i)) << i;

  GsRecords own;
  for (int i = 0; i < kCount; ++i) own.push_back(numbered(i));
  own.clear();
  EXPECT_EQ(own.capacity(), 3 * GsRecords::kBlockKicks);
  EXPECT_TRUE(pool.empty());
}

// The pool keeps at most kMaxBlocks; blocks given past them are freed.
TEST(GsRecords, ThePoolKeepsAtMostItsBlocks) {
  GsKickBlockPool pool;
  GsRecords list;
  list.pool = &pool;
  list.reserve((GsKickBlockPool::kMaxBlocks + 3) * GsRecords::kBlockKicks);
  list.clear();
  EXPECT_EQ(pool.size(), GsKickBlockPool::kMaxBlocks);
}

}  // namespace
