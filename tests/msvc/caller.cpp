// A caller in the object layout of a host built with Microsoft's compiler: it loads the plug-in DLL and asks
// every entry point and every operation of both importers, each object's table pointer held against its
// value after the calls. Argument: the DLL's path.
#include "qz/uuid.h"
#include "qzsdk/importer_interface.h"
#include "qzsdk/scene_interface.h"
#include "tests/msvc/freestanding.h"
#include "tests/msvc/host_stubs.h"
#include "tests/msvc/plugin_module.h"

namespace {

using bare::check;
using bare::check_equal;
using bare::check_text;

// An identifier the plug-in does not serve. The checks expect a refusal in the form each entry
// point has for it: zero from has_interface, null from get_name, a zero identifier from get_uuid,
// an untouched slot from create_interface.
constexpr qz::uuid_class other_iid = {0x50E47D61u, 0x892211D1u, 0x9A0000C0u, 0x4FCC9C27u};
constexpr qz::uuid_class zero_uuid = {};

// The texts the application answers, told apart by their addresses: the plug-in hands them on as they come.
constexpr char model_name_text[] = "model importer text";
constexpr char motion_name_text[] = "motion importer text";

// Answers text lookups from a fixed list of keys and counts them. A key outside the list records a
// failure but still gets an empty string, so the plug-in has text to work with and the run goes
// on.
class caller_application : public application_stub {
 public:
  const char* get_text(const char* key, void*) override {
    // Counted before the key is compared, so a lookup that fails to match counts too.
    ++lookups;
    if (bare::same_text(key, "Ormo Model importer")) return model_name_text;
    if (bare::same_text(key, "Ormo Motion importer")) return motion_name_text;
    // Keys are compared by content, spelling included: a key that differs by one letter falls
    // through to the failing check below.
    if (bare::same_text(key, "Imvalid Model File")) return "not a model";
    if (bare::same_text(key, "This is not Ormo scene")) return "no model";
    if (bare::same_text(key, "center")) return "center";
    check(false, "get_text with an unknown key");
    return "";
  }
  // Answering true puts the plug-in in dump mode, which the empty-file import in
  // check_model_importer relies on.
  bool get_key_state(int code, void*) override {
    check_equal(code, 0x804, "the dump-mode key code");
    return true;
  }
  int lookups = 0;
};

// The scene-level marker record of a VPD import; only its presence counts.
class marker_stream : public stream_stub {};

// The scene that create_interface asks for the marker, and that the import calls below are given.
class caller_scene : public scene_stub {
 public:
  explicit caller_scene(caller_application& application) : application_(application) {}
  qzsdk::stream_interface* get_attribute_stream(const qz::uuid_class& key, void*) override {
    check(key == motion_importer_uuid, "the marker is asked under the motion importer's identifier");
    if (!marker) return nullptr;
    // The caller gets a reference of its own and has to release it; check_motion_importer holds
    // the marker's count against zero after creation.
    marker->AddRef();
    return marker;
  }
  // Handed out without a reference added, unlike the scene from caller_host::get_scene.
  qzsdk::application_interface* get_application(void*) override { return &application_; }
  qzsdk::plugin_peer_interface* find_plugin(const qz::uuid_class&, void*) override { return nullptr; }
  // Only the pointer is kept, so the text must still be there when the check reads it after
  // do_import has returned.
  void message(const char* text, void*) override { last_message = text; }
  bool show_message_box(const char* text, bool question, void*) override {
    check(!question, "a box, not a question");
    last_box = text;
    return false;
  }
  qzsdk::shape_class* get_root_shape(void*) override { return root; }
  int get_number_of_active_shapes(void*) override { return 0; }

  // Null means no marker. It is set only while the motion importer is being created.
  marker_stream* marker = nullptr;
  qzsdk::shape_class* root = nullptr;
  const char* last_message = nullptr;
  const char* last_box = nullptr;

 private:
  caller_application& application_;
};

// The host interface handed to the entry points.
class caller_host : public kavri_stub<qzsdk::kavri_interface> {
 public:
  caller_host(caller_application& application, caller_scene& scene) : application_(application), scene_(scene) {}
  qzsdk::application_interface* get_application(void*) override {
    // Counts requests, so that check_entry_points can tell that two names cost two of them.
    ++applications;
    return &application_;
  }
  qzsdk::scene_interface* get_scene(void*) override {
    ++scenes;
    // This reference belongs to the plug-in. The scene's count is back at zero after creation only
    // if the plug-in has released it.
    scene_.AddRef();
    return &scene_;
  }
  int applications = 0;
  int scenes = 0;

