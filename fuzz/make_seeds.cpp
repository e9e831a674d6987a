// Writes the fuzz seeds that our own writers make: stored records for fuzz_records, motions and poses for the
// scenes of fuzz_motion, and model imports with a failing host call for fuzz_import.
//   make-fuzz-seeds DIR           writes them into DIR/TARGET/ (DIR is fuzz/seeds to renew the committed ones)
//   make-fuzz-seeds --check DIR   fails when a seed in DIR/TARGET/ differs from what the writers make now
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/host_fault.h"
#include "fuzz/record_scene.h"
#include "tests/support/pmd_writer.h"
#include "tests/support/pmx_writer.h"
#include "tests/support/vmd_writer.h"

namespace {

using bytes = std::vector<std::uint8_t>;

struct seed {
  std::string target, name;
  bytes content;
};

bytes operator+(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bytes text(std::string_view s) {
  return bytes(s.begin(), s.end());
}

// The fault header of fuzz/host_fault.h: the action's place in its list, then the call number from 1.
bytes fault(int action, int nth) {
  const int n = nth - 1;
  return {fuzz_fault::marker, static_cast<std::uint8_t>(action), static_cast<std::uint8_t>(n & 0xFF),
          static_cast<std::uint8_t>((n >> 8) & 0xFF), static_cast<std::uint8_t>((n >> 16) & 0xFF)};
}
constexpr int host_error = 0, stream_error = 1, user_cancel = 2, foreign = 3;

// A stored record as the fixed scene's shapes give it its bytes (shape references included).
bytes record(const std::function<void(kavri_test::record_writer&, fuzz_records::record_scene&)>& fill) {
  kavri::host_options options;
  options.journal_capacity = 0;
  kavri::host h(options);
  fuzz_records::record_scene scene(h);
  const kavri::attribute_record& r = scene.b.record(scene.model, {1, 2, 3, 4}, {{1, 2, 3, 4}},
                                                    [&](kavri_test::record_writer& w) { fill(w, scene); });
  return bytes(r.bytes().begin(), r.bytes().end());
}

// The bytes fuzz_records turns into soft bodies.
struct input_writer {
  bytes b;
  input_writer& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  input_writer& raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  template <class T>
  input_writer& put(T v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof v);
    return *this;
  }
  input_writer& i32(std::int32_t v) { return put(v); }
  input_writer& f32(float v) { return put(v); }
  input_writer& list(const std::vector<std::int32_t>& values) {
    u8(static_cast<std::uint8_t>(values.size()));
    for (std::int32_t v : values) i32(v);
    return *this;
  }
};

bytes choice(fuzz_records::kind k, int bits = 0) {
  return {static_cast<std::uint8_t>(static_cast<int>(k) | bits)};
}

void constraint_limits(kavri_test::record_writer& w, std::int32_t version, std::int32_t flags, int vectors) {
  w.int32(version).int32(flags);
  for (int i = 0; i < vectors; ++i) w.vec3({float(i) - 3, float(i), 10.0f * float(i)});
}

std::vector<seed> record_seeds() {
  using fuzz_records::kind;
  const bytes world = record([](kavri_test::record_writer& w, auto&) {
    w.int32(0).int32(3).real(9.8f).real(0).real(1.2f).real(60);
    w.vec3({-1000, -1000, -1000}).vec3({1000, 1000, 1000}).int32(0x20000).real(12.5f);
  });
  // Versions 0 and 1 end with stored references (body B first), version 2 with none.
  const bytes version_0 = record([](kavri_test::record_writer& w, fuzz_records::record_scene& s) {
    constraint_limits(w, 0, 2 << 2 | 2, 6);
    w.shape_reference(&s.body_b).shape_reference(&s.body_a);
  });
  const bytes version_1 = record([](kavri_test::record_writer& w, fuzz_records::record_scene& s) {
    constraint_limits(w, 1, 1 << 2 | 1, 8);
    w.shape_reference(&s.body_b);
  });
  const bytes version_2 =
      record([](kavri_test::record_writer& w, auto&) { constraint_limits(w, 2, 2 << 2 | 2, 8); });
  const bytes alternative = record([](kavri_test::record_writer& w, auto&) {
    w.int32(0xC1007).vec3({0, 1, 0}).vec3({0, 0, 1}).real(3).real(0.3f);
    w.vec3({-10, 5, 20}).vec3({-180, 0, 180}).vec3({30, 40, 50}).vec3({2, 2, 2});
  });
  // Soft bodies as fuzz_records reads them from its bytes: the owner and count, then per record its fields;
  // the second record runs out of bytes, its fields zero from there.
  input_writer soft;
  soft.u8(2).u8(3).raw("abc").u8(0xE5).u8(7).i32(11).f32(0.25f).f32(0.5f);
  for (int i = 0; i < 18; ++i) soft.f32(float(i) + 0.5f);
  soft.i32(21).i32(22).i32(23).i32(24).i32(25).f32(1).f32(2).f32(3).f32(0.1f).f32(0.2f).f32(0.3f);
  soft.list({1, 2}).u8(3).f32(4).f32(5).f32(6).list({7});
  soft.u8(2).u8(0).list({0, 1, 2}).u8(2).list({});
  soft.u8(1).raw("z").u8(0x08);
  return {
      {"fuzz_records", "world.rec", choice(kind::world) + world},
      {"fuzz_records", "world_cut.rec", choice(kind::world) + bytes(world.begin(), world.begin() + 30)},
      {"fuzz_records", "world_failing_read.rec", choice(kind::world) + fault(stream_error, 4) + world},
      {"fuzz_records", "constraint_0_part.rec", choice(kind::constraint_on_part) + version_0},
      {"fuzz_records", "constraint_1_bone.rec", choice(kind::constraint_on_bone) + version_1},
      {"fuzz_records", "constraint_1_ball_pmd.rec", choice(kind::constraint_on_ball, 8) + version_1},
      {"fuzz_records", "constraint_2_ball.rec", choice(kind::constraint_on_ball) + version_2},
      {"fuzz_records", "constraint_0_failing_reference.rec",
       choice(kind::constraint_on_part) + fault(host_error, 22) + version_0},
      {"fuzz_records", "alternative.rec", choice(kind::alternative) + alternative},
      {"fuzz_records", "alternative_cut.rec",
       choice(kind::alternative) + bytes(alternative.begin(), alternative.begin() + 40)},
      {"fuzz_records", "soft_bodies.rec", choice(kind::soft_bodies) + soft.b},
      {"fuzz_records", "soft_bodies_none.rec", choice(kind::soft_bodies) + bytes{0x00}},
      {"fuzz_records", "soft_bodies_no_owner.rec", choice(kind::soft_bodies) + bytes{0x81, 1, 'q'}},
  };
}

// The parts of fuzz_motion's model by their English keys, with a lower body for the adjusted rig.
bytes motion() {
  vmd_writer::File f;
  f.model_name = "model";
  auto turn = [](float w, float x, float y, float z) {
    vmd::VmdBoneFrame k;
    k.rotate = {w, x, y, z};
    k.offset = {0.5f, 1, -0.5f};
    return k;
  };
  f.bones = {{"center", 0, turn(1, 0, 0, 0)},
             {"center", 30, turn(0.8f, 0.6f, 0, 0)},
             {"upper_body", 15, turn(0.8f, 0, 0.6f, 0)},
             {"lower_body", 0, turn(1, 0, 0, 0)},
             {"lower_body", 10, turn(0.6f, 0, 0, 0.8f)},
             {"knee_L", 5, turn(0.8f, 0, 0, 0.6f)}};
  f.morphs = {{"smile", 0, 0}, {"smile", 12, 1}};
  vmd_writer::CameraKey camera;
  camera.frame = 3;
  camera.key.distance = -45;
  camera.key.orientation = {0.3f, 0.5f, 0};
  f.cameras = {camera};
  f.end = vmd_writer::End::after_cameras;
  return vmd_writer::write(f);
}

bytes pose() {
  return text(
      "Vocaloid Pose Data file\r\n\r\nmodel.osm;\r\n4;\r\n\r\n"
      "Bone0{center\r\n  0.5,-0.3,0.2;\r\n  0,0.1,0,0.995;\r\n}\r\n"
      "Bone1{upper_body\r\n  0,0,0;\r\n  0.2,0,0,0.98;\r\n}\r\n"
      "Bone2{lower_body\r\n  0,0,0;\r\n  0,0.6,0,0.8;\r\n}\r\n"
      "Bone3{knee_L\r\n  0,0,0;\r\n  0,0,0.6,0.8;\r\n}\r\n");
}

std::vector<seed> motion_seeds() {
  // The scene byte: 1 pose, 2 adjusted rig, 4 Append, 8 sequence mode, 0x80 ball-joint body.
  auto scene = [](int bits) { return bytes{static_cast<std::uint8_t>(bits)}; };
  return {
      {"fuzz_motion", "append_onto_keys.vmd", scene(4) + motion()},
      {"fuzz_motion", "ball_rig_new.vmd", scene(0x82) + motion()},
      {"fuzz_motion", "ball_rig_append.vmd", scene(0x86) + motion()},
      {"fuzz_motion", "pose_selected_keys.vpd", scene(0x09) + pose()},
      {"fuzz_motion", "pose_ball_rig_selected_keys.vpd", scene(0x8B) + pose()},
      {"fuzz_motion", "pose_ball_rig.vpd", scene(0x83) + pose()},
      // The scale record's fetch and read, a step of the tracks' progress, a key of a track, a line inside a
      // block.
      {"fuzz_motion", "scale_fetch_failing.vmd", scene(4) + fault(host_error, 22) + motion()},
      {"fuzz_motion", "scale_read_failing.vpd", scene(1) + fault(foreign, 24) + pose()},
      {"fuzz_motion", "tracks_step_failing.vmd", scene(4) + fault(host_error, 306) + motion()},
      {"fuzz_motion", "tracks_key_failing.vmd", scene(4) + fault(stream_error, 299) + motion()},
      {"fuzz_motion", "pose_line_failing.vpd", scene(9) + fault(stream_error, 125) + pose()},
  };
}

std::vector<seed> import_seeds() {
  const bytes pmd = pmd_writer::write(pmd_writer::sample_model());
  const bytes pmx = pmx_writer::write(pmx_writer::sample_model(pmx_writer::setting(0, 1)));
  return {
      // A face group, a bone joint, a record; a skin, and a read.
      {"fuzz_import", "pmd_face_group_failing.pmd", fault(host_error, 667) + pmd},
      {"fuzz_import", "pmd_bone_failing_foreign.pmd", fault(foreign, 683) + pmd},
      {"fuzz_import", "pmd_record_failing.pmd", fault(user_cancel, 786) + pmd},
      {"fuzz_import", "pmx_build_failing.pmx", fault(user_cancel, 1200) + pmx},
      {"fuzz_import", "pmx_read_failing.pmx", fault(stream_error, 300) + pmx},
  };
}

bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: make-fuzz-seeds DIR | make-fuzz-seeds --check DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[argc - 1];
  int differ = 0;
  for (const auto& list : {record_seeds(), motion_seeds(), import_seeds()}) {
    for (const seed& s : list) {
      const std::filesystem::path path = dir / s.target / s.name;
      if (check) {
        if (read_file(path) != s.content) {
          std::fprintf(stderr, "%s differs from what the writers make: run make-fuzz-seeds fuzz/seeds\n",
                       path.string().c_str());
          ++differ;
        }
        continue;
      }
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(s.content.data()), static_cast<std::streamsize>(s.content.size()));
    }
  }
  return differ == 0 ? 0 : 1;
}
