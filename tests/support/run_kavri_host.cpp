/*
 * Builds one shell command with stderr folded into stdout, reads the child's output to its end and
 * then collects the exit code.
 */
#include "tests/support/run_kavri_host.h"

#include <array>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <sys/wait.h>
#endif

namespace test_support {

run_result run_kavri_host(const std::string& arguments) {
  run_result r;
#ifdef _WIN32
  // The command goes wide, so that UTF-8 arguments reach the host as they are spelled.
  const std::string program = std::filesystem::path(ORMO_KAVRI_HOST_PATH).make_preferred().string();
  const std::string command = program + " " + arguments + " 2>&1";
  // The length -1 makes the count include the terminating zero, so the buffer has room for it.
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  FILE* pipe = _wpopen(wide.c_str(), L"rb");
#else
  FILE* pipe = popen((std::string(ORMO_KAVRI_HOST_PATH) + " " + arguments + " 2>&1").c_str(), "r");
#endif
  if (!pipe) return r;
  // The pipe is drained before it is closed, so the child can finish writing however much it
  // prints.
  std::array<char, 4096> chunk;
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) r.out.append(chunk.data(), n);
#ifdef _WIN32
  r.exit_code = _pclose(pipe);
#else
  const int status = pclose(pipe);
  // A child ended by a signal has no exit status and reports -1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return r;
}

}  // namespace test_support
