// Symbols through the debug-help library: names undecorated, loaded on
// demand, with line information, over every module of the process.
#include <windows.h>
#include <dbghelp.h>

#include <array>
#include <cstddef>

#include "platform/thread_sampling.h"
#include "platform/win32/missing_api.h"

namespace platform {
namespace {

constexpr ULONG kMaxNameLength = 255;

// SYMBOL_INFO with room for its name.
struct SymbolRecord {
  // SizeOfStruct covers only SYMBOL_INFO, while MaxNameLen tells the library how much name fits in
  // Name and in room behind it.
  SymbolRecord() {
    info.SizeOfStruct = sizeof(SYMBOL_INFO);
    info.MaxNameLen = kMaxNameLength;
  }
  SYMBOL_INFO info{};
  std::array<char, kMaxNameLength + 1> room{};
};

}  // namespace

struct SymbolTable::Impl {
  // Pseudo-handle of the current process, so there is nothing to close.
  HANDLE process = GetCurrentProcess();
  bool ready = false;
};

SymbolTable::SymbolTable() : impl_(std::make_unique<Impl>()) {
  // Options are set before initialising; TRUE loads symbols for every module already in the
  // process.
  SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
  // When this fails, lookup returns an empty result.
  impl_->ready = SymInitialize(impl_->process, nullptr, TRUE);
}

SymbolTable::~SymbolTable() {
  if (impl_->ready) SymCleanup(impl_->process);
}

// Both parts are optional: either one can be missing while the other is found.
CodeSymbols SymbolTable::lookup(u64 address) {
  CodeSymbols out;
  if (!impl_->ready) return out;
  SymbolRecord symbol;
  DWORD64 displacement = 0;
  if (SymFromAddr(impl_->process, address, &displacement, &symbol.info)) out.function = symbol.info.Name;

  IMAGEHLP_LINE64 line{};
  line.SizeOfStruct = sizeof(line);
  DWORD lineDisplacement = 0;
  std::string function = out.function;
  bool found = false;
  DWORD context = 0, frameIndex = 0;
  // For addresses inside inlined code, the innermost inline frame gives the line and the inlined
  // function's name, while out.function stays the outer function from SymFromAddr.
  if (SymAddrIncludeInlineTrace(impl_->process, address) > 0 &&
      SymQueryInlineTrace(impl_->process, address, 0, address, address, &context, &frameIndex) &&
      SymGetLineFromInlineContext(impl_->process, address, context, 0, &lineDisplacement, &line)) {
    found = true;
    SymbolRecord inlined;
    if (SymFromInlineContext(impl_->process, address, context, &displacement, &inlined.info)) {
      function = inlined.info.Name;
    }
  } else {
    // Without inline frames, the plain line lookup is used.
    found = SymGetLineFromAddr64(impl_->process, address, &lineDisplacement, &line);
  }
  // No line is given without a file name.
  if (found && line.FileName != nullptr) out.line = SourceLine{line.FileName, static_cast<u32>(line.LineNumber), function};
  return out;
}

}  // namespace platform
