#include "host/text_stream.h"

#include <optional>

#include "host/host.h"
#include "host/text_conversion.h"

namespace kavri {

text_stream::text_stream(kavri::host& owner, std::string_view bytes, qzsdk::scene_interface* scene)
    : kavri_object(owner, channel::text_stream, "text stream", scene) {
  std::optional<cp932_converter> converter;
  if (owner.options().conversion == text_conversion::cp932) converter.emplace();
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (converter)
      converter->convert(line, lines_.emplace_back());
    else
      lines_.emplace_back(line);
    start = end + 1;
  }
}

const char* text_stream::read_line(void* aux) {
  if (!host_.gate().check("text_stream_interface::read_line", aux, by_index(static_cast<std::int64_t>(next_))))
    return nullptr;
  if (next_ < lines_.size()) return lines_[next_++].c_str();
  if (++nulls_ > nulls_before_fault)
    host_.protocol_fault("text_stream_interface::read_line called " + std::to_string(nulls_) +
                         " times past the last line");
  return nullptr;
}

}  // namespace kavri
