#pragma once
// File streams, attribute records and preference records share one interface; text streams give lines.
//
// Typed reads are little-endian. A read that runs past the end takes what is left, leaves the position at the
// end and then throws stream_error; callers that must not fail bound their counts by get_size() first.
#include <cstdint>
#include <stdexcept>

#include "qz/vec.h"
#include "qzsdk/kavri_interface.h"

namespace qzsdk {

class shape_class;

struct stream_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class stream_interface : public kavri_interface {
 public:
  virtual void read_byte(std::uint8_t& out, void* aux = nullptr) = 0;
  virtual void read_int(std::int32_t& out, void* aux = nullptr) = 0;
  virtual void read_float(float& out, void* aux = nullptr) = 0;
  virtual void read_vec3(qz::vec3& out, void* aux = nullptr) = 0;
  // A shape reference stored by the host in an old record (borrowed), resolved in the scene given.
  virtual shape_class* read_shape_reference(scene_interface* scene, void* aux = nullptr) = 0;
  virtual bool is_end(void* aux = nullptr) = 0;
  virtual int tell(void* aux = nullptr) = 0;
  virtual void seek(int position, void* aux = nullptr) = 0;
  virtual void reset(int value, void* aux = nullptr) = 0;
  // The file's full path; empty for records.
  virtual const char* get_file_path(void* aux = nullptr) = 0;
  // The stream's whole size in bytes, so that a reader can bound a count by the bytes left.
  virtual int get_size(void* aux = nullptr) = 0;
  virtual void write_byte(std::uint8_t value, void* aux = nullptr) = 0;
  virtual void write_int(std::int32_t value, void* aux = nullptr) = 0;
  virtual void write_float(float value, void* aux = nullptr) = 0;
  virtual void write_vec3(const qz::vec3& value, void* aux = nullptr) = 0;
  virtual void write_text(const char* text, void* aux = nullptr) = 0;
  virtual void set_label(const char* label, void* aux = nullptr) = 0;

 protected:
  ~stream_interface() = default;
};

class text_stream_interface : public kavri_interface {
 public:
  // The next line without its line end (owned by the host), or null past the last line.
  virtual const char* read_line(void* aux = nullptr) = 0;

 protected:
  ~text_stream_interface() = default;
};

}  // namespace qzsdk
