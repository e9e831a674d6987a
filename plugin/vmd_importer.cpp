/*
 * Answers the host's questions about the motion importer: its version, its identifier, its two
 * file extensions and the kind of stream it takes.
 */
#include "plugin/vmd_importer.h"

#include "plugin/identifiers.h"

int vmd_importer::get_kavri_version() {
  return importer_sdk_version;
}

qz::uuid_class vmd_importer::get_uuid() {
  return vmd_importer_uuid;
}

int vmd_importer::get_number_of_file_extensions() {
  return 2;
}

// vpd_first only swaps the order of the two; an index other than 0 or 1 gives null.
const char* vmd_importer::get_file_extension(int index) {
  switch (index) {
    case 0:
      return vpd_first ? "vpd" : "vmd";
    case 1:
      return vpd_first ? "vmd" : "vpd";
    default:
      return nullptr;
  }
}

const char* vmd_importer::get_file_extension_description(int) {
  return "Ormo motion file";
}

// A VPD pose file arrives as a text stream.
bool vmd_importer::accepts_text_stream() {
  return true;
}
