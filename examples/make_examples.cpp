// Writes the example model files (PMX, PMD and the texture they name) into a directory: make_examples DIR.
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
