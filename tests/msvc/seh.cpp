// Compiled with exceptions on (and C++ exceptions off), so that the handler covers the call: elsewhere these
// programs are built without exceptions, and a call there counts as one that never raises.
#include "tests/msvc/seh.h"

bool call_with_handler(void (*body)(void*), void* context, std::uint32_t* code) {
  *code = 0;
  __try {
    body(context);
  } __except (*code = _exception_code(), 1) {
    return false;
  }
  return true;
}
