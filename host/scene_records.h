#pragma once
// Attribute records of shapes and of the scene, and the streams over them.
//
// Rules of the stand-in:
// - A record is {bytes, a typed log of every write (kind, byte offset, value) in order, the label, the
//   identifiers given at creation (4 for a shape's record, 1 for the scene's), how often it was created}.
// - create_attribute_stream under a key that exists replaces the record's content with an empty one (the same
//   record object; `creations` counts); the identifiers are those of the last creation.
// - Every create or get gives a new stream object (with a reference) positioned at 0; streams over one record
//   share its bytes but each keeps its own position. A stream over a deleted record still works on the
//   record it was made for, which is no longer in the scene.
// - Typed items are little-endian (byte_buffer.h); a text is its bytes and one NUL.
// - The label: the last one set, the number of set_label calls, and how many items had been written when it
//   was last set (0: before the items).
// - A stored shape reference (the old constraint records) is an int32 holding the shape's stand-in id, -1 for
//   none (write_shape_reference); read_shape_reference resolves it in the scene it is given, null for -1 or
//   an id the scene does not know.
// - A record may be set to fail after k bytes (fail_after): the read or write that would move the k+1-th
//   byte throws qzsdk::stream_error after moving nothing. Reads and writes of all its streams count.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/byte_buffer.h"
#include "host/kavri_object.h"
#include "qz/uuid.h"
#include "qz/vec.h"
#include "qzsdk/stream_interface.h"

namespace kavri {

class scene;

struct record_item {
  item_kind kind = item_kind::byte;
  std::size_t offset = 0;
  std::variant<std::uint8_t, std::int32_t, float, qz::vec3, std::string> value;
};

struct attribute_record final : write_observer {
  qz::uuid_class key;
  std::vector<qz::uuid_class> identifiers;  // as given at the last creation
  int creations = 0;
  byte_buffer data;
  std::vector<record_item> items;
  std::optional<std::string> label;
  int label_calls = 0;
  std::size_t label_after_items = 0;      // items written when the label was last set
  std::optional<std::size_t> fail_after;  // bytes moved before every further read or write fails
  std::size_t moved = 0;                  // bytes read or written so far

  std::span<const std::uint8_t> bytes() const { return data.bytes(); }
  void clear();
  void written(item_kind kind, std::size_t offset, std::span<const std::uint8_t> bytes) override;
};

// Records under their keys, ordered by key.
using record_map = std::map<qz::uuid_class, std::shared_ptr<attribute_record>>;

class record_stream final : public kavri_object<qzsdk::stream_interface> {
 public:
  record_stream(kavri::scene& owner, std::shared_ptr<attribute_record> record);

  void read_byte(std::uint8_t& out, void* aux = nullptr) override;
  void read_int(std::int32_t& out, void* aux = nullptr) override;
  void read_float(float& out, void* aux = nullptr) override;
  void read_vec3(qz::vec3& out, void* aux = nullptr) override;
  qzsdk::shape_class* read_shape_reference(qzsdk::scene_interface* scene, void* aux = nullptr) override;
  bool is_end(void* aux = nullptr) override;
  int tell(void* aux = nullptr) override;
  void seek(int position, void* aux = nullptr) override;
  void reset(int value, void* aux = nullptr) override;
  const char* get_file_path(void* aux = nullptr) override;
  int get_size(void* aux = nullptr) override;
  void write_byte(std::uint8_t value, void* aux = nullptr) override;
  void write_int(std::int32_t value, void* aux = nullptr) override;
  void write_float(float value, void* aux = nullptr) override;
  void write_vec3(const qz::vec3& value, void* aux = nullptr) override;
  void write_text(const char* text, void* aux = nullptr) override;
  void set_label(const char* label, void* aux = nullptr) override;

  attribute_record& record() const { return *record_; }
  std::size_t position() const { return position_; }

 private:
  // Moves the record's cursor to this stream's position for one operation and back.
  template <class Fn>
  auto on_buffer(std::size_t bytes, Fn fn);

  kavri::scene& scene_;
  std::shared_ptr<attribute_record> record_;
  std::size_t position_ = 0;
};

}  // namespace kavri
