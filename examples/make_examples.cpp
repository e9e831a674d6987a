// Writes the example files (PMX, PMD, the texture they name, a motion and a pose for them) into a directory:
// make_examples DIR.
#include <exception>
#include <iostream>

#include "tests/support/example_models.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_examples DIRECTORY\n";
    return 2;
  }
  try {
    example_models::write_files(argv[1]);
    for (const auto& f : example_models::files()) std::cout << argv[1] << "/" << f.name << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_examples: " << e.what() << "\n";
    return 1;
  }
}
