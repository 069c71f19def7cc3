/*
 * Makes a fresh, uniquely named folder under the system temp path when constructed and deletes it
 * with everything inside when destroyed; copies are deleted so only one object owns each folder,
 * and write puts bytes or text in files below it.
 */
#pragma once
// A folder of its own for one test, removed at the end.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace testing_support {

class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmire-test-XXXXXX").string();
    // mkdtemp fills in the six X characters in place.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  std::filesystem::path write(const std::string& name, std::span<const unsigned char> bytes) const {
    std::filesystem::path file = path_ / name;
    // Lets names with subfolders, such as "a/b.bin", work.
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream truncates any existing file and closes at the end of the statement, so
    // the file is complete once returned.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
  }
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    return write(name, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  }

private:
  std::filesystem::path path_;
};

}  // namespace testing_support
