#pragma once
// Paths are spelled in UTF-8 on every platform, in the arguments (on Windows the command-line host makes them
// so), in messages and in what the plug-in is handed: a path made from a narrow text, or spelled as one, would
// take the system's code page on Windows instead.
#include <filesystem>
#include <string>

namespace kavri {

inline std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kavri
