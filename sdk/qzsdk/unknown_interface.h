#pragma once
// Reference counting of the SDK's interfaces, and the RAII holder for objects that come with a reference.
#include <cstdint>

#include "qz/uuid.h"
#include "qzsdk/abi.h"

namespace qzsdk {

class unknown_interface {
 public:
  // Offers no further interface in this SDK's objects: leaves *out untouched and answers non-zero.
  virtual std::int32_t QueryInterface(const qz::uuid_class& iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  QZSDK_INTERFACE_DESTRUCTOR(unknown_interface);
};

// Holds one reference and releases it when it goes out of scope, also when an exception passes.
template <class T>
class ref_ptr {
 public:
  ref_ptr() = default;
  explicit ref_ptr(T* object) : object_(object) {}
  ref_ptr(const ref_ptr&) = delete;
  ref_ptr& operator=(const ref_ptr&) = delete;
  ref_ptr(ref_ptr&& other) noexcept : object_(other.release()) {}
  ref_ptr& operator=(ref_ptr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~ref_ptr() { reset(); }

  void reset(T* object = nullptr) {
    T* old = object_;
    object_ = object;
    if (old) old->Release();
  }
  [[nodiscard]] T* release() {
    T* held = object_;
    object_ = nullptr;
    return held;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace qzsdk
