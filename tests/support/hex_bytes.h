#pragma once
// Bytes written out by hand: runs of hexadecimal text ("68 03 00 00" or
// "68030000", spaces ignored) placed at offsets of a zeroed buffer.
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

inline std::vector<uint8_t> hexBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline std::vector<uint8_t> hexAt(size_t size, std::initializer_list<std::pair<size_t, std::string>> runs) {
  std::vector<uint8_t> bytes(size, 0);
  for (const auto& [offset, text] : runs) {
    const std::vector<uint8_t> run = hexBytes(text);
    if (bytes.size() < offset + run.size()) bytes.resize(offset + run.size());
    std::copy(run.begin(), run.end(), bytes.begin() + offset);
  }
  return bytes;
}

}  // namespace testing_support
