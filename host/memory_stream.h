#pragma once
// kavri::memory_stream: a stream over one byte buffer (byte_buffer.h holds the rules of the typed reads and
// writes). The import call's file stream is one (with the file's path); the preference records reuse it
// (without a path). The scene's attribute records have their own stream over the same byte_buffer
// (host/scene_records.h). Every operation passes the gate as
// "stream_interface::<operation>".
//
// Stand-in choices: seek to a negative position throws qzsdk::stream_error; reset(value) records the value
// and goes back to 0; set_label on a file stream only records the label; read_shape_reference is the scene's
// and is not built here (the scene's record stream resolves stored references).
#include <string>
#include <vector>

#include "host/byte_buffer.h"
#include "host/kavri_object.h"
#include "qzsdk/stream_interface.h"

namespace kavri {

class memory_stream : public kavri_object<qzsdk::stream_interface> {
 public:
  memory_stream(kavri::host& owner, channel via, std::string kind, byte_buffer bytes, std::string path,
                qzsdk::scene_interface* scene);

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

  byte_buffer& buffer() { return buffer_; }
  const byte_buffer& buffer() const { return buffer_; }
  const std::string& path() const { return path_; }
  const std::vector<int>& resets() const { return resets_; }
  const std::vector<std::string>& labels() const { return labels_; }

 protected:
  byte_buffer buffer_;

 private:
  std::string path_;
  std::vector<int> resets_;
  std::vector<std::string> labels_;
};

}  // namespace kavri