 private:
  // Both are borrowed: run_program declares the application and the scene before the host, so they
  // outlive it.
  caller_application& application_;
  caller_scene& scene_;
};

// An empty file: the model importer finds no format in it.
class empty_file : public stream_stub {
 public:
  void reset(int value, void*) override { check_equal(value, 0, "reset(0)"); }
  void seek(int position, void*) override { check_equal(position, 0, "seek(0)"); }
  const char* get_file_path(void*) override { return path; }
  // The end is reported from the start, so there is no byte to read.
  bool is_end(void*) override { return true; }
  const char* path = "Z:\\models\\empty.pmx";
};

// The scene's root: a part without sons, so that the motion importer finds no model.
class empty_root : public part_stub {
 public:
  const char* get_shape_name(void*) override { return ""; }
  // The first son and the end marker are the same address, which is how an empty list of sons
  // looks: a walk from one to the other stops before its first step.
  qzsdk::shape_class* get_first_son(void*) override { return &son_end; }
  qzsdk::shape_class* get_son_end(void*) override { return &son_end; }
  part_stub son_end;
};

// Has to run first on a fresh host and application, because the request and lookup counts below
// are compared as totals from zero.
void check_entry_points(const plugin_module& plugin, caller_host& host, caller_application& application) {
  check_equal(plugin.has_interface(importer_iid), 2, "has_interface(importer)");
  check_equal(plugin.has_interface(other_iid), 0, "has_interface(other)");

  // Compares addresses, not characters: a copy of the same text would fail here.
  check(plugin.get_name(importer_iid, 0, &host) == model_name_text, "get_name(0) is the host's text itself");
  check(plugin.get_name(importer_iid, 1, &host) == motion_name_text, "get_name(1) is the host's text itself");
  // Read before the refused calls below, so the two requests counted are those of the two names
  // that exist.
  check_equal(host.applications, 2, "get_name asks the application once per name");
  check_equal(application.lookups, 2, "get_name looks up once per name");
  check(plugin.get_name(importer_iid, 2, &host) == nullptr, "get_name(2) is null");
  check(plugin.get_name(other_iid, 0, &host) == nullptr, "get_name(other, 0) is null");

  check(plugin.get_uuid(importer_iid, 0) == model_importer_uuid, "get_uuid(0)");
  check(plugin.get_uuid(importer_iid, 1) == motion_importer_uuid, "get_uuid(1)");
  check(plugin.get_uuid(importer_iid, 2) == zero_uuid, "get_uuid(2) is zero");
  check(plugin.get_uuid(importer_iid, -1) == zero_uuid, "get_uuid(-1) is zero");
  check(plugin.get_uuid(other_iid, 0) == zero_uuid, "get_uuid(other, 0) is zero");

  check(plugin.get_group_name(nullptr) == nullptr, "get_group_name is null");
  check(!plugin.is_resident(nullptr), "is_resident is false");

  qzsdk::plugin_info info;
  // Header and fields are filled beforehand with values get_info is not expected to write. Without
  // that, a field it skipped could pass for a written 0; here it would still read -1.
  for (auto& b : info.header) b = 0xA5;
  for (auto& f : info.fields) f = -1;
  plugin.get_info(&info);
  bool header_kept = true;
  for (auto b : info.header) header_kept = header_kept && b == 0xA5;
  check(header_kept, "get_info leaves the first eight bytes");
  check_equal(info.fields[0], 1, "get_info field 0");
  check_equal(info.fields[1], 0, "get_info field 1");
  check_equal(info.fields[2], 0, "get_info field 2");
  check_equal(info.fields[3], 1, "get_info field 3");

  // Any known address other than null serves as the mark. Starting from null would hide a refusal
  // that writes null into the slot.
  void* const untouched = &info;
  void* out = untouched;
  plugin.create_interface(other_iid, 0, &out, &host);
  check(out == untouched, "create_interface(other) leaves the slot");
  plugin.create_interface(importer_iid, 2, &out, &host);
  check(out == untouched, "create_interface(2) leaves the slot");
  plugin.create_interface(importer_iid, -1, &out, &host);
  check(out == untouched, "create_interface(-1) leaves the slot");
}

// What both importers answer alike: the reference count, the version, the base's operations.
void check_common(qzsdk::importer_interface& importer) {
  // Expects an object fresh from create_interface, holding one reference: the calls go 1, 2, 3, 2,
  // 1. It ends where it began, so the caller's last Release can reach zero.
  check_equal(importer.AddRef(), 2, "AddRef after create_interface");
  check_equal(importer.AddRef(), 3, "AddRef again");
  check_equal(importer.Release(), 2, "Release");
  check_equal(importer.Release(), 1, "Release to the host's one reference");
  check_equal(importer.get_kavri_version(), 463042, "get_kavri_version");
  check_equal(importer.get_number_of_file_extensions(), 2, "get_number_of_file_extensions");
  check_equal(importer.get_number_of_file_types(), 1, "get_number_of_file_types");
  check_equal(importer.get_file_type(), 0x20202020, "get_file_type");
  check(importer.get_file_type_description() == nullptr, "get_file_type_description is null");
  check(importer.can_import_from_stream(), "can_import_from_stream");
  check(importer.skips_dialog(), "skips_dialog");
  importer.do_pre_import();
  void* const untouched = &importer;
  void* slot = untouched;
  check(importer.QueryInterface(importer_iid, &slot) != 0, "QueryInterface offers nothing");
  check(slot == untouched, "QueryInterface leaves the slot");
}

// Returns the object with its one reference, which the caller must give up, or null after
// recording the failure. Callers cast the result straight to importer_interface, so the slot must
// hold exactly that pointer.
void* create(const plugin_module& plugin, int index, caller_host& host) {
  void* out = nullptr;
  plugin.create_interface(importer_iid, index, &out, &host);
  check(out != nullptr, "create_interface gives an object");
  return out;
}

void check_model_importer(const plugin_module& plugin, caller_host& host, caller_scene& scene) {
  auto* importer = static_cast<qzsdk::importer_interface*>(create(plugin, 0, host));
  if (!importer) return;
  // Compared with zero rather than with an earlier count, so this function has to run before the
  // motion importer checks, which raise the count.
  check_equal(host.scenes, 0, "the model importer is made without the scene");
  // Taken before any call on the object; the comparison after the import shows whether a call
  // overwrote the start of the object.
  void* const table = table_of(importer);
  check_common(*importer);
  check(importer->get_uuid() == model_importer_uuid, "model importer get_uuid");
  check_text(importer->get_file_extension(0), "pmx", "model get_file_extension(0)");
  check_text(importer->get_file_extension(1), "pmd", "model get_file_extension(1)");
  // Index 0 gives pmx, and the other indexes tried, 1, 5 and -1, give pmd: out of range is not
  // answered with null here, as it is by the motion importer.
  check_text(importer->get_file_extension(5), "pmd", "model get_file_extension(5)");
  check_text(importer->get_file_extension(-1), "pmd", "model get_file_extension(-1)");
  check_text(importer->get_file_extension_description(0), "Ormo model file", "model description(0)");
  check_text(importer->get_file_extension_description(3), "Ormo model file", "model description(3)");
  check(!importer->accepts_text_stream(), "the model importer takes no text stream");
  // In dump mode an empty file is no model: the import says so and builds nothing.
  empty_file file;
  importer->do_import(&scene, &file, nullptr, nullptr);
  check_text(scene.last_message, "not a model", "the empty file's message");
  // The file lives on this function's stack, so a reference kept by the importer would point at a
  // dead object.
  check_equal(file.references, 0, "the import takes no reference on the file");
  check(table_of(importer) == table, "the model importer's table pointer is unchanged");
  check(table_of(&file) != nullptr && table_of(&scene) != nullptr, "the host's objects are intact");
  check_equal(importer->Release(), 0, "the last Release destroys the model importer");
}

// Runs once without and once with the marker. The marker decides which extension comes first: vpd,
// then vmd when it is present, the reverse when it is not.
void check_motion_importer(const plugin_module& plugin, caller_host& host, caller_scene& scene, bool marker) {
  marker_stream stream;
  scene.marker = marker ? &stream : nullptr;
  // The host's count carries over from the earlier run, so the request made by this creation is
  // measured as a difference.
  const int scenes = host.scenes;
  auto* importer = static_cast<qzsdk::importer_interface*>(create(plugin, 1, host));
  // Withdrawn before the extensions are asked for, so their order must come from what the importer
  // learned while it was created. It also keeps the scene from pointing at a local stream.
  scene.marker = nullptr;
  if (!importer) return;
  check_equal(host.scenes - scenes, 1, "the motion importer asks for the scene once");
  check_equal(scene.references, 0, "the scene is released");
  check_equal(stream.references, 0, "the marker is released");
  void* const table = table_of(importer);
  check_common(*importer);
  check(importer->get_uuid() == motion_importer_uuid, "motion importer get_uuid");
  check_text(importer->get_file_extension(0), marker ? "vpd" : "vmd", "motion get_file_extension(0)");
  check_text(importer->get_file_extension(1), marker ? "vmd" : "vpd", "motion get_file_extension(1)");
  check(importer->get_file_extension(2) == nullptr, "motion get_file_extension(2) is null");
  check(importer->get_file_extension(-1) == nullptr, "motion get_file_extension(-1) is null");
  check_text(importer->get_file_extension_description(0), "Ormo motion file", "motion description(0)");
  check_text(importer->get_file_extension_description(9), "Ormo motion file", "motion description(9)");
  check(importer->accepts_text_stream(), "the motion importer takes a text stream");
  // A scene without a model: the import says so in a box.
  empty_root root;
  scene.root = &root;
  empty_file file;
  file.path = "Z:\\motions\\dance.vmd";
  importer->do_import(&scene, &file, nullptr, nullptr);
  check_text(scene.last_box, "no model", "the box of a scene without a model");
  check(table_of(importer) == table, "the motion importer's table pointer is unchanged");
  check_equal(importer->Release(), 0, "the last Release destroys the motion importer");
}

// A host may also end an object through its destructor slot, as delete does: the deleting destructor, which
// destroys the object and has the DLL free its memory.
class destroyer : public qzsdk::importer_interface {
 public:
  // The cast changes only the static type; the object is still the DLL's. The delete goes through
  // the object's own table, so the DLL's destructor runs, not one compiled here.
  static void destroy(qzsdk::importer_interface* importer) { delete static_cast<destroyer*>(importer); }
};

// Ends one importer of each kind without Release, while its count is still one. After either call
// the object is gone and must not be released as well.
void check_deleting_destructor(const plugin_module& plugin, caller_host& host) {
  if (auto* importer = static_cast<qzsdk::importer_interface*>(create(plugin, 0, host)))
    destroyer::destroy(importer);
  // Called by hand, the slot shows its answer: the object's address. It follows Release, the last slot that
  // unknown_interface declares before it.
  auto* importer = static_cast<qzsdk::importer_interface*>(create(plugin, 1, host));
  if (!importer) return;
  using deleting_destructor = void* (*)(void* self, unsigned flags);
  // Three slots, 0 to 2, come before the destructor, hence index 3; a virtual function declared
  // ahead of it would shift this. Passing the object as a plain first argument fits the x64
  // calling convention, not 32-bit thiscall.
  const auto slot = reinterpret_cast<deleting_destructor const*>(table_of(importer))[3];
  // Bit 0 of the flags asks for the memory to be freed after destruction. The returned address is
  // only compared, never followed.
  check(slot(importer, 1) == importer, "the deleting destructor gives the object's address");
}

}  // namespace

// Gives back the number of failed checks. One host, scene and application serve all the steps, and
// their counts build up, so the order of the calls matters.
int run_program() {
  plugin_module plugin;
  if (!load_plugin(bare::argument(0), plugin)) return bare::failures();
  caller_application application;
  caller_scene scene(application);
  caller_host host(application, scene);
  // Taken before the plug-in first sees the host and compared after the last call, so it covers
  // the whole run.
  void* const host_table = table_of(&host);
  check_entry_points(plugin, host, application);
  check_model_importer(plugin, host, scene);
  check_motion_importer(plugin, host, scene, false);
  check_motion_importer(plugin, host, scene, true);
  check_deleting_destructor(plugin, host);
  check(table_of(&host) == host_table, "the host interface's table pointer is unchanged");
  if (bare::failures() == 0) bare::write("every entry point and importer operation answered right\n");
  return bare::failures();
}
