// The hazard rules between GS batches, the rows a record draws in, and the
// number of GS workers: tables against hand-derived answers.
#include "gs/gs_hazards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "gs/gs_batch.h"
#include "gs/gs_draw_batch.h"
#include "gs/gs_worker_hooks.h"

namespace {

// Block ranges are half-open, so r(0, 32) covers blocks 0 to 31: a read at r(31, 40) overlaps a
// write there and r(32, 40) only touches it.
constexpr BlockRange r(u32 begin, u32 end) { return makeBlockRange(begin, end); }
// Only the difference between the two layout keys matters to the tables below.
constexpr u32 kA = 0x1000;  // two buffer layouts
constexpr u32 kB = 0x2000;

// A new batch conflicts when it reads what the open batch writes. It also conflicts when it writes
// over an open write in another layout or in kAnyLayout, or when it writes over an open read in
// any layout. Reads over reads and same-layout writes over writes never conflict, and an empty
// range conflicts with nothing.
TEST(GsHazards, BatchConflictsTable) {
  // The open batch reads blocks 100 to 109 and writes blocks 0 to 31 in layout kA. Each new batch
  // in the table is checked against both lists.
  const GsHazardLists open{{r(100, 110)}, {{r(0, 32), kA}}};
  const struct {
    const char* what;
    std::vector<BlockRange> reads;
    std::vector<GsTarget> writes;
    bool conflicts;
  } cases[] = {
      {"nothing", {}, {}, false},
      {"a read of what it writes", {r(31, 40)}, {}, true},
      {"a read next to what it writes", {r(32, 40)}, {}, false},
      {"a read of what it reads", {r(100, 110)}, {}, false},
      {"a write of the same layout over its write", {}, {{r(0, 32), kA}}, false},
      {"a write of another layout over its write", {}, {{r(16, 17), kB}}, true},
      {"a write of any layout over its write", {}, {{r(16, 17), kAnyLayout}}, true},
      {"a write of another layout beside its write", {}, {{r(32, 64), kB}}, false},
      {"a write of what it reads, same key as nothing", {}, {{r(109, 200), kA}}, true},
      {"a write beside what it reads", {}, {{r(110, 200), kB}}, false},
      {"an empty range", {0}, {{0, kB}}, false},
  };
  // Streaming c.what names the failing row in the failure message.
  for (const auto& c : cases) EXPECT_EQ(batchConflicts(open, c.reads, c.writes), c.conflicts) << c.what;
}

// Each list keeps one copy of each entry, even after two calls with duplicates. The same range
// under two layouts still stays as two targets, kA and then kB.
TEST(GsHazards, HazardListsKeepEachEntryOnce) {
  GsHazardLists lists;
  const BlockRange reads[] = {r(1, 2), r(1, 2)};
  const GsTarget writes[] = {{r(0, 32), kA}, {r(0, 32), kB}, {r(0, 32), kA}};
  lists.add(reads, writes);
  lists.add(reads, writes);
  EXPECT_EQ(lists.reads, std::vector<BlockRange>{r(1, 2)});
  EXPECT_EQ(lists.targets, (std::vector<GsTarget>{{r(0, 32), kA}, {r(0, 32), kB}}));
}

// The answer is the newest conflicting in-flight batch plus one, and 0 when nothing conflicts. For
// example, reading blocks of batch 4 gives 5, and writing blocks read by batch 9 gives 10. In "the
// newest of several", the read r(0, 80) hits batches 4 and 7 and the write hits batch 2, so the
// answer is 7 + 1 = 8.
TEST(GsHazards, InFlightDependencyTable) {
  // Batch 4 wrote layout A at 0-32, batch 7 wrote any layout (a step) at
  // 64-80, batch 9 read 200-210 and batch 2 read 300-301.
  const std::vector<InFlightRange> writes = {{{r(0, 32), kA}, 1, 4}, {{r(64, 80), kAnyLayout}, 1, 7}};
  // Reads carry layout 0, since the layout of a read never decides a conflict in the table.
  const std::vector<InFlightRange> reads = {{{r(200, 210), 0}, 2, 9}, {{r(300, 301), 0}, 1, 2}};
  const struct {
    const char* what;
    std::vector<BlockRange> newReads;
    std::vector<GsTarget> newWrites;
    u64 dependency;
  } cases[] = {
      {"nothing in flight touched", {r(32, 64)}, {{r(80, 200), kA}}, 0},
      {"reading a draw's blocks", {r(10, 11)}, {}, 5},
      {"drawing the same layout over a draw", {}, {{r(0, 32), kA}}, 0},
      {"drawing another layout over a draw", {}, {{r(5, 6), kB}}, 5},
      {"reading a step's blocks", {r(70, 71)}, {}, 8},
      {"drawing over a step's blocks", {}, {{r(79, 90), kA}}, 8},
      {"writing any layout over a draw", {}, {{r(0, 1), kAnyLayout}}, 5},
      {"writing what is read", {}, {{r(205, 206), kA}}, 10},
      {"reading what is read", {r(200, 210)}, {}, 0},
      {"the newest of several", {r(0, 80)}, {{r(300, 301), kB}}, 8},
      {"an older read only", {}, {{r(300, 301), kB}}, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inFlightDependency(reads, writes, c.newReads, c.newWrites), c.dependency) << c.what;
  }
}

// y in 12.4: rows are pixel rows; sprites cover rows whose top lies at or
// below the first edge and above the second, triangles likewise.
TEST(GsHazards, BandRowsByKind) {
  // Setting sy1 to 2047 puts the scissor's bottom below every row tested, so only the vertices
  // decide the rows.
  auto record = [](GsPrimitiveKind kind, s32 y0, s32 y1, s32 y2) {
    GsPrimitive p;
    p.kind = kind;
    p.v[0].y = y0;
    p.v[1].y = y1;
    p.v[2].y = y2;
    p.sy1 = 2047;
    return p;
  };
  // Rows come from y / 16. A point y of 40 gives 2.5, which rounds to row 3. The line from 17 to
  // 50 runs from floor(1.06) = 1 to ceil(3.125) = 4. The triangle from 8 to 300 runs from
  // ceil(0.5) = 1 to ceil(18.75) - 1 = 18. The strip from 0 to 16 has only row 0.
  const struct {
    const char* what;
    GsPrimitive prim;
    bool draws;
    int first, last;
  } cases[] = {
      {"point rounds to the nearest row", record(GsPrimitiveKind::kPoint, 40, 0, 0), true, 3, 3},
      {"point just below half", record(GsPrimitiveKind::kPoint, 39, 0, 0), true, 2, 2},
      {"line from floor to ceiling", record(GsPrimitiveKind::kLine, 50, 17, 0), true, 1, 4},
      {"line strip the same", record(GsPrimitiveKind::kLineStrip, 17, 50, 0), true, 1, 4},
      {"sprite from ceiling to ceiling - 1", record(GsPrimitiveKind::kSprite, 17, 64, 0), true, 2, 3},
      {"sprite of no height", record(GsPrimitiveKind::kSprite, 32, 32, 0), false, 0, 0},
      {"triangle", record(GsPrimitiveKind::kTriangle, 8, 300, 100), true, 1, 18},
      {"fan", record(GsPrimitiveKind::kTriangleFan, 256, 512, 256), true, 16, 31},
      {"strip", record(GsPrimitiveKind::kTriangleStrip, 0, 16, 1), true, 0, 0},
      {"type 7", record(GsPrimitiveKind::kUndefined, 0, 1000, 0), false, 0, 0},
  };
  for (const auto& c : cases) {
    int first = -1;
    int last = -1;
    ASSERT_EQ(recordRows(c.prim, first, last), c.draws) << c.what;
    // The rows are checked only for records that draw. A record that draws nothing leaves first
    // and last unspecified.
    if (c.draws) {
      EXPECT_EQ(std::pair(first, last), std::pair(c.first, c.last)) << c.what;
    }
  }
  // This sprite covers rows 0 to 99. The scissor rows 20 to 30 are inclusive, so the result is
  // exactly 20 to 30.
  GsPrimitive clipped = record(GsPrimitiveKind::kSprite, 0, 1600, 0);
  clipped.sy0 = 20;
  clipped.sy1 = 30;
  int first = 0;
  int last = 0;
  ASSERT_TRUE(recordRows(clipped, first, last));
  EXPECT_EQ(std::pair(first, last), std::pair(20, 30));
  // A scissor from row 200 to 300 lies wholly below rows 0 to 99, so the record draws nothing.
  clipped.sy0 = 200;
  clipped.sy1 = 300;
  EXPECT_FALSE(recordRows(clipped, first, last));
}

TEST(GsHazards, BandJobsFollowTheLastBatchOfTheirBand) {
  auto sprite = [](int y0, int y1) {
    GsPrimitive p;
    p.kind = GsPrimitiveKind::kSprite;
    p.v[0].y = y0 * 16;
    p.v[1].y = y1 * 16;
    p.sy1 = 2047;
    return p;
  };
  // The table starts zeroed, so no band waits on an earlier batch and every job of batch 0 needs
  // 0.
  GsBandTable last{};
  GsBatch first;
  // Bands are 16 rows tall, so rows 0 to 39 fall in bands 0 to 2 and row 20 falls in band 1.
  first.records = {sprite(0, 40), sprite(20, 21)};  // bands 0-2, band 1
  bucketBands(first, 0, last);
  ASSERT_EQ(first.jobs.size(), 3u);
  EXPECT_EQ(first.jobs[1].band, 1u);
  EXPECT_EQ(first.jobs[1].count, 2u);
  EXPECT_EQ(first.jobs[1].needed, 0u);
  // The job of band 1 lists records 0 and 1, in record order.
  EXPECT_EQ(std::vector<u32>(first.indices.begin() + first.jobs[1].first,
                             first.indices.begin() + first.jobs[1].first + 2),
            (std::vector<u32>{0, 1}));
  GsBatch second;
  second.records = {sprite(2000, 2047), sprite(33, 34)};  // bands 125-127, band 2
  // Batch 5 is bucketed with the table that batch 0 left. Band 2 then needs 1, which is batch 0
  // plus one, while band 125, untouched before, needs 0. Afterwards band 2 holds 5 + 1 = 6, and
  // band 1, which batch 5 does not draw in, keeps 1.
  bucketBands(second, 5, last);
  ASSERT_EQ(second.jobs.size(), 4u);
  EXPECT_EQ(second.jobs[0].band, 2u);  // ascending, whatever the record order
  EXPECT_EQ(second.jobs[0].needed, 1u);
  EXPECT_EQ(second.jobs[1].band, 125u);
  EXPECT_EQ(second.jobs[1].needed, 0u);
  EXPECT_EQ(last[2], 6u);
  EXPECT_EQ(last[1], 1u);
}

// Spans of one band, two, several and none, up to the last band, against a
// plain walk: each band's list holds the records drawing in it, in order.
TEST(GsHazards, BandListsEqualAWalkOverEveryRecord) {
  // A fixed seed makes every round repeatable.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    GsBatch batch;
    const u32 records = 1 + random() % 300;
    for (u32 i = 0; i < records; ++i) {
      batch.records.push_back(GsPrimitive{});
      const u32 first = random() % kGsBands;
      const u32 kind = random() % 10;  // 0-4: one band, 5-7: two, 8: up to five, 9: none
      const u32 last = kind < 5 ? first : kind < 8 ? first + 1 : first + random() % 5;
      // A span packs the first band above bit 8 and the last band in the low 8 bits. The last band
      // is clamped to kGsBands - 1 so that spans starting near the end stay in range.
      batch.bands.push_back(kind == 9 ? kNoBands : static_cast<BandSpan>(first << 8 | std::min(last, kGsBands - 1)));
    }
    GsBandTable last{};
    bucketBands(batch, 0, last);
    // The jobs are walked in step with the bands, which checks that jobs come in ascending band
    // order and that bands with no records get no job.
    size_t job = 0;
    for (u32 band = 0; band < kGsBands; ++band) {
      std::vector<u32> expected;
      for (u32 i = 0; i < records; ++i) {
        if (firstBand(batch.bands[i]) <= band && band <= lastBand(batch.bands[i])) expected.push_back(i);
      }
      if (expected.empty()) continue;
      ASSERT_LT(job, batch.jobs.size());
      const GsBandJob& j = batch.jobs[job++];
      ASSERT_EQ(j.band, band);
      EXPECT_EQ(std::vector<u32>(batch.indices.begin() + j.first, batch.indices.begin() + j.first + j.count), expected)
          << "round " << round << " band " << band;
    }
    // No jobs may remain beyond those matched to bands.
    EXPECT_EQ(job, batch.jobs.size());
  }
}

