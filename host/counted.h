#pragma once
// Reference counting for the stand-in's host objects.
//
// `kavri::counted<Interface>` implements unknown_interface for a host object against the host's ledger
// (ledger.h): AddRef and Release only count; the object is owned by the host's arena (host::make) and freed
// when the host goes away, never by a Release. QueryInterface offers nothing further: it leaves the slot
// untouched and answers 1.
//
//   class my_stream : public kavri::counted<qzsdk::some_interface> {
//    public:
//     explicit my_stream(kavri::ledger& l) : counted(l, "some kind") {}
//     ...
//   };
//   auto* s = host.make<my_stream>(host.references());   // owned by the host
//   host.references().hand_out(s, "some kind");           // when it goes out with a reference
#include <string>
#include <type_traits>

#include "host/ledger.h"
#include "qzsdk/unknown_interface.h"

namespace kavri {

// Anything the host's arena owns.
class arena_object {
 public:
  virtual ~arena_object() = default;
};

template <class Interface>
class counted : public Interface, public arena_object {
  static_assert(std::is_base_of_v<qzsdk::unknown_interface, Interface>);

 public:
  counted(ledger& references, std::string kind) : references_(references), kind_(std::move(kind)) {
    references_.enter(self(), kind_);
  }
  counted(const counted&) = delete;
  counted& operator=(const counted&) = delete;

  std::int32_t QueryInterface(const qz::uuid_class&, void**) override { return 1; }
  std::uint32_t AddRef() override { return references_.add_ref(self()); }
  std::uint32_t Release() override { return references_.release(self()); }
  QZSDK_DELETING_DESTRUCTOR;

  const std::string& kind() const { return kind_; }
  // The ledger's view of this object.
  const qzsdk::unknown_interface* self() const { return this; }
  // Hands this object out with a reference and returns it.
  Interface* hand_out() {
    references_.hand_out(self(), kind_);
    return this;
  }

 protected:
  ledger& references() const { return references_; }

 private:
  ledger& references_;
  std::string kind_;
};

}  // namespace kavri
