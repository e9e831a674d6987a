#pragma once
// kavri::host: the in-memory stand-in for the Kavri host. It owns all host state, hands out the objects the
// plug-in talks to, and records every effect so that tests (and the command-line host) can inspect it.
//
//   kavri::host h(test_options());                       // tests/support/host_fixture.h
//   auto* s = h.open_file(bytes, "/m/model.pmd");        // a borrowed file stream over the bytes
//   ... reader(s) ...
//   EXPECT_EQ(h.message_texts(), ...);
//   EXPECT_TRUE(h.references().balanced()) << h.references().report();
//
// The host's rules, where the real host's behaviour is not known (stand-in choices):
// - Every object that derives from kavri_interface (the host pointer, the scene, file, record and text
//   streams) routes message, boxes, dialogs, progress, preferences, plug-in lookup and text conversion to
//   this one host (kavri_object.h); each recorded line and box keeps the channel it came through.
// - Every operation passes the call gate (gate.h): non-null aux arguments are counted, calls are journalled,
//   scripted faults throw or give null. Operations the stand-in does not build throw kavri::not_in_stand_in.
// - References: every object handed out with a reference is counted in the ledger (ledger.h). The host owns
//   all its objects until it goes away.
// - Message window: one line per message call, the text up to its first zero byte.
// - Message boxes: a box without a question answers false and asks nobody; a question takes its answer from
//   the yes/no answerer (default: the scripted queue; an empty queue throws kavri::script_error).
// - Dialogs: item ids are 1000 + the append position. Before ask an item shows its value if one was set,
//   else its default, else false/0. ask() snapshots the dialog as shown into dialogs(), then asks the dialog
//   answerer (default: the scripted queue, empty -> kavri::script_error). Cancel leaves the values as shown;
//   OK applies the overrides (by append position, or by name: the whole label, a key of the language table
//   whose text the label is, or the part of either before the first "/"). A selection override may name a
//   choice by its text or its key's text, or give any index, in range or not (answer_rules). A getter of the
//   wrong kind or an unknown id throws kavri::protocol_error.
// - Localised text: the host's language table (string_table.h: strings_<language>.xml in resources_dir, or
//   on Windows the QZUL/TEXT resource of the language when resources_dir is the plug-in DLL). A key the
//   table lacks gives the key itself (or the empty text when missing_key_gives_empty); every text handed out
//   lives as long as the host. Without a resources folder every key comes back as itself.
// - Text conversion (code 3): CP932 to UTF-8 (text_conversion.h); a byte sequence that is invalid or cut at
//   the end becomes U+FFFD and conversion goes on after its first byte; never fails. Modes: cp932, identity
//   (bytes as given), none (gives null). The result is valid until the next conversion. Other codes are not built.
// - Key states: answered from key_states (default false); every code asked is recorded.
// - Progress: a scripted cancel is a gate fault on "progress_interface::step" that throws kavri::user_cancel;
//   the record is marked cancelled.
// - Preferences: raw bytes per plug-in identifier; get_plugin_preferences gives a fresh read stream at 0
//   (with a reference) or null when none are stored.
// - get_scene on the host pointer gives the open scene with a reference, or null when open_scene is false;
//   on a stream it gives the scene the stream belongs to (null when it belongs to none).
// - find_plugin answers from installed_plugins with a stand-in per peer (peers.h) that records what it is
//   handed and answers only its own operation.
// - text_stream read_line: null past the last line; 1000 calls after that it throws kavri::protocol_error so
//   that a plug-in waiting for lines fails instead of hanging.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "host/counted.h"
#include "host/errors.h"
#include "host/gate.h"
#include "host/ledger.h"
#include "qz/uuid.h"
#include "qzsdk/importer_interface.h"
#include "qzsdk/kavri_interface.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/stream_interface.h"

