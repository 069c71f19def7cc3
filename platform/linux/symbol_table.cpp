// Symbols through elfutils' libdwfl over the process's own mappings: the ELF
// symbol that contains an address, the line table's line for it and, from the
// DWARF scopes at the address, the inlined function it lies in.
#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/thread_sampling.h"

namespace platform {
namespace {

// Names as a C++ reader writes them; names that are not mangled stay.
std::string demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// The name of a function's DWARF entry, its linkage name first (the full C++
// name once demangled), following the abstract origin of an inlined copy.
std::string dieFunctionName(Dwarf_Die* die) {
  Dwarf_Attribute attribute;
  for (const int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name, DW_AT_name}) {
    if (dwarf_attr_integrate(die, name, &attribute) != nullptr) {
      if (const char* text = dwarf_formstring(&attribute)) return demangle(text);
    }
  }
  return {};
}

// The innermost inlined function whose code holds `address`; empty when the
// address lies in no inlined code.
std::string inlinedFunction(Dwfl_Module* module, Dwarf_Addr address) {
  Dwarf_Addr bias = 0;
  Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias);
  if (unit == nullptr) return {};
  Dwarf_Die* scopes = nullptr;
  const int count = dwarf_getscopes(unit, address - bias, &scopes);
  std::string name;
  for (int i = 0; i < count; ++i) {
    const int tag = dwarf_tag(&scopes[i]);
    if (tag == DW_TAG_inlined_subroutine) {
      name = dieFunctionName(&scopes[i]);
      break;
    }
    if (tag == DW_TAG_subprogram) break;  // the innermost function is a real one
  }
  std::free(scopes);
  return name;
}

}  // namespace

struct SymbolTable::Impl {
  Dwfl_Callbacks callbacks{};
  char* debugInfoPath = nullptr;
  Dwfl* dwfl = nullptr;
};

SymbolTable::SymbolTable() : impl_(std::make_unique<Impl>()) {
  impl_->callbacks.find_elf = dwfl_linux_proc_find_elf;
  impl_->callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
  impl_->callbacks.debuginfo_path = &impl_->debugInfoPath;
  impl_->dwfl = dwfl_begin(&impl_->callbacks);
  if (impl_->dwfl == nullptr) return;
  dwfl_report_begin(impl_->dwfl);
  const bool reported = dwfl_linux_proc_report(impl_->dwfl, getpid()) == 0;
  dwfl_report_end(impl_->dwfl, nullptr, nullptr);
  if (!reported) {
    dwfl_end(impl_->dwfl);
    impl_->dwfl = nullptr;
  }
}

SymbolTable::~SymbolTable() {
  if (impl_->dwfl != nullptr) dwfl_end(impl_->dwfl);
}

CodeSymbols SymbolTable::lookup(u64 address) {
  CodeSymbols out;
  if (impl_->dwfl == nullptr) return out;
  Dwfl_Module* module = dwfl_addrmodule(impl_->dwfl, address);
  if (module == nullptr) return out;
  out.function = demangle(dwfl_module_addrname(module, address));
  if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
    int number = 0;
    if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
      std::string function = inlinedFunction(module, address);
      out.line = SourceLine{file, static_cast<u32>(number), function.empty() ? out.function : std::move(function)};
    }
  }
  return out;
}

}  // namespace platform
