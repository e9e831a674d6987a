#pragma once
// kavri::text_stream: the import call's text stream, the file's bytes as lines. A line ends at "\n" (a "\r"
// before it is dropped); a last line without an end still counts, and an end at the very end of the bytes
// starts no further line. As a Japanese host reads a text file, each line is handed out converted from CP932
// to UTF-8 (the host's text conversion rules, text_conversion.h) when the host converts CP932, as it is
// otherwise. Past the last line read_line gives null; the 1000th call after that throws
// kavri::protocol_error, so that a plug-in waiting for more lines fails instead of hanging.
#include <string>
#include <string_view>
#include <vector>

#include "host/kavri_object.h"
#include "qzsdk/stream_interface.h"

namespace kavri {

class text_stream final : public kavri_object<qzsdk::text_stream_interface> {
 public:
  static constexpr int nulls_before_fault = 1000;

  text_stream(kavri::host& owner, std::string_view bytes, qzsdk::scene_interface* scene);

  const char* read_line(void* aux = nullptr) override;

  const std::vector<std::string>& lines() const { return lines_; }
  std::size_t lines_read() const { return next_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  int nulls_ = 0;
};

}  // namespace kavri