namespace kavri {

class host;
class peer_plugin;
class cp932_converter;
class memory_stream;
class text_stream;

// Which kind of object a call came through.
enum class channel {
  host_pointer,
  scene,
  file_stream,
  text_stream,
  record_stream,
  preference_stream,
  shape,
  other
};
const char* channel_name(channel via);

enum class text_conversion { cp932, identity, none };

struct host_options {
  int language = 1041;                  // 1041 Japanese, 1033 English
  // A folder with strings_1033.xml and strings_1041.xml, or (Windows) the plug-in DLL; empty: no tables.
  std::filesystem::path resources_dir;
  text_conversion conversion = text_conversion::cp932;
  bool missing_key_gives_empty = false;           // a key the table lacks gives "" instead of the key
  std::vector<qz::uuid_class> installed_plugins;  // peers that find_plugin finds (peers.h)
  int host_version = 463085;
  std::map<int, bool> key_states;  // application_interface::get_key_state
  bool open_scene = true;          // get_scene on the host pointer gives the scene
  std::map<qz::uuid_class, std::vector<std::uint8_t>> preferences;  // raw bytes per plug-in identifier
  std::size_t journal_capacity = 256;
};

struct message_line {
  std::string text;
  channel via = channel::other;
  const void* object = nullptr;  // the kavri_interface it came through
};

struct message_box {
  std::string text;
  bool question = false;
  bool answer = false;
  channel via = channel::other;
};

// Dialogs.
enum class dialog_item_kind { boolean, selection, integer, real };
using dialog_value = std::variant<bool, int, float>;

struct dialog_item {
  dialog_item_kind kind = dialog_item_kind::boolean;
  std::string label;
  int id = 0;
  int position = 0;
  int zeros[4] = {0, 0, 0, 0};  // the four values given with the append
  std::optional<dialog_value> default_value;
  std::optional<dialog_value> value;  // the value set, or after ask the answer
  // The value shown: value, else default, else false/0.
  dialog_value shown() const;
  // The label's part before the first "/" and the choices after it (selection items).
  std::string caption() const;
  std::vector<std::string> choices() const;
};

struct dialog_record {
  qz::uuid_class plugin;
  std::string title;
  channel via = channel::other;
  std::vector<dialog_item> items;
  std::optional<int> default_button;
  std::optional<int> reset_button;
  std::vector<std::string> calls;     // "append_bool_item", "set_default_bool", ... in order
  bool ok = false;                    // the answer (snapshots in host::dialogs())
  std::vector<dialog_value> answers;  // snapshots: each item's value after the answer, in append order
};

struct dialog_override {
  std::variant<int, std::string> item;                // append position, or label
  std::variant<bool, int, float, std::string> value;  // a string is parsed by the item's kind
};

struct dialog_answer {
  bool ok = true;
  std::vector<dialog_override> overrides;
  static dialog_answer cancel() { return {false, {}}; }
  static dialog_answer accept(std::vector<dialog_override> overrides = {}) { return {true, std::move(overrides)}; }
};

using dialog_answerer = std::function<dialog_answer(const dialog_record& shown)>;
using yes_no_answerer = std::function<bool(const std::string& question)>;

struct progress_record {
  std::string title;
  channel via = channel::other;
  std::optional<std::pair<int, int>> range;
  int steps = 0;             // step calls that returned
  std::int64_t stepped = 0;  // sum of their counts
  bool cancelled = false;
};

struct text_lookup {
  std::string key;
  const char* answer = nullptr;
};

// How an answer is held to the dialog it answers.
struct answer_rules {
  // An override that names no item throws kavri::script_error; otherwise it is passed over (the command-line
  // host answers several dialogs from one set of flags).
  bool named_items_only = true;
  // A selection item takes only the index of one of its choices (a user's answer); otherwise any index.
  bool choices_only = false;
};
// Applies a dialog answer to the dialog as shown; a value its item cannot take throws kavri::script_error,
// which names the item and what it takes.
void apply_dialog_answer(const host& h, dialog_record& dialog, const dialog_answer& answer,
                         const answer_rules& rules);
// The item of the dialog that an override names (by position; by its label, a key the label was looked up
// by, or the part of either before the first "/"), or null.
dialog_item* find_answer_target(const host& h, dialog_record& dialog, const dialog_override& o);

class host {
 public:
  explicit host(host_options options = {});
  ~host();
  host(const host&) = delete;
  host& operator=(const host&) = delete;

