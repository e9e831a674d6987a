#pragma once
// kavri::mapped_file: a file's bytes mapped read-only (mmap; on Windows a file mapping), so that the import
// call's streams read the file where it lies: a file that the plug-in refuses after its first bytes costs
// what those bytes cost, however large it is. An empty file maps to no bytes. The file must not shrink while
// it is mapped (the command-line host's files stay as they are during a run).
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace kavri {

// A file that cannot be read: "cannot read PATH: REASON", the reason in the system's words (missing,
// permission denied, ...) or "it is a folder".
struct file_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class mapped_file {
 public:
  explicit mapped_file(const std::filesystem::path& path);
  ~mapped_file();
  mapped_file(const mapped_file&) = delete;
  mapped_file& operator=(const mapped_file&) = delete;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The system's text of its last error (errno; on Windows GetLastError), in UTF-8 without a line end.
std::string last_system_error();

}  // namespace kavri