// Two bands' slices drawn as one job: record order, each record once, the
// rest of the longer list kept, against the standard library's union.
TEST(GsHazards, MergedBandIndicesAreTheUnionInRecordOrder) {
  const struct {
    const char* what;
    std::vector<u32> a, b, merged;
  } cases[] = {
      {"both empty", {}, {}, {}},
      {"one empty", {3, 9}, {}, {3, 9}},
      {"disjoint, interleaved", {0, 4, 9}, {2, 5, 6, 12}, {0, 2, 4, 5, 6, 9, 12}},
      {"shared records once", {1, 2, 7, 8}, {2, 3, 8, 20}, {1, 2, 3, 7, 8, 20}},
      {"the same list", {5, 6}, {5, 6}, {5, 6}},
      {"all of b first", {10, 11}, {0, 1}, {0, 1, 10, 11}},
      {"indices far apart", {0, 0xFFFF'FFFEu}, {1, 0xFFFF'FFFFu}, {0, 1, 0xFFFF'FFFEu, 0xFFFF'FFFFu}},
  };
  std::vector<u32> out = {99, 98};  // what it held before goes
  for (const auto& c : cases) {
    mergeBandIndices(c.a, c.b, out);
    EXPECT_EQ(out, c.merged) << c.what;
    // Swapping the arguments must give the same list, so the merge does not depend on which list
    // is longer.
    mergeBandIndices(c.b, c.a, out);
    EXPECT_EQ(out, c.merged) << c.what << ", swapped";
  }
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<u32> a, b;
    for (u32 i = 0; i < 300; ++i) {
      const u32 where = random() % 4;  // 0: in a, 1: in b, 2: in both, 3: in neither
      if (where == 0 || where == 2) a.push_back(i);
      if (where == 1 || where == 2) b.push_back(i);
    }
    std::vector<u32> expected;
    // Both lists are ascending without repeats, so set_union emits each shared index once.
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(expected));
    mergeBandIndices(a, b, out);
    ASSERT_EQ(out, expected) << "round " << round;
  }
}

