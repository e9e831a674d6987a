#pragma once
// A structured exception handler around a call, as a host built with Microsoft's compiler sets one up.
#include <cstdint>

// Calls body(context). False when a structured exception came back out of it; its code is then in *code
// (0 otherwise). The exception's frames are unwound up to here, their clean-ups run.
bool call_with_handler(void (*body)(void*), void* context, std::uint32_t* code);

// Calls the callable f() under the handler.
template <class F>
bool call_with_handler(F& f, std::uint32_t* code) {
  return call_with_handler([](void* context) { (*static_cast<F*>(context))(); }, &f, code);
}
