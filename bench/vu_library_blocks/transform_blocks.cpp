// Collects the blocks of the vertex transform as a run does, into a
// collection file, and compiles that file with the --vu-recompile tool's
// own code: bench_vu_library's library is built from the tool's folder.
// Usage: vu_transform_blocks <collection.txt> <folder>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "ee/vu_block_collection.h"
#include "port/vu_block_compiler.h"
#include "support/vu_transform.h"
#include "support/vu_unit.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <collection.txt> <folder>\n", argv[0]);
    return 1;
  }
  using testing_support::VuUnit;
  VuUnit unit(vu_transform::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  vu_transform::fillData(unit.data.data());
  // The blocks a run looks up are those it collects with no compiled code.
  vuBlockCollection().reset("collected");
  unit.vu.run(0);
  std::string text;
  for (const auto& [hash, block] : vuBlockCollection().blocks()) text += vuBlockLine(block);
  vuBlockCollection().reset("");
  std::ofstream out(argv[1]);
  out << text;
  out.close();
  std::string error;
  if (!out || text.empty() || !recomp::compileVuBlocks({argv[1]}, {}, argv[2], error)) {
    std::fprintf(stderr, "error: %s\n", error.empty() ? "no blocks collected" : error.c_str());
    return 1;
  }
  return 0;
}