// As with records, rows are y / 16 and bands are 16 rows.
TEST(GsHazards, BandSpansByRows) {
  // The optional sy0 is the scissor's top row. The last case's 64 moves the first band from 0 to
  // 64 / 16 = 4, and row 99 ends in band 6.
  auto sprite = [](int y0, int y1, int sy0 = 0) {
    GsPrimitive p;
    p.kind = GsPrimitiveKind::kSprite;
    p.v[0].y = y0 * 16;
    p.v[1].y = y1 * 16;
    p.sy0 = sy0;
    p.sy1 = 2047;
    return p;
  };
  const struct {
    const char* what;
    GsPrimitive prim;
    u32 first, last;
  } cases[] = {
      {"rows 0-15: band 0", sprite(0, 16), 0, 0},
      {"rows 15-16: bands 0 and 1", sprite(15, 17), 0, 1},
      {"rows 16-47: bands 1 and 2", sprite(16, 48), 1, 2},
      {"above the top: from band 0", sprite(-40, 20), 0, 1},
      {"the last rows: band 127", sprite(2040, 2048), 127, 127},
      {"below the scissor's top", sprite(0, 100, 64), 4, 6},
  };
  for (const auto& c : cases) {
    const BandSpan span = recordBands(c.prim);
    EXPECT_EQ(std::pair(firstBand(span), lastBand(span)), std::pair(c.first, c.last)) << c.what;
  }
  const BandSpan none = recordBands(sprite(32, 32));
  // A span that covers no band has its first band above its last.
  EXPECT_GT(firstBand(none), lastBand(none)) << "a sprite of no height draws in no band";
}

