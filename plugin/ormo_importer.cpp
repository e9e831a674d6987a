#include "plugin/ormo_importer.h"

#include "plugin/identifiers.h"

int ormo_importer::get_kavri_version() {
  return importer_sdk_version;
}

qz::uuid_class ormo_importer::get_uuid() {
  return ormo_importer_uuid;
}

int ormo_importer::get_number_of_file_extensions() {
  return 2;
}

// Every index but 0 answers "pmd", negative ones too: the host asks only 0 and 1.
const char* ormo_importer::get_file_extension(int index) {
  return index == 0 ? "pmx" : "pmd";
}

const char* ormo_importer::get_file_extension_description(int) {
  return "Ormo model file";
}

bool ormo_importer::accepts_text_stream() {
  return false;
}

// do_import, the model import call, is in builder/ormo_importer_import.cpp.
