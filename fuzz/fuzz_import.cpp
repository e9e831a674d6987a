// The whole model import on arbitrary bytes, with every peer installed: format test, read, then the build (in
// one of the dialog's three morph modes, with bone or ball joints) and the dump. No input may throw out of the
// import call, misuse a host object, or leave a reference unreleased; the reader's checks are what keep the
// builders within their records. The input may start with one failing host call (fuzz/host_fault.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz/host_fault.h"
#include "host/host.h"
#include "plugin/identifiers.h"
#include "plugin/ormo_importer.h"

namespace {

void import_once(const std::uint8_t* data, std::size_t size, bool dump, const std::optional<kavri::fault>& fault) {
  kavri::host_options options;
  options.journal_capacity = 0;
  options.installed_plugins = {vertices_morph_base_uuid, vertices_morph_joint_uuid, follow_joint_uuid,
                               kavri_bullet_uuid,        ik_uuid,                   alternative_bone_joint_uuid};
  options.key_states[0x802] = options.key_states[0x804] = dump;
  kavri::host host(options);
  // Texture names come from the file: never let them reach the file system.
  host.set_image_loader([](const char*) -> qzsdk::image_interface* { return nullptr; });
  host.script_dialog(kavri::dialog_answer::accept({{std::string("Vertices Morph/Create/crate shape/Non"),
                                                    static_cast<int>(size % 3)},
                                                   {std::string("Use alternative bone joint"), size % 4 < 2}}));
  host.script_yes_no(size % 2 == 0);
  fuzz_fault::script(host, fault);
  bool returned = false;
  {
    qzsdk::ref_ptr<ormo_importer> importer(new ormo_importer);
    importer->AddRef();
    returned = fuzz_fault::run(host, [&] {
      // The input's bytes where they lie, as a mapped file's: the input outlives the call.
      host.run_import(*importer, {data, size}, std::shared_ptr<const void>(data, [](const void*) {}),
                      "/fuzz/model.pmx");
    });
  }
  fuzz_fault::check_host(host);
  // A refused face group ends the assignment there, and says where.
  const kavri::fault* f = fuzz_fault::scripted(host);
  if (returned && fuzz_fault::hit(f, "polygon_mesh_class::set_face_group") &&
      f->action != kavri::fault_action::give_null) {
    const std::string text = "out of oreder at:" + std::to_string(f->hit_index.value_or(-1));
    bool said = false;
    for (const std::string& m : host.message_texts()) said = said || m == text;
    if (!said) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<kavri::fault> fault = fuzz_fault::take(data, size);
  import_once(data, size, false, fault);
  import_once(data, size, true, fault);
  return 0;
}
