// Fuzzes the PMD reader and the dump of what it read, through the stand-in host's memory stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/pmd/pmd_model.h"
#include "host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavri::host_options options;
  options.conversion = kavri::text_conversion::cp932;
  options.journal_capacity = 0;  // nothing here looks at the order of calls
  kavri::host host(options);
  auto* stream = host.open_file(std::vector<std::uint8_t>(data, data + size), "/fuzz/model.pmd");
  // The import call tests the magic itself and hands Load the stream right after it.
  const bool magic = size >= 3 && data[0] == 'P' && data[1] == 'm' && data[2] == 'd';
  if (magic) stream->seek(3);
  pmd::PmdModel model;
  model.Load(stream);
  // Odd sizes dump in simple mode, so that both cuts are reached.
  model.Print(host.scene(), (size & 1) != 0);
  return 0;
}
