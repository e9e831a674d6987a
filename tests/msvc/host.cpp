// A host in the object layout of Microsoft's compiler, serving what a dump-mode import uses: the message
// window, the key-state query, the text lookup and the file stream's reads. Two modes:
//   host dump DLL EXAMPLES     dumps example.pmx, example.pmd and example.vmd through the DLL and holds the
//                              message lines against the Linux host's, checked in as example_*_dump.txt;
//   host exceptions DLL EXAMPLES
//                              raises the host's own exceptions (structured exceptions, as a Microsoft C++
//                              runtime raises them) from its operations and sees what comes back through the
//                              DLL's frames; and holds that none of the plug-in's own reaches it.
#include "qz/uuid.h"
#include "qzsdk/importer_interface.h"
#include "qzsdk/scene_interface.h"
#include "tests/msvc/freestanding.h"
#include "tests/msvc/host_stubs.h"
#include "tests/msvc/plugin_module.h"
#include "tests/msvc/seh.h"
#include "tests/msvc/win32.h"

namespace {

using bare::check;
using bare::check_equal;

// The code of the host's own exceptions here; what the Microsoft runtime uses for C++ exceptions; what the
// GNU runtime of the DLL uses for its own.
constexpr std::uint32_t host_exception_code = 0xE0484F53u;
constexpr std::uint32_t microsoft_cpp_exception_code = 0xE06D7363u;
constexpr std::uint32_t gnu_cpp_exception_code = 0x20474343u;
constexpr int dump_key = 0x804;

[[noreturn]] void raise_host_exception() {
  RaiseException(host_exception_code, 0, 0, nullptr);
  __builtin_unreachable();
}

// A growing text in the heap.
class text_buffer {
 public:
  void append(const char* text, size_t size) {
    if (size_ + size + 1 > capacity_) {
      size_t capacity = capacity_ ? capacity_ * 2 : 4096;
      while (capacity < size_ + size + 1) capacity *= 2;
      char* grown = static_cast<char*>(bare::allocate(capacity));
      if (size_) memcpy(grown, data_, size_);
      bare::release(data_);
      data_ = grown;
      capacity_ = capacity;
    }
    memcpy(data_ + size_, text, size);
    size_ += size;
    data_[size_] = 0;
  }
  void clear() { size_ = 0; }
  const char* data() const { return data_ ? data_ : ""; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The message window: one line per call; optionally the host raises its exception at one line.
struct message_window {
  void message(const char* text) {
    ++count;
    if (count == raise_at) raise_host_exception();
    lines.append(text, bare::text_length(text));
    lines.append("\n", 1);
  }
  text_buffer lines;
  int count = 0;
  int raise_at = 0;
  const char* last_box = nullptr;
};

// Where a dump begins: the host is told once per dump.
class dump_target : public unknown_stub<qzsdk::dump_target_interface> {
 public:
  void begin_dump(int value, void*) override {
    check_equal(value, 0, "begin_dump(0)");
    ++dumps;
  }
  int dumps = 0;
};

class host_application : public application_stub {
 public:
  // Every key is its own text, but the one a test replaces.
  const char* get_text(const char* key, void*) override {
    if (replaced_key && bare::same_text(key, replaced_key)) return replacement;
    return key;
  }
  bool get_key_state(int code, void*) override {
    check_equal(code, dump_key, "the dump-mode key code");
    return dump;
  }
  qzsdk::dump_target_interface* get_dump_target(void*) override {
    target.AddRef();
    return &target;
  }
  bool dump = true;
  dump_target target;
  const char* replaced_key = nullptr;
  const char* replacement = nullptr;
};

// The file as the host hands it to an import: its bytes, its path, the host's text conversion. A read past
// the end takes what is left and raises the host's exception.
class file_stream : public stream_stub {
 public:
  file_stream(bare::file_bytes bytes, const char* path, message_window& window, host_application& application)
      : bytes_(bytes), path_(path), window_(window), application_(application) {}

  void read_byte(std::uint8_t& out, void*) override { take(&out, 1); }
  void read_int(std::int32_t& out, void*) override { take(&out, 4); }
  void read_float(float& out, void*) override { take(&out, 4); }
  void read_vec3(qz::vec3& out, void*) override {
    if (++vec3_reads == raise_at_vec3_read) raise_host_exception();
    take(&out, 12);
  }
  bool is_end(void*) override { return claims_more ? false : position_ >= bytes_.size; }
  int tell(void*) override { return static_cast<int>(position_); }
  void seek(int position, void*) override {
    check(position >= 0 && static_cast<size_t>(position) <= bytes_.size, "seek within the file");
    position_ = static_cast<size_t>(position);
  }
  void reset(int, void*) override { position_ = 0; }
  const char* get_file_path(void*) override { return path_; }
  int get_size(void*) override { return static_cast<int>(bytes_.size); }

  void message(const char* text, void*) override { window_.message(text); }
  bool show_message_box(const char* text, bool, void*) override {
    window_.last_box = text;
    return false;
  }
  qzsdk::application_interface* get_application(void*) override { return &application_; }
  qzsdk::scene_interface* get_scene(void*) override { return nullptr; }
  // Code 3: the file's Shift_JIS text (code page 932) as UTF-8; owned by the stream until the next call.
  const char* convert_text(const char* text, int code, void*) override {
    check_equal(code, 3, "the text conversion's code");
    const int wide_size = MultiByteToWideChar(932, 0, text, -1, nullptr, 0);
    auto* wide = static_cast<wchar_t*>(bare::allocate(static_cast<size_t>(wide_size) * sizeof(wchar_t)));
    MultiByteToWideChar(932, 0, text, -1, wide, wide_size);
    bare::release(converted_);
    converted_ = bare::utf8_of(wide);
    bare::release(wide);
    return converted_;
  }

  bool read_past_end = false;
  // The stream says it has more to give even at its end: the reader's probe then reads past it.
  bool claims_more = false;
  int vec3_reads = 0;
  int raise_at_vec3_read = 0;

 private:
  void take(void* out, size_t size) {
    const size_t left = bytes_.size - position_;
    const size_t n = size < left ? size : left;
    memset(out, 0, size);
    memcpy(out, bytes_.data + position_, n);
    position_ += n;
    if (n < size) {
      read_past_end = true;
      raise_host_exception();
    }
  }
  bare::file_bytes bytes_;
  size_t position_ = 0;
  const char* path_;
  message_window& window_;
  host_application& application_;
  char* converted_ = nullptr;
};

// The scene's tree: the root and one plain part, the model that a motion is meant for.
class tree_part : public part_stub {
 public:
  tree_part(const char* name, tree_part* dad, tree_part* son_end) : name_(name), dad_(dad), son_end_(son_end) {}
  int get_type(void*) override { return qzsdk::shape_type::part; }
  qzsdk::part_class* get_part(void*) override { return this; }
  int get_part_type(void*) override { return qzsdk::part_type::plain; }
  const char* get_shape_name(void*) override { return name_; }
  qzsdk::shape_class* get_dad(void*) override { return dad_; }
  qzsdk::shape_class* get_first_son(void*) override { return first_son ? first_son : son_end_; }
  qzsdk::shape_class* get_son_end(void*) override { return son_end_; }
  qzsdk::shape_class* get_next_brother(void*) override { return next_brother; }
  qzsdk::stream_interface* get_attribute_stream(const qz::uuid_class&, void*) override { return nullptr; }

  const char* name_;
  tree_part* first_son = nullptr;
  qzsdk::shape_class* next_brother = nullptr;

 private:
  tree_part* dad_;
  tree_part* son_end_;
};

class motion_settings : public animation_settings_stub {
 public:
  void set_option_1(int, void*) override {}
  int get_frame_rate(void*) override { return 30; }
  void set_option_2(int, void*) override {}
  void set_option_3(int, void*) override {}
};

// The motion options dialog, answered with its defaults.
class motion_dialog : public dialog_stub {
 public:
  void set_title(const char*, void*) override {}
  int append_int_item(const char*, int, int, int, int, void*) override { return 1; }
  int append_selection_item(const char*, int, int, int, int, void*) override { return 2; }
  void set_default_int(int, int, void*) override {}
  void set_int_value(int, int, void*) override {}
  void set_default_selection(int, int, void*) override {}
  void set_selection_value(int, int, void*) override {}
  void set_reset_button(int, void*) override {}
  bool ask(void*) override { return true; }
  int get_int_value(int, void*) override { return 10; }
  int get_selection_value(int, void*) override { return 0; }
};

class host_scene : public scene_stub {
 public:
  host_scene(message_window& window, host_application& application)
      : window_(window),
        application_(application),
        root_("", nullptr, &root_end_),
        model_("example", &root_, &model_end_) {
    root_.first_son = &model_;
    model_.next_brother = &root_end_;
  }
  void message(const char* text, void*) override { window_.message(text); }
  bool show_message_box(const char* text, bool, void*) override {
    window_.last_box = text;
    return false;
  }
  qzsdk::application_interface* get_application(void*) override { return &application_; }
  qzsdk::plugin_peer_interface* find_plugin(const qz::uuid_class&, void*) override { return nullptr; }
  qzsdk::stream_interface* get_attribute_stream(const qz::uuid_class&, void*) override {
    if (raise_in_marker_lookup) raise_host_exception();
    return nullptr;
  }
  void delete_attribute_stream(const qz::uuid_class&, void*) override {}
  qzsdk::shape_class* get_root_shape(void*) override { return &root_; }
  int get_number_of_active_shapes(void*) override { return 0; }
  bool get_sequence_mode(void*) override { return false; }
  float get_sequence_time(void*) override { return 0.0f; }
  qzsdk::animation_settings_interface* get_animation_settings(void*) override {
    settings.AddRef();
    return &settings;
  }
  qzsdk::dialog_interface* create_plugin_dialog(const qz::uuid_class&, void*) override {
    dialog.AddRef();
    return &dialog;
  }
  void rename_model(const char* name) { model_.name_ = name; }

  bool raise_in_marker_lookup = false;
  motion_settings settings;
  motion_dialog dialog;

 private:
  message_window& window_;
  host_application& application_;
  tree_part root_end_{"", nullptr, nullptr};
  tree_part model_end_{"", nullptr, nullptr};
  tree_part root_;
  tree_part model_;
};

class host_interface : public kavri_stub<qzsdk::kavri_interface> {
 public:
  explicit host_interface(host_scene& scene) : scene_(scene) {}
  qzsdk::scene_interface* get_scene(void*) override {
    scene_.AddRef();
    return &scene_;
  }

 private:
  host_scene& scene_;
};

// Everything one import needs, made afresh for each.
struct host_world {
  message_window window;
  host_application application;
  host_scene scene{window, application};
  host_interface host{scene};
};

const wchar_t* examples_dir() {
  return bare::argument(2);
}

// EXAMPLES\name as a heap text.
wchar_t* example_path(const wchar_t* name) {
  const wchar_t* dir = examples_dir();
  size_t a = 0, b = 0;
  while (dir[a]) ++a;
  while (name[b]) ++b;
  auto* path = static_cast<wchar_t*>(bare::allocate((a + b + 2) * sizeof(wchar_t)));
  memcpy(path, dir, a * sizeof(wchar_t));
  path[a] = L'/';
  memcpy(path + a + 1, name, (b + 1) * sizeof(wchar_t));
  return path;
}

qzsdk::importer_interface* create_importer(const plugin_module& plugin, int index, host_world& world) {
  void* out = nullptr;
  plugin.create_interface(importer_iid, index, &out, &world.host);
  check(out != nullptr, "create_interface gives an importer");
  return static_cast<qzsdk::importer_interface*>(out);
}

// Runs the import; false when the host's structured exception handler took an exception, whose code is
// then in code.
bool guarded_import(qzsdk::importer_interface* importer, host_world& world, file_stream& file,
                    std::uint32_t& code) {
  auto body = [&] { importer->do_import(&world.scene, &file, nullptr, nullptr); };
  return call_with_handler(body, &code);
}

// The message lines against the Linux host's, line by line, so that a difference is shown where it starts.
void check_lines(const char* name, const text_buffer& seen, const wchar_t* expected_name) {
  wchar_t* path = example_path(expected_name);
  const bare::file_bytes expected = bare::read_file(path);
  bare::release(path);
  if (!check(expected.data != nullptr, "the Linux host's dump is there")) return;
  const char* s = seen.data();
  const auto* e = reinterpret_cast<const char*>(expected.data);
  size_t i = 0, line = 1, line_start = 0;
  while (i < seen.size() && i < expected.size && s[i] == e[i]) {
    if (s[i] == '\n') ++line, line_start = i + 1;
    ++i;
  }
  if (i == seen.size() && i == expected.size) {
    bare::write(name);
    bare::write(": ");
    bare::write_number(static_cast<std::int64_t>(line - 1));
    bare::write(" message lines equal the Linux host's\n");
    return;
  }
  check(false, name);
  bare::write("  the dump differs from the Linux host's at line ");
  bare::write_number(static_cast<std::int64_t>(line));
  auto show = [line_start](const char* text, size_t size, const char* label) {
    size_t end = line_start;
    while (end < size && text[end] != '\n') ++end;
    bare::write(label);
    bare::write(text + line_start, end - line_start);
    bare::write("\"\n");
  };
  bare::write("\n");
  show(s, seen.size(), "  here:  \"");
  show(e, expected.size, "  Linux: \"");
}

struct example {
  const char* name;
  const wchar_t* file;
  const wchar_t* expected;
  int importer;
};

constexpr example examples[] = {
    {"example.pmx", L"example.pmx", L"example_pmx_dump.txt", 0},
    {"example.pmd", L"example.pmd", L"example_pmd_dump.txt", 0},
    {"example.vmd", L"example.vmd", L"example_vmd_dump.txt", 1},
};

bare::file_bytes example_bytes(const wchar_t* name, char*& utf8_path) {
  wchar_t* path = example_path(name);
  const bare::file_bytes bytes = bare::read_file(path);
  utf8_path = bare::utf8_of(path);
  bare::release(path);
  check(bytes.data != nullptr, "the example file is read");
  return bytes;
}

int run_dumps(const plugin_module& plugin) {
  for (const example& e : examples) {
    host_world world;
    char* path = nullptr;
    const bare::file_bytes bytes = example_bytes(e.file, path);
    file_stream file(bytes, path, world.window, world.application);
    qzsdk::importer_interface* importer = create_importer(plugin, e.importer, world);
    if (!importer) continue;
    void* const table = table_of(importer);
    std::uint32_t code = 0;
    check(guarded_import(importer, world, file, code), "the dump raises no exception");
    check(!file.read_past_end, "the dump reads nothing past the end");
    check_lines(e.name, world.window.lines, e.expected);
    check(world.application.target.dumps <= 1, "the dump target is told at most once");
    check_equal(world.application.target.references, 0, "the dump target is released");
    check(table_of(importer) == table, "the importer's table pointer is unchanged");
    check_equal(importer->Release(), 0, "the host's Release destroys the importer");
    check_equal(world.scene.references, 0, "the scene holds no reference");
    check_equal(file.references, 0, "the file holds no reference");
  }
  return bare::failures();
}

void finding(const char* text) {
  bare::write("finding: ");
  bare::write(text);
  bare::write("\n");
}

int run_exceptions(const plugin_module& plugin) {
  {
    // The host's exception from the marker lookup, while the plug-in holds the scene.
    host_world world;
    world.scene.raise_in_marker_lookup = true;
    void* const untouched = &world;
    void* out = untouched;
    std::uint32_t code = 0;
    auto body = [&] { plugin.create_interface(importer_iid, 1, &out, &world.host); };
    check(!call_with_handler(body, &code),
          "the host's exception from get_attribute_stream comes back to the host");
    check_equal(code, host_exception_code, "with the host's own code");
    check(out == untouched, "create_interface leaves the slot");
    // The DLL's clean-ups run only for exceptions of its own runtime.
    if (world.scene.references == 0) {
      finding(
          "a host exception raised during create_interface comes back to the host; the DLL's frames "
          "release what they hold as it passes");
    } else {
      finding(
          "a host exception raised during create_interface comes back to the host, but the DLL's frames "
          "are left without their clean-ups: the scene reference the plug-in held is not released");
    }
  }
  char* path = nullptr;
  {
    // The host's exception from its message window, in the middle of a dump.
    host_world world;
    world.window.raise_at = 5;
    const bare::file_bytes bytes = example_bytes(L"example.pmx", path);
    file_stream file(bytes, path, world.window, world.application);
    qzsdk::importer_interface* importer = create_importer(plugin, 0, world);
    if (!importer) return bare::failures();
    void* const table = table_of(importer);
    std::uint32_t code = 0;
    check(!guarded_import(importer, world, file, code),
          "the host's exception from message comes back to the host");
    check_equal(code, host_exception_code, "with the host's own code");
    check_equal(world.window.count, 5, "the dump ends at the line that raised");
    check(table_of(importer) == table, "the importer's table pointer is unchanged");
    check_equal(importer->get_kavri_version(), 463042, "the importer still answers");
    check_equal(importer->Release(), 0, "and is destroyed by the host's Release");
    finding("a host exception raised by the message window during a dump comes back to the host");
  }
  {
    // The host's exception from a stream read inside the PMD reader's list, whose catch (...) would trim it.
    host_world world;
    const bare::file_bytes bytes = example_bytes(L"example.pmd", path);
    file_stream file(bytes, path, world.window, world.application);
    file.raise_at_vec3_read = 10;
    qzsdk::importer_interface* importer = create_importer(plugin, 0, world);
    if (!importer) return bare::failures();
    std::uint32_t code = 0;
    check(!guarded_import(importer, world, file, code), "the host's exception from a PMD vertex read comes back");
    check_equal(code, host_exception_code, "with the host's own code");
    check_equal(world.window.count, 0, "the dump never starts");
    check_equal(importer->Release(), 0, "the importer is destroyed by the host's Release");
    finding(
        "a host exception raised by a stream read inside the PMD reader's lists comes back to the host "
        "with its own code");
  }
  {
    // A read past the end, raised as the host's exception, inside the reader's end probe that takes any
    // failure of its probe read as the end of the data.
    host_world world;
    const bare::file_bytes bytes = example_bytes(L"example.pmd", path);
    file_stream file(bytes, path, world.window, world.application);
    file.claims_more = true;
    qzsdk::importer_interface* importer = create_importer(plugin, 0, world);
    if (!importer) return bare::failures();
    std::uint32_t code = 0;
    const bool returned = guarded_import(importer, world, file, code);
    check(file.read_past_end, "the probe read past the end");
    if (returned) {
      finding("a host exception raised inside a catch (...) of the plug-in (the end probe) is caught there");
    } else {
      check_equal(code, host_exception_code, "a host exception that passes keeps its own code");
      finding(
          "a host exception raised inside a catch (...) of the plug-in (the end probe) is not caught "
          "there: it passes to the host");
    }
    check_equal(importer->Release(), 0, "the importer is destroyed by the host's Release");
  }
  {
    // The plug-in's own exception: a localised text that is no format for the texts it is given.
    host_world world;
    world.application.dump = false;
    world.application.replaced_key = "Diffrent motion name:%s and model name:%s";
    world.application.replacement = "%s%s%s";
    world.scene.rename_model("another model");
    const bare::file_bytes bytes = example_bytes(L"example.vmd", path);
    file_stream file(bytes, path, world.window, world.application);
    qzsdk::importer_interface* importer = create_importer(plugin, 1, world);
    if (!importer) return bare::failures();
    std::uint32_t code = 0;
    const bool returned = guarded_import(importer, world, file, code);
    if (!returned) {
      bare::write("  the host caught the code ");
      bare::write_hex(code);
      bare::write(code == gnu_cpp_exception_code ? " (the GNU runtime's C++ exception)\n" : "\n");
    }
    check(returned, "none of the plug-in's own exceptions reaches the host");
    check(code != microsoft_cpp_exception_code, "nothing the host's runtime would take for its own C++ exception");
    check(world.window.count == 1, "the import ends with one message line");
    check_equal(world.scene.dialog.references, 0, "the dialog is released");
    check_equal(world.scene.settings.references, 0, "the animation settings are released");
    check_equal(importer->Release(), 0, "the importer is destroyed by the host's Release");
    finding("the plug-in's own exception ends its import call with a message line and does not reach the host");
  }
  return bare::failures();
}

}  // namespace

int run_program() {
  plugin_module plugin;
  if (!load_plugin(bare::argument(1), plugin)) return bare::failures();
  const wchar_t* mode = bare::argument(0);
  if (mode[0] == L'd') return run_dumps(plugin);
  if (mode[0] == L'e') return run_exceptions(plugin);
  check(false, "the mode is dump or exceptions");
  return bare::failures();
}
