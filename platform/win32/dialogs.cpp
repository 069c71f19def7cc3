/*
 * Shows the system open-file dialog with the request's one filter and title, and returns the
 * chosen path, or an empty path on cancel or failure.
 */
#include "platform/dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include "platform/win32/wide.h"

namespace platform {

std::filesystem::path openFileDialog(const OpenFileRequest& request) {
  // The filter is pairs of NUL-terminated texts ending in an empty one.
  std::wstring filter = widen(request.filterDescription);
  filter.push_back(L'\0');
  filter += widen(request.filterPattern);
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  std::wstring title = widen(request.title);

  constexpr DWORD kNameChars = 1040;
  std::wstring name(kNameChars, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = nullptr;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = kNameChars;
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&dialog)) return {};
  // The dialog writes a NUL-terminated name into the padded buffer, so the buffer is cut back to
  // the characters before the first NUL.
  name.resize(wcslen(name.c_str()));
  return std::filesystem::path(name);
}

}  // namespace platform
