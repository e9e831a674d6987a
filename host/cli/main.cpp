// kavri-host: the command-line stand-in for the Kavri host.
#include <cstdio>

int main() {
  std::puts("kavri-host");
  return 0;
}
