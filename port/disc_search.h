#pragma once
// Where the disc image comes from: the command line; in window mode the image
// the settings file remembers; the folder search; in window mode last the
// open-file dialog, whose choice the settings file then remembers.
#include <filesystem>
#include <functional>
#include <string>

#include "port/run_options.h"

// Asks the player for an image; empty when the player cancels. The program
// passes chooseDiscImage.
using DiscImageDialog = std::function<std::filesystem::path()>;

// image = the path found, or empty when there is none. False with the reason in
// error when a folder of the search cannot be listed.
bool searchDiscImage(const RunOptions& options, const std::filesystem::path& settingsFile,
                     const DiscImageDialog& chooseImage, std::filesystem::path& image, std::string& error);