// Bands noted as records are added, those found at the hand-over for records
// pushed without them, and a mix of both give the same jobs.
TEST(GsHazards, BandsNotedAtTheKickEqualThoseFoundAtHandOver) {
  std::vector<GsPrimitive> records;
  // The 40 records mix sprites with triangles 20 rows tall. Tops are spread by i * 37 % 300.
  // Sprite records 0 and 21 have height 0 and so draw in no band.
  for (int i = 0; i < 40; ++i) {
    GsPrimitive p;
    p.kind = i % 3 == 0 ? GsPrimitiveKind::kSprite : GsPrimitiveKind::kTriangle;
    p.v[0].y = (i * 37 % 300) * 16;
    p.v[1].y = p.v[0].y + (i % 7) * 9 * 16;
    p.v[2].y = p.v[0].y + 20 * 16;
    p.sy1 = 2047;
    // Only record 31 sets fbZOverlap, and after the adds the open batch is expected to report
    // readsAcrossBands.
    p.fbZOverlap = i == 31;
    records.push_back(p);
  }
  GsDrawBatch open;
  for (const GsPrimitive& p : records) open.add(p);
  EXPECT_TRUE(open.readsAcrossBands);
  auto bucket = [](GsBatch& batch) {
    GsBandTable last{};
    // Band 3 starts at 9 and the batch is numbered 20, so both paths are compared from a table
    // that was not empty.
    last[3] = 9;
    bucketBands(batch, 20, last);
    return last;
  };
  GsBatch noted;
  noted.records.assign(records.begin(), records.end());
  noted.bands = open.bands;
  noted.inRecordOrder = open.readsAcrossBands;
  const GsBandTable notedLast = bucket(noted);
  // With 0 spans known, every band is found at the hand-over. With 17 known, the first 17 come
  // from the adds and the other 23 are found.
  for (const size_t known : {size_t{0}, size_t{17}}) {
    GsBatch found;
    found.records.assign(records.begin(), records.end());
    found.bands.assign(open.bands.begin(), open.bands.begin() + static_cast<std::ptrdiff_t>(known));
    EXPECT_EQ(bucket(found), notedLast) << known;
    EXPECT_EQ(found.indices, noted.indices) << known;
    ASSERT_EQ(found.jobs.size(), noted.jobs.size()) << known;
    for (size_t j = 0; j < found.jobs.size(); ++j) {
      EXPECT_EQ(found.jobs[j].band, noted.jobs[j].band);
      EXPECT_EQ(found.jobs[j].first, noted.jobs[j].first);
      EXPECT_EQ(found.jobs[j].count, noted.jobs[j].count);
      EXPECT_EQ(found.jobs[j].needed, noted.jobs[j].needed);
    }
    // The found batches never set inRecordOrder, yet they must end up true after bucketing, like
    // the noted batch's copied value.
    EXPECT_TRUE(found.inRecordOrder) << known;
  }
}

