#include "tests/support/run_kavri_host.h"

#include <array>
#include <cstdio>
#include <filesystem>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace test_support {

run_result run_kavri_host(const std::string& arguments) {
  run_result r;
#ifdef _WIN32
  const std::string program = std::filesystem::path(ORMO_KAVRI_HOST_PATH).make_preferred().string();
  FILE* pipe = _popen((program + " " + arguments + " 2>&1").c_str(), "rb");
#else
  FILE* pipe = popen((std::string(ORMO_KAVRI_HOST_PATH) + " " + arguments + " 2>&1").c_str(), "r");
#endif
  if (!pipe) return r;
  std::array<char, 4096> chunk;
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) r.out.append(chunk.data(), n);
#ifdef _WIN32
  r.exit_code = _pclose(pipe);
#else
  const int status = pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return r;
}

}  // namespace test_support
