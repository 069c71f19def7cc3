// Translates whole R5900 programs for the recompiler's tests: loads each ELF
// into EE memory, takes its functions from the symbol table (nm: entry,
// start, start + size - 1), and writes every function's text with a table
// of its labels into one source.
// Usage: program_functions <nm> <output.cpp> <name>=<program.elf>...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "recomp/function_emitter.h"
#include "recomp/instruction_text.h"
#include "write_source.h"

namespace {

// Translates each `name=path` program argument into generated source. For each ELF, the code loads
// it into its own Memory, reads its sized text symbols through nm, and gives each symbol to a
// FunctionEmitter as an entry with one inclusive address range. Each function's text goes into a
// `program_N` namespace, together with a kEntries row for every label the emitter reports and a
// kFunctions row naming the symbol. All programs are then listed in kRecompiledPrograms with their
// count, and the text is written to the output path. Symbol holds one nm line's name and its hex
// address and size.
struct Symbol {
  std::string name;
  u32 address;
  u32 size;
};

// Sized code symbols, in address order.
std::vector<Symbol> functionSymbols(const std::string& nm, const std::string& elf) {
  std::vector<Symbol> out;
  // -S prints sizes, -n sorts by address and --defined-only drops undefined symbols; both paths
  // are quoted for the shell.
  const std::string command = "'" + nm + "' -S -n --defined-only '" + elf + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::string listing;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) listing.append(buffer, n);
  pclose(pipe);
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, size, type, name;
    if (!(fields >> address >> size >> type >> name)) continue;  // no size: not a function
    // Only text-section symbols, local (t) or global (T), are taken as functions.
    if (type != "t" && type != "T") continue;
    // nm prints hex without a prefix, so base 16 is used: "00100008" gives 0x100008.
    out.push_back({name, static_cast<u32>(std::stoul(address, nullptr, 16)), static_cast<u32>(std::stoul(size, nullptr, 16))});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: program_functions <nm> <output.cpp> <name>=<program.elf>...\n");
    return 1;
  }
  std::string out =
      "// Written by the recompiler tests' program translator.\n#include <bit>\n#include \"recomp/runtime.h\"\n"
      "#include \"recomp/recompiled_programs.h\"\n\n";
  std::string programs;
  // Program arguments start at argv[3], so the first program becomes program_0.
  for (int a = 3; a < argc; ++a) {
    const std::string arg = argv[a];
    // With no '=', find gives npos: the name is the whole argument, and npos + 1 wraps to 0, so
    // the path is too.
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const std::string path = arg.substr(eq + 1);
    std::ifstream file(path, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto memory = std::make_unique<Memory>();
    ElfImage image;
    std::string error;
    if (!loadElf(bytes, *memory, image, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    const std::vector<Symbol> symbols = functionSymbols(argv[1], path);
    if (symbols.empty()) {
      std::fprintf(stderr, "%s: no functions\n", path.c_str());
      return 1;
    }
    const int index = a - 3;
    out += text::format("namespace program_{} {{\n", index);
    std::string entries, functions;
    for (size_t f = 0; f < symbols.size(); ++f) {
      const Symbol& s = symbols[f];
      // The range is inclusive: start 0x100000 with size 0x20 ends at 0x10001F.
      recomp::FunctionEmitter emitter(*memory, {s.address, {{s.address, s.address + s.size - 1}}});
      std::vector<u32> labels;
      out += recomp::emitFunction(emitter, labels);
      // Each label row points at its function f_XXXXXXXX and at the function's index in
      // kFunctions.
      for (u32 l : labels) entries += text::format("  {{{}, f_{:08X}, {}}},\n", recomp::hexLiteral(l), s.address, f);
      functions += text::format("  {{\"{}\", {}}},\n", s.name, recomp::hexLiteral(s.address));
    }
    out += "const RecompiledEntry kEntries[] = {\n" + entries + "};\n";
    out += "const RecompiledFunction kFunctions[] = {\n" + functions + "};\n";
    out += text::format("}}  // namespace program_{}\n\n", index);
    programs += text::format(
        "  {{\"{}\", program_{}::kEntries, std::size(program_{}::kEntries), program_{}::kFunctions, "
        "std::size(program_{}::kFunctions)}},\n",
        name, index, index, index, index);
  }
  out += "extern const RecompiledProgram kRecompiledPrograms[] = {\n" + programs + "};\n";
  // The count equals the number of rows written to kRecompiledPrograms, one for each program
  // argument.
  out += text::format("extern const size_t kRecompiledProgramCount = {};\n", argc - 3);
  return writeSource(argv[2], out);
}
