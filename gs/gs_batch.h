#pragma once
// A batch of GS work handed to the GS workers: either primitive records, drawn
// in bands of 16 rows, or a step (deferred transfers, CLUT loads, read-outs).
// It carries what it reads and writes for the hazard checks of later batches
// and keeps the CLUT tables its records point at alive.
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "common/types.h"
#include "gs/gs_bands.h"
#include "gs/gs_clut.h"
#include "gs/gs_hazards.h"
#include "gs/gs_primitive.h"
#include "gs/gs_records.h"
#include "gs/gs_step.h"

// One band of one draw batch: the band's records, and the progress the band
// must have reached (the serial + 1 of the last earlier batch drawing in it).
struct GsBandJob {
  u32 band = 0;
  u32 first = 0;  // offset into the batch's index list
  u32 count = 0;
  u64 needed = 0;
};

struct GsBatch {
  GsRecords records;
  std::vector<BandSpan> bands;  // of the records from the first, as far as noted
  GsStep step;  // empty for a draw batch
  std::vector<BlockRange> reads;
  std::vector<GsTarget> targets;
  std::vector<std::shared_ptr<const ClutTable>> cluts;
  u64 depends = 0;  // the retire count to wait for; 0 for none
  std::vector<GsBandJob> jobs;
  std::vector<u32> indices;  // record indices, each job's slice in record order
  // One worker draws the batch record after record, over all their rows: a
  // record reads texels or depth words that other bands of the batch write,
  // or there is only one worker.
  bool inRecordOrder = false;

  // Empty again, its lists keeping their room for the next batch.
  void clear();
};

// Per band, the serial + 1 of the newest batch drawing in it.
using GsBandTable = std::array<u64, kGsBands>;

// The band jobs of draw batch `serial`, in ascending band order, each after
// the band's last batch in `bandLast`, which it then becomes. The bands of
// records not yet noted in `bands` are found here, and `inRecordOrder` is set
// when such a record reads across bands.
void bucketBands(GsBatch& batch, u64 serial, GsBandTable& bandLast);

// Two band jobs' slices of the index list, each in record order, as one list
// in record order (a record drawing in both bands comes once), into `out`.
void mergeBandIndices(std::span<const u32> a, std::span<const u32> b, std::vector<u32>& out);
