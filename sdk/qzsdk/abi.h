#pragma once
// How an interface of this SDK keeps the host's object layout.
//
// The Windows host is built with Microsoft's compiler, so every interface must lay out its table and pass its
// arguments as that compiler does, in both directions. Microsoft's compiler (and clang for that target) does
// so by itself from the plain declarations; the GNU compiler for Windows differs in two ways, which the
// macros below bridge:
// - A virtual destructor is one slot in Microsoft's table, the deleting destructor `void* (unsigned flags)`
//   that runs the destructor and frees the memory when bit 0 of flags is set; the GNU compiler gives it two.
//   There the slot becomes deleting_destructor and the destructor is protected and not virtual; derived
//   interfaces declare theirs protected too, so that nothing deletes an object through an interface.
// - A virtual function returning a class: Microsoft passes `this`, then the address of the result, and
//   returns that address, whatever the class's size. There the slot takes exactly that shape,
//   `T* name(T* result, ...)`, and an inline `T name(...)` beside it gives the call by value.
// Overloads of one virtual name share the place of the first in Microsoft's table, the last declared first;
// the few interfaces with such overloads declare them in that order under QZSDK_GNU_WINDOWS.
// Elsewhere (Linux, macOS) the macros give the plain declarations.
//
// In an interface:
//   QZSDK_VALUE_VIRTUAL(qz::vec3, get_position);         // T get_position(void* aux = nullptr)
//   QZSDK_VALUE_VIRTUAL_NO_AUX(qz::uuid_class, get_uuid); // T get_uuid()
//  protected:
//   QZSDK_INTERFACE_DESTRUCTOR(shape_class);               // where the virtual destructor stands
// In a class that implements interfaces (the by-value function is then defined as usual, in the class or
// out of it as `qz::vec3 my_vertex::get_position(void* aux) {...}`):
//   QZSDK_DELETING_DESTRUCTOR;
//   QZSDK_VALUE_OVERRIDE(qz::vec3, get_position);
//   QZSDK_VALUE_OVERRIDE_NO_AUX(qz::uuid_class, get_uuid);

#if defined(_WIN32) && !defined(_MSC_VER)
#define QZSDK_GNU_WINDOWS 1
#else
#define QZSDK_GNU_WINDOWS 0
#endif

#if QZSDK_GNU_WINDOWS

namespace qzsdk {
// The deleting destructor of an implementing class T, as Microsoft's compiler gives it.
template <class T>
void* run_deleting_destructor(T* self, unsigned flags) {
  if (flags & 1u) {
    delete self;
  } else {
    self->~T();
  }
  return self;
}
}  // namespace qzsdk

#define QZSDK_INTERFACE_DESTRUCTOR(Class)                \
  virtual void* deleting_destructor(unsigned flags) = 0; \
  ~Class() = default
#define QZSDK_DELETING_DESTRUCTOR                         \
  void* deleting_destructor(unsigned flags) override {    \
    return ::qzsdk::run_deleting_destructor(this, flags); \
  }                                                       \
  static_assert(true)
#define QZSDK_VALUE_VIRTUAL(T, name) \
  T name(void* aux = nullptr) {      \
    T result;                        \
    return *name(&result, aux);      \
  }                                  \
  virtual T* name(T* result, void* aux) = 0
#define QZSDK_VALUE_VIRTUAL_NO_AUX(T, name) \
  T name() {                                \
    T result;                               \
    return *name(&result);                  \
  }                                         \
  virtual T* name(T* result) = 0
#define QZSDK_VALUE_OVERRIDE(T, name)      \
  T* name(T* result, void* aux) override { \
    *result = name(aux);                   \
    return result;                         \
  }                                        \
  T name([[maybe_unused]] void* aux = nullptr)
#define QZSDK_VALUE_OVERRIDE_NO_AUX(T, name) \
  T* name(T* result) override {              \
    *result = name();                        \
    return result;                           \
  }                                          \
  T name()

#else

#define QZSDK_INTERFACE_DESTRUCTOR(Class) virtual ~Class() = default
#define QZSDK_DELETING_DESTRUCTOR static_assert(true)
#define QZSDK_VALUE_VIRTUAL(T, name) virtual T name(void* aux = nullptr) = 0
#define QZSDK_VALUE_VIRTUAL_NO_AUX(T, name) virtual T name() = 0
#define QZSDK_VALUE_OVERRIDE(T, name) T name([[maybe_unused]] void* aux = nullptr) override
#define QZSDK_VALUE_OVERRIDE_NO_AUX(T, name) T name() override

#endif
