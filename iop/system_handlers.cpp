#include "iop/system_handlers.h"

#include <string>

#include "iop/hle_call.h"
#include "iop/hle_table.h"
#include "iop/sif.h"

namespace {

using hle::arg;
using hle::none;
using hle::result;

constexpr u32 kLibraryName = 12;  // in an export table, 8 bytes, NUL-padded
constexpr u32 kLibraryNameSize = 8;


// The kind of memory (a0) and a wished-for address (a2) do not matter.
void allocate(IopKernel& k) { result(k, static_cast<s32>(k.sif.allocIop(arg(k, 1)))); }

// The text goes to the SIF log as one line.
void print(IopKernel& k) {
  k.sif.log("iop: " + k.formatPrintf(arg(k, 0)));
  result(k, 0);
}

constexpr hle::Row kSysmem[] = {{4, allocate}, {5, none}, {14, print}};

// Modules that import the library from now on jump into the table's
// functions; a later table of the same name replaces it.
void registerLibrary(IopKernel& k) {
  const u32 table = arg(k, 0);
  std::string name = k.readString(table + kLibraryName);
  if (name.size() > kLibraryNameSize) name.resize(kLibraryNameSize);
  k.irxLibraries[name] = table;
  result(k, 0);
}

constexpr hle::Row kLoadcore[] = {{4, none}, {5, none}, {6, registerLibrary}, {7, none}};

constexpr hle::Row kStdio[] = {{4, print}};

}  // namespace

void addSysmemHandlers(IopKernel& iop) { hle::addRows(iop, "sysmem", kSysmem); }
void addLoadcoreHandlers(IopKernel& iop) { hle::addRows(iop, "loadcore", kLoadcore); }
void addStdioHandlers(IopKernel& iop) { hle::addRows(iop, "stdio", kStdio); }
