#pragma once
// kavri::text_stream: the import call's text stream, the file's bytes as lines. A line ends at "\n" (a "\r"
// before it is dropped); a last line without an end still counts, and an end at the very end of the bytes
// starts no further line. As a Japanese host reads a text file, each line is handed out converted from CP932
// to UTF-8 (the host's text conversion rules, text_conversion.h) when the host converts CP932, as it is
// otherwise. Past the last line read_line gives null; the 1000th call after that throws
// kavri::protocol_error, so that a plug-in waiting for more lines fails instead of hanging.
//
// The stream reads the bytes where they lie (the file stream's bytes, shared) and splits a line only when it
// is asked for: the text a call gives stays valid until the next call, as the plug-in copies what it keeps.
// It holds one line's text, in storage of about that line's size (text_storage_for): a longer line gets
// storage of its own size, not twice that, and a long line's storage is freed once the lines are short again.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/kavri_object.h"
#include "host/text_conversion.h"
#include "qzsdk/stream_interface.h"

namespace kavri {

class text_stream final : public kavri_object<qzsdk::text_stream_interface> {
 public:
  static constexpr int nulls_before_fault = 1000;

  // The bytes stay alive as long as `keeper`, which the stream holds.
  text_stream(kavri::host& owner, std::string_view bytes, std::shared_ptr<const void> keeper,
              qzsdk::scene_interface* scene);

  const char* read_line(void* aux = nullptr) override;

  std::size_t lines_read() const { return lines_read_; }
  // The bytes taken so far (through the end of the last line given) and all of them.
  std::size_t position() const { return next_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string_view bytes_;
  std::shared_ptr<const void> keeper_;
  std::optional<cp932_converter> converter_;
  std::string line_;
  std::size_t next_ = 0;
  std::size_t lines_read_ = 0;
  int nulls_ = 0;
};

}  // namespace kavri
