#pragma once
// What the two importer objects share: their SDK version and the reference count they carry for the host.
#include <cstdint>

#include "qz/uuid.h"
#include "qzsdk/abi.h"

// The SDK version both importers report to the host.
inline constexpr int importer_sdk_version = 463042;

// Implements unknown_interface on top of an SDK base class. The count is a plain whole number starting at 0:
// the host calls in on one thread only.
template <class Base>
class ref_counted : public Base {
 public:
  // Virtual also where the SDK's destructor slot is not a C++ destructor (qzsdk/abi.h): Release and that slot
  // delete the importer through this class.
  virtual ~ref_counted() = default;
  QZSDK_DELETING_DESTRUCTOR;
  // Our objects offer no further interface: the slot stays untouched.
  std::int32_t QueryInterface(const qz::uuid_class&, void**) override { return -1; }
  std::uint32_t AddRef() override { return ++reference_count_; }
  std::uint32_t Release() override {
    const std::uint32_t count = --reference_count_;
    if (count == 0) delete this;
    return count;
  }

 private:
  std::uint32_t reference_count_ = 0;
};
