#include "platform/dialogs.h"

namespace platform {

std::filesystem::path openFileDialog(const OpenFileRequest&) {
  // No file dialog belongs to the libraries this back end uses: the image comes
  // from the command line or the folder search.
  return {};
}

}  // namespace platform