  const host_options& options() const { return options_; }

  // The objects the plug-in sees.
  qzsdk::kavri_interface* host_interface() { return host_pointer_; }
  // The open scene (whether or not get_scene on the host pointer hands it out).
  qzsdk::scene_interface* scene() { return scene_; }
  qzsdk::application_interface* application() { return application_; }
  // A borrowed file stream over the bytes, belonging to the open scene.
  qzsdk::stream_interface* open_file(std::vector<std::uint8_t> bytes, std::string path);
  qzsdk::stream_interface* open_file(std::string_view bytes, std::string path);
  // A borrowed text stream over a copy of the bytes (split into lines at "\n", a "\r" before it dropped).
  qzsdk::text_stream_interface* open_text(std::string_view bytes);
  // The import call as the host makes it: a file stream over the bytes with the path and the scene, and a
  // text stream over the same bytes when the importer accepts one. Both read the bytes where they lie, and
  // hold `keeper`, which keeps them alive. Exceptions pass to the caller.
  void run_import(qzsdk::importer_interface& importer, std::span<const std::uint8_t> bytes,
                  std::shared_ptr<const void> keeper, std::string path);
  void run_import(qzsdk::importer_interface& importer, std::vector<std::uint8_t> bytes, std::string path);
  // The streams of the last import call (null before the first; the text stream null when none was given).
  struct import_streams {
    const memory_stream* file = nullptr;
    const text_stream* text = nullptr;
  };
  const import_streams& last_import() const { return last_import_; }

  // The arena: every host object is made here and freed with the host.
  template <class T, class... Args>
  T* make(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = object.get();
    arena_.push_back(std::move(object));
    return raw;
  }

  kavri::gate& gate() { return gate_; }
  kavri::ledger& references() { return ledger_; }
  const kavri::ledger& references() const { return ledger_; }

  // Scripts.
  void script_dialog(dialog_answer answer) { dialog_script_.push_back(std::move(answer)); }
  void set_dialog_answerer(dialog_answerer answerer) { dialog_answerer_ = std::move(answerer); }
  void script_yes_no(bool yes) { yes_no_script_.push_back(yes); }
  void set_yes_no_answerer(yes_no_answerer answerer) { yes_no_answerer_ = std::move(answerer); }
  void set_key_state(int code, bool down) { options_.key_states[code] = down; }
  // The n-th step call (1 = the first) of any progress object throws kavri::user_cancel.
  void cancel_progress_at(int step);
  void set_preferences(const qz::uuid_class& plugin, std::vector<std::uint8_t> bytes);
  // application_interface::load_image goes to this hook (the scene's image loader); without one it throws
  // kavri::not_in_stand_in. The hook hands its image out with a reference itself.
  using image_loader = std::function<qzsdk::image_interface*(const char* path)>;
  void set_image_loader(image_loader loader) { image_loader_ = std::move(loader); }
  // Observers for the command-line host, called as things happen.
  void on_message(std::function<void(const message_line&)> f) { message_observer_ = std::move(f); }
  void on_box(std::function<void(const message_box&)> f) { box_observer_ = std::move(f); }
  void on_progress(std::function<void(const progress_record&)> f) { progress_observer_ = std::move(f); }

  // Records.
  const std::vector<message_line>& messages() const { return messages_; }
  std::vector<std::string> message_texts() const;
  const std::vector<message_box>& boxes() const { return boxes_; }
  // Every dialog as shown at each ask, with its answer.
  const std::vector<dialog_record>& dialogs() const { return dialogs_shown_; }
  const std::deque<progress_record>& progresses() const { return progresses_; }
  const std::vector<int>& begin_dump_calls() const { return begin_dump_calls_; }
  const std::vector<int>& conversion_codes() const { return conversion_codes_; }
  const std::vector<int>& keys_asked() const { return keys_asked_; }
  const std::vector<std::string>& texts_asked() const { return texts_asked_; }
  const std::vector<qz::uuid_class>& plugins_asked() const { return plugins_asked_; }
  const std::vector<qz::uuid_class>& preferences_asked() const { return preferences_asked_; }
  const std::vector<std::string>& image_paths_asked() const { return image_paths_asked_; }
  const std::vector<std::string>& protocol_errors() const { return protocol_errors_; }
  // The installed peer stand-in with this identifier, or null.
  peer_plugin* peer(const qz::uuid_class& plugin) const;

