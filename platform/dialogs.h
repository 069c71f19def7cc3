#pragma once
// The system's open-file dialog.
#include <filesystem>
#include <string>

namespace platform {

struct OpenFileRequest {
  std::string title;              // UTF-8
  std::string filterDescription;  // UTF-8, e.g. "Disc image (*.iso)"
  std::string filterPattern;      // e.g. "*.iso"
};

// The path of an existing file the user chose, or an empty path when the user
// cancelled or no dialog is at hand.
std::filesystem::path openFileDialog(const OpenFileRequest& request);

}  // namespace platform
