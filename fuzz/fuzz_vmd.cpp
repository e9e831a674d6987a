// Load and both dumps of a VMD motion on arbitrary bytes: no input may crash, hang, throw out of Load or make
// it allocate beyond what the bytes can fill.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "motion/vmd_motion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavri::host host;
  qzsdk::stream_interface* stream =
      host.open_file(std::vector<std::uint8_t>(data, data + size), "/fuzz/motion.vmd");
  vmd::VmdMotion motion;
  motion.Load(stream);
  // A failed Load keeps the keys it read whole; the dump must take them as they are.
  motion.Print(host.host_interface(), false);
  motion.Print(host.host_interface(), true);
  return 0;
}
