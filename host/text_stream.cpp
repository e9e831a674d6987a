/*
 * Hands out a text held in memory one line per call: read_line cuts the next line from the bytes
 * at next_, puts it, converted or not, into the one reused line_ and moves next_ past the line
 * end.
 */
#include "host/text_stream.h"

#include "host/host.h"

namespace kavri {

text_stream::text_stream(kavri::host& owner, std::string_view bytes, std::shared_ptr<const void> keeper,
                         qzsdk::scene_interface* scene)
    : kavri_object(owner, channel::text_stream, "text stream", scene), bytes_(bytes), keeper_(std::move(keeper)) {
  if (owner.options().conversion == text_conversion::cp932) converter_.emplace();
}

const char* text_stream::read_line(void* aux) {
  // A call the gate refuses gives null without adding to nulls_ or taking a line.
  if (!host_.gate().check("text_stream_interface::read_line", aux, static_cast<std::int64_t>(lines_read_)))
    return nullptr;
  if (next_ < bytes_.size()) {
    std::size_t end = bytes_.find('\n', next_);
    if (end == std::string_view::npos) end = bytes_.size();
    std::string_view line = bytes_.substr(next_, end - next_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (converter_) {
      converter_->convert(line, line_);
    } else {
      text_storage_for(line_, line.size());
      line_.assign(line);
    }
    // For "a\nb" next_ goes from 0 to 2 and then to 3, the size, so the third call finds no line.
    next_ = end < bytes_.size() ? end + 1 : end;
    ++lines_read_;
    return line_.c_str();
  }
  if (++nulls_ > nulls_before_fault)
    host_.protocol_fault("text_stream_interface::read_line called " + std::to_string(nulls_) +
                         " times past the last line");
  return nullptr;
}

}  // namespace kavri
