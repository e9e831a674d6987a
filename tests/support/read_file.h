#pragma once
// The bytes of a whole file, for tests that inspect what the build or the source tree holds.
#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

// Empty when the file cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes;
  if (!file) return bytes;
  file.seekg(0, std::ios::end);
  bytes.resize(static_cast<std::size_t>(file.tellg()));
  file.seekg(0);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

}  // namespace test_support
