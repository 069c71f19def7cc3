#pragma once
// Where the launcher looks for the setup script and how it starts PowerShell
// on it. Plain wide-string work, so that it is tested on every system; the
// Windows entry only feeds it the system's answers.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace setup {

// The program path's buffer, in wide characters.
inline constexpr size_t kProgramPathCapacity = 1040;

// Whether the system gave the program path whole: it answers with the length
// it wrote, 0 when it failed and the whole buffer when it had to cut the path
// short. A cut path may end inside a folder name and so name another folder,
// whose script must not run: such a path counts as none.
constexpr bool programPathWhole(size_t length) { return length > 0 && length < kProgramPathCapacity; }

// The folder of a program path: everything before its last '\' or '/'. A path
// without either is a folder on its own and comes back whole.
std::wstring launcherFolder(std::wstring_view programPath);

// The two places of the script, in the order they are tried: in tools\setup
// beside the launcher, then in tools\setup one folder up (the launcher in a
// subfolder of the unpacked distribution). The ".." stays as written.
std::array<std::wstring, 2> scriptCandidates(std::wstring_view folder);

// The command line that runs the script hidden, without the user's profile and
// whatever the machine's execution policy; it begins with the program's name,
// as a command line does, and quotes the script path unchanged.
std::wstring powershellCommandLine(std::wstring_view script);

// Windows PowerShell inside the given system folder. The launcher names it
// outright: a search by name would try the launcher's own folder and the
// current folder first, where anyone may have dropped a powershell.exe.
std::wstring systemPowershell(std::wstring_view systemFolder);

}  // namespace setup
