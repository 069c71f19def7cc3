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
  p.texFeedback = i == 61;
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

TEST(GsRecords, AppendedRecordsEqualTheirSourcesStreamedOrNot) {
  constexpr int kCount = 100;
  for (const bool streamed : {true, false}) {
    GsDrawBatch batch;
    batch.streamed = streamed;
    batch.records.reserve(3);  // the list grows, moving the records already written
    std::vector<GsPrimitive> sources;
    for (int i = 0; i < kCount; ++i) {
      sources.push_back(numbered(i));
      batch.add(sources.back());
    }
    fenceStreamedRecords();
    ASSERT_EQ(batch.records.size(), sources.size());
    ASSERT_EQ(batch.bands.size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
      EXPECT_EQ(batch.records[i], sources[i]) << (streamed ? "streamed " : "plain ") << i;
      EXPECT_EQ(batch.bands[i], recordBands(sources[i])) << i;
    }
    EXPECT_TRUE(batch.readsAcrossBands) << "record 61 reads its own frame";
  }
}

}  // namespace
