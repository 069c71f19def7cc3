/*
 * Prints errors to stdout and also shows a message box when no parent console was attached.
 * attachParentConsole must run first, or hasConsole stays false.
 */
#include "port/error_report.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/dialogs.h"

bool hasConsole = false;

void attachParentConsole() { hasConsole = platform::attachConsole(); }

void reportError(const std::string& message) {
  std::printf("error: %s\n", message.c_str());
  std::fflush(stdout);
  if (!hasConsole) platform::showErrorBox(kGameTitle, message);
}

std::filesystem::path chooseDiscImage() {
  return platform::openFileDialog({
      .title = "Morvaine: Orvenhal (QRMT-58219) - ISO",
      .filterDescription = "Imagem de disco / Disc image (*.iso)",
      .filterPattern = "*.iso",
  });
}
