#pragma once
// System calls that the MinGW-w64 headers of this tool chain lack although
// its import libraries export them, declared from their documented signatures.
#include <windows.h>
#include <dbghelp.h>

namespace platform::win32 {

// SYSTEM_CPU_SET_INFORMATION with its CpuSet member (the only type the
// system returns so far).
struct CpuSetInformation {
  DWORD Size;
  DWORD Type;  // CPU_SET_INFORMATION_TYPE
  struct {
    DWORD Id;
    WORD Group;
    BYTE LogicalProcessorIndex;
    BYTE CoreIndex;
    BYTE LastLevelCacheIndex;
    BYTE NumaNodeIndex;
    BYTE EfficiencyClass;
    BYTE AllFlags;
    DWORD Reserved;  // SchedulingClass in its first byte
    DWORD64 AllocationTag;
  } CpuSet;
};
static_assert(sizeof(CpuSetInformation) == 32, "the documented record size");
constexpr DWORD kCpuSetInformationType = 0;  // CpuSetInformation

}  // namespace platform::win32

extern "C" {
__declspec(dllimport) BOOL WINAPI GetSystemCpuSetInformation(platform::win32::CpuSetInformation* Information,
                                                             ULONG BufferLength, PULONG ReturnedLength,
                                                             HANDLE Process, ULONG Flags);
__declspec(dllimport) BOOL WINAPI SetThreadSelectedCpuSets(HANDLE Thread, const ULONG* CpuSetIds,
                                                           ULONG CpuSetIdCount);

DWORD WINAPI SymAddrIncludeInlineTrace(HANDLE hProcess, DWORD64 Address);
BOOL WINAPI SymQueryInlineTrace(HANDLE hProcess, DWORD64 StartAddress, DWORD StartContext, DWORD64 StartRetAddress,
                                DWORD64 CurAddress, LPDWORD CurContext, LPDWORD CurFrameIndex);
BOOL WINAPI SymGetLineFromInlineContext(HANDLE hProcess, DWORD64 qwAddr, ULONG InlineContext,
                                        DWORD64 qwModuleBaseAddress, PDWORD pdwDisplacement, PIMAGEHLP_LINE64 Line64);
BOOL WINAPI SymFromInlineContext(HANDLE hProcess, DWORD64 Address, ULONG InlineContext, PDWORD64 Displacement,
                                 PSYMBOL_INFO Symbol);
}
