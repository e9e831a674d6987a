#pragma once
// Small helpers of the PMX reader and dump tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/pmx/pmx_model.h"
#include "tests/support/host_fixture.h"
#include "tests/support/pmx_writer.h"

namespace pmx_test {

// Writer options for the bytes PmxModel::Read takes: no magic (the import call reads it).
inline pmx_writer::Options body(bool soft_bodies = true) {
  pmx_writer::Options options;
  options.magic = false;
  options.soft_bodies = soft_bodies;
  return options;
}

inline std::vector<std::uint8_t> write_body(const pmx::PmxModel& model, bool soft_bodies = true) {
  return pmx_writer::write(model, body(soft_bodies));
}

// The record and the text Read gave for file bytes after the magic.
struct Loaded {
  pmx::PmxModel model;
  const char* result = nullptr;
  int position = 0;  // where Read left the stream
};

inline Loaded read(kavri::host& host, const std::vector<std::uint8_t>& bytes) {
  auto* stream = host.open_file(bytes, "/models/test.pmx");
  Loaded loaded;
  loaded.result = loaded.model.Read(stream);
  loaded.position = stream->tell();
  return loaded;
}

inline Loaded read(const std::vector<std::uint8_t>& bytes) {
  kavri::host host(test_options());
  return read(host, bytes);
}

// A file up to the end of the model texts (all empty), in the setting given; sections follow.
inline pmx_writer::PmxBytes head(const pmx::PmxSetting& setting) {
  pmx_writer::PmxBytes w(setting);
  w.f32(2.0f).setting_block();
  for (int i = 0; i < 4; ++i) w.i32(0);
  return w;
}

// n empty sections (a zero count each).
inline pmx_writer::PmxBytes& empty_sections(pmx_writer::PmxBytes& w, int n) {
  for (int i = 0; i < n; ++i) w.i32(0);
  return w;
}

inline const char* text_or_null(const char* text) {
  return text ? text : "(null)";
}

}  // namespace pmx_test