// Going by the table, the processor count alone gives 1 up to 3 processors, 3 for 8 and 6 for 16,
// and it stops at 8 from 23 processors on. A numeric environment value overrides this, taking its
// leading digits, at least 1 and at most 128. An empty, non-numeric or negative value falls back
// to the computed count.
TEST(GsWorkerCount, Table) {
  const struct {
    int freeFast;
    unsigned processors;
    const char* environment;
    unsigned workers;
  } cases[] = {
      {0, 1, nullptr, 1},        {0, 2, nullptr, 1},        {0, 3, nullptr, 1},
      {0, 8, nullptr, 3},        {0, 16, nullptr, 6},       {0, 23, nullptr, 8},
      {0, 24, nullptr, 8},       {0, 64, nullptr, 8},       {1, 16, nullptr, 6},
      {2, 16, nullptr, 1},       {14, 32, nullptr, 13},     {0, 8, "0", 1},
      {0, 8, "1", 1},            {0, 8, "6", 6},            {0, 2, "12threads", 12},
      {0, 8, "", 3},             {0, 8, "x6", 3},           {0, 8, "-4", 3},
      {0, 8, "128", 128},        {0, 8, "129", 128},        {0, 8, "99999999999999999999", 128},
      {4, 8, "2", 2},
  };
  for (const auto& c : cases) {
    // An unset environment prints as "unset", so the message never streams a null pointer.
    EXPECT_EQ(gsWorkerCount(c.freeFast, c.processors, c.environment), c.workers)
        << c.freeFast << " free, " << c.processors << " processors, " << (c.environment ? c.environment : "unset");
  }
}

}  // namespace
