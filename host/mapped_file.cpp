/*
 * Opens a file, maps its whole length read-only and keeps just the view, with one implementation
 * for Windows and one for POSIX. The constructor closes its handles or descriptor before it
 * returns or calls fail, so the destructor has only the view to release. Failures reach the caller
 * as file_error, with a reason from last_system_error or a fixed phrase.
 */
#include "host/mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/utf8_path.h"

namespace kavri {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& reason) {
  throw file_error("cannot read " + utf8_text(path) + ": " + reason);
}

}  // namespace

#ifdef _WIN32

std::string last_system_error() {
  // The system's text comes wide and goes out in UTF-8, as every text here does.
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // Stands when the system has no text for the code: code 5 would then give "error 5".
  std::string out = "error " + std::to_string(code);
  if (n) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    out.assign(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), size, nullptr, nullptr);
  }
  // text is still null when FormatMessageW failed, which LocalFree accepts.
  LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

mapped_file::mapped_file(const std::filesystem::path& path) {
  std::error_code ec;
  // ec swallows an error of this test, so a missing path goes on to CreateFileW and fails with the
  // system's reason.
  if (std::filesystem::is_directory(path, ec)) fail(path, "it is a folder");
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail(path, last_system_error());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    // Taken before CloseHandle, which may replace the last error.
    const std::string reason = last_system_error();
    CloseHandle(file);
    fail(path, reason);
  }
  // Windows refuses to map a file of length 0, so an empty one leaves data_ null and size_ 0.
  if (size.QuadPart > 0) {
    // The view keeps the mapping, and the mapping the file, once their handles are closed.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    const std::string reason = view ? std::string() : last_system_error();
    if (mapping) CloseHandle(mapping);
    CloseHandle(file);
    if (!view) fail(path, reason);
    data_ = static_cast<const std::uint8_t*>(view);
    size_ = static_cast<std::size_t>(size.QuadPart);
  } else {
    CloseHandle(file);
  }
}

mapped_file::~mapped_file() {
  if (data_) UnmapViewOfFile(data_);
}

#else

std::string last_system_error() {
  return std::strerror(errno);
}

mapped_file::mapped_file(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path, last_system_error());
  struct stat st {};
  std::string reason;
  if (fstat(fd, &st) != 0)
    reason = last_system_error();
  else if (S_ISDIR(st.st_mode))
    reason = "it is a folder";
  else if (!S_ISREG(st.st_mode))
    reason = "it is no regular file";
  // mmap fails for length 0, so an empty file keeps the null data_ and is no error.
  if (reason.empty() && st.st_size > 0) {
    void* view = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
      reason = last_system_error();
    } else {
      data_ = static_cast<const std::uint8_t*>(view);
      size_ = static_cast<std::size_t>(st.st_size);
    }
  }
  // The mapping outlives the descriptor. Any failure is already held as text in reason, so close
  // may change errno.
  close(fd);
  // Thrown only after close: the destructor does not run for a constructor that throws.
  if (!reason.empty()) fail(path, reason);
}

mapped_file::~mapped_file() {
  if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
}

#endif

}  // namespace kavri