  // The localised text of a key as get_text answers it, without recording the lookup.
  std::string localise(std::string_view key) const;
  // The keys of the language table whose text is this one.
  std::vector<std::string> keys_of(std::string_view text) const;

  // The kavri_interface operations, as kavri_object forwards them (the gate is already passed).
  void post_message(const char* text, channel via, const void* object);
  bool show_box(const char* text, bool question, channel via);
  qzsdk::scene_interface* give_scene(qzsdk::scene_interface* scene);  // with a reference, or null
  qzsdk::dialog_interface* create_dialog(const qz::uuid_class& plugin, channel via);
  qzsdk::progress_interface* create_progress(const char* title, channel via);
  qzsdk::preference_interface* give_preferences();
  qzsdk::plugin_peer_interface* find_plugin(const qz::uuid_class& plugin);
  const char* convert_text(const char* text, int code);
  int host_version() const { return options_.host_version; }

  // The application_interface operations.
  const char* get_text(const char* key);
  bool get_key_state(int code);
  qzsdk::image_interface* load_image(const char* path);
  qzsdk::dump_target_interface* give_dump_target();
  void record_begin_dump(int value) { begin_dump_calls_.push_back(value); }

  // For the host's objects: the dialog answer, the progress records, the preference streams.
  dialog_answer answer_dialog(const dialog_record& shown);
  void record_dialog(const dialog_record& shown) { dialogs_shown_.push_back(shown); }
  progress_record& new_progress_record() { return progresses_.emplace_back(); }
  void progressed(const progress_record& record) {
    if (progress_observer_) progress_observer_(record);
  }
  qzsdk::stream_interface* preference_stream(const qz::uuid_class& plugin);
  // Records a protocol fault and throws kavri::protocol_error.
  [[noreturn]] void protocol_fault(std::string what);

 private:
  void load_table();

  host_options options_;
  std::vector<std::unique_ptr<arena_object>> arena_;
  kavri::gate gate_;
  kavri::ledger ledger_;
  qzsdk::kavri_interface* host_pointer_ = nullptr;
  qzsdk::scene_interface* scene_ = nullptr;
  qzsdk::application_interface* application_ = nullptr;
  qzsdk::dump_target_interface* dump_target_ = nullptr;
  qzsdk::preference_interface* preferences_ = nullptr;
  std::map<qz::uuid_class, peer_plugin*> peers_;
  std::unique_ptr<cp932_converter> converter_;
  std::string converted_;
  import_streams last_import_;

  std::unordered_map<std::string, std::string> table_;
  mutable std::unordered_map<std::string, std::string> fallbacks_;

  std::deque<dialog_answer> dialog_script_;
  dialog_answerer dialog_answerer_;
  std::deque<bool> yes_no_script_;
  yes_no_answerer yes_no_answerer_;
  image_loader image_loader_;
  std::function<void(const message_line&)> message_observer_;
  std::function<void(const message_box&)> box_observer_;
  std::function<void(const progress_record&)> progress_observer_;

  std::vector<message_line> messages_;
  std::vector<message_box> boxes_;
  std::vector<dialog_record> dialogs_shown_;
  std::deque<progress_record> progresses_;
  std::vector<int> begin_dump_calls_;
  std::vector<int> conversion_codes_;
  std::vector<int> keys_asked_;
  std::vector<std::string> texts_asked_;
  std::vector<qz::uuid_class> plugins_asked_;
  std::vector<qz::uuid_class> preferences_asked_;
  std::vector<std::string> image_paths_asked_;
  std::vector<std::string> protocol_errors_;
};

}  // namespace kavri
