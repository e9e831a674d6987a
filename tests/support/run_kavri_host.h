#pragma once
// Runs the built command-line host as a child process, as a user would from a shell (on Windows through the
// command interpreter, with the executable's path in the system's spelling).
#include <string>

namespace test_support {

struct run_result {
  int exit_code = -1;  // -1: it did not start or did not exit normally
  std::string out;     // stdout and stderr, joined
};

// kavri-host with the arguments (UTF-8), which are given to the shell as they stand.
run_result run_kavri_host(const std::string& arguments);

}  // namespace test_support
