/*
 * Builds the host's object graph and carries out the operations that its objects forward to it.
 * The constructor fills an arena with the long-lived objects, while dialogs, progress objects and
 * streams are added to it on demand. A request is usually recorded first, then answered from the
 * options, the language table, a callback or a scripted queue, so the record survives even when
 * the answer is an exception. References are counted either in the ledger here or through the new
 * object's own hand_out.
 */
#include "host/host.h"

#include "host/host_objects.h"
#include "host/kavri_object.h"
#include "host/memory_stream.h"
#include "host/peers.h"
#include "host/scene.h"
#include "host/string_table.h"
#include "host/text_conversion.h"
#include "host/text_stream.h"

namespace kavri {

// The switch has no default, so a compiler that checks enum switches can point out a channel added
// without a name.
const char* channel_name(channel via) {
  switch (via) {
    case channel::host_pointer:
      return "host";
    case channel::scene:
      return "scene";
    case channel::file_stream:
      return "file stream";
    case channel::text_stream:
      return "text stream";
    case channel::record_stream:
      return "record stream";
    case channel::preference_stream:
      return "preference stream";
    case channel::shape:
      return "shape";
    case channel::other:
      break;
  }
  return "other";
}

// The gate's capacity is read from the member options_, not from the moved-from parameter. This
// relies on options_ being declared before gate_ in the class, since members are initialised in
// declaration order.
host::host(host_options options) : options_(std::move(options)), gate_(options_.journal_capacity) {
  load_table();
  application_ = make<kavri::application>(*this);
  dump_target_ = make<dump_target>(*this);
  preferences_ = make<preference_store>(*this);
  scene_ = make<kavri::scene>(*this);
  // The scene pointer is passed by value, so scene_ must be made before this line. With open_scene
  // false the scene still exists and scene() returns it; only the host pointer is given null.
  host_pointer_ = make<kavri_object<qzsdk::kavri_interface>>(*this, channel::host_pointer, "host interface",
                                                             options_.open_scene ? scene_ : nullptr);
  // An identifier listed twice makes two peers: the map keeps the later one, and the earlier stays
  // in the arena until the host goes.
  for (const qz::uuid_class& id : options_.installed_plugins) peers_[id] = make<peer_plugin>(*this, id);
  if (options_.conversion == text_conversion::cp932) converter_ = std::make_unique<cp932_converter>();
}

// Objects go in the reverse order of their making, the scene's parts before the scene.
host::~host() {
  while (!arena_.empty()) arena_.pop_back();
}

// Without a folder table_ stays empty, and every lookup takes the missing-key path.
void host::load_table() {
  if (options_.resources_dir.empty()) return;
  table_ = read_string_table(options_.resources_dir, options_.language);
}

qzsdk::stream_interface* host::open_file(std::vector<std::uint8_t> bytes, std::string path) {
  return make<memory_stream>(*this, channel::file_stream, "file stream", byte_buffer(std::move(bytes)),
                             std::move(path), scene_);
}

qzsdk::stream_interface* host::open_file(std::string_view bytes, std::string path) {
  return open_file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::move(path));
}

// The view and the keeper refer to the same shared string, so the bytes stay put for as long as
// the stream holds the keeper.
qzsdk::text_stream_interface* host::open_text(std::string_view bytes) {
  auto copy = std::make_shared<const std::string>(bytes);
  return make<text_stream>(*this, *copy, copy, scene_);
}

void host::run_import(qzsdk::importer_interface& importer, std::span<const std::uint8_t> bytes,
                      std::shared_ptr<const void> keeper, std::string path) {
  text_stream* text = nullptr;
  if (importer.accepts_text_stream())
    text = make<text_stream>(*this, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             keeper, scene_);
  // The file stream comes second because it moves `keeper` away; the text stream above needs its
  // own copy first.
  auto* file = make<memory_stream>(*this, channel::file_stream, "file stream", byte_buffer(bytes, std::move(keeper)),
                                   std::move(path), scene_);
  // Stored before the import starts, so both streams can still be inspected after do_import
  // throws.
  last_import_ = {file, text};
  importer.do_import(scene_, file, text, nullptr);
}

// The span points into the vector that `kept` owns, and the same pointer goes along as the keeper,
// so the streams can outlive this call.
void host::run_import(qzsdk::importer_interface& importer, std::vector<std::uint8_t> bytes, std::string path) {
  auto kept = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  run_import(importer, *kept, kept, std::move(path));
}

// With step 3, two step calls pass and the third throws; `times` stays 1, so a fourth would pass
// again. The cancel is an ordinary gate fault, so clear_faults() removes it too.
void host::cancel_progress_at(int step) {
  fault f;
  f.operation = "progress_interface::step";
  f.nth = step;
  f.action = fault_action::throw_user_cancel;
  f.text = "cancelled by the user at step " + std::to_string(step);
  gate_.add_fault(std::move(f));
}

// Replaces what was stored for the plug-in. An empty vector still counts as stored:
// preference_stream then gives an empty stream, not null.
void host::set_preferences(const qz::uuid_class& plugin, std::vector<std::uint8_t> bytes) {
  options_.preferences[plugin] = std::move(bytes);
}

std::vector<std::string> host::message_texts() const {
  std::vector<std::string> out;
  out.reserve(messages_.size());
  for (const message_line& m : messages_) out.push_back(m.text);
  return out;
}

peer_plugin* host::peer(const qz::uuid_class& plugin) const {
  auto it = peers_.find(plugin);
  return it == peers_.end() ? nullptr : it->second;
}

std::string host::localise(std::string_view key) const {
  auto it = table_.find(std::string(key));
  if (it != table_.end()) return it->second;
  return options_.missing_key_gives_empty ? std::string() : std::string(key);
}

// Several keys may share one text, so all matches are returned, in the unspecified order of the
// hash map.
std::vector<std::string> host::keys_of(std::string_view text) const {
  std::vector<std::string> out;
  for (const auto& [key, value] : table_)
    if (value == text) out.push_back(key);
  return out;
}

// Recorded before the throw, so the fault stays visible in protocol_errors() even if the plug-in
// swallows the exception.
void host::protocol_fault(std::string what) {
  protocol_errors_.push_back(what);
  throw protocol_error(what);
}

// kavri_interface operations.

void host::post_message(const char* text, channel via, const void* object) {
  // Null text is recorded as an empty line rather than dropped.
  messages_.push_back({text ? std::string(text) : std::string(), via, object});
  if (message_observer_) message_observer_(messages_.back());
}

bool host::show_box(const char* text, bool question, channel via) {
  message_box box{text ? text : "", question, false, via};
  if (question) {
    // A set answerer takes precedence and leaves the scripted queue untouched.
    if (yes_no_answerer_) {
      box.answer = yes_no_answerer_(box.text);
    } else {
      // Thrown before the box is stored, so a question without an answer doesn't appear in
      // boxes().
      if (yes_no_script_.empty())
        throw script_error("a yes/no box was asked with no scripted answer: " + box.text);
      box.answer = yes_no_script_.front();
      yes_no_script_.pop_front();
    }
  }
  boxes_.push_back(box);
  if (box_observer_) box_observer_(boxes_.back());
  return box.answer;
}

// Each non-null call counts one more reference on the same scene; null adds nothing to the ledger.
qzsdk::scene_interface* host::give_scene(qzsdk::scene_interface* scene) {
  if (!scene) return nullptr;
  ledger_.hand_out(scene, "scene");
  return scene;
}

qzsdk::dialog_interface* host::create_dialog(const qz::uuid_class& plugin, channel via) {
  return make<dialog>(*this, plugin, via)->hand_out();
}

qzsdk::progress_interface* host::create_progress(const char* title, channel via) {
  return make<progress>(*this, title, via)->hand_out();
}

qzsdk::preference_interface* host::give_preferences() {
  ledger_.hand_out(preferences_, "preferences");
  return preferences_;
}

// Identifiers that aren't installed are recorded too. No reference is counted here for the peer
// returned.
qzsdk::plugin_peer_interface* host::find_plugin(const qz::uuid_class& plugin) {
  plugins_asked_.push_back(plugin);
  return peer(plugin);
}

// The code is noted before it is checked, so unsupported codes show up in conversion_codes(). Null
// text is treated as empty: identity mode answers "" for it, while mode none answers null whatever
// the text.
const char* host::convert_text(const char* text, int code) {
  conversion_codes_.push_back(code);
  if (code != 3) throw not_in_stand_in("kavri_interface::convert_text with code " + std::to_string(code));
  const std::string_view in = text ? std::string_view(text) : std::string_view();
  switch (options_.conversion) {
    case text_conversion::none:
      return nullptr;
    case text_conversion::identity:
      converted_.assign(in);
      break;
    case text_conversion::cp932:
      // converter_ exists only if the constructor saw cp932 mode, so the mode must not change
      // afterwards.
      converter_->convert(in, converted_);
      break;
  }
  return converted_.c_str();
}

// application_interface operations.

const char* host::get_text(const char* key) {
  std::string k = key ? key : "";
  texts_asked_.push_back(k);
  if (auto it = table_.find(k); it != table_.end()) return it->second.c_str();
  // A missing key needs storage that outlives the call. Elements of an unordered_map don't move on
  // rehash, and try_emplace keeps an existing entry, so asking twice for a missing key gives the
  // same pointer and earlier pointers stay valid.
  auto [it, inserted] = fallbacks_.try_emplace(k, options_.missing_key_gives_empty ? std::string() : k);
  return it->second.c_str();
}

bool host::get_key_state(int code) {
  keys_asked_.push_back(code);
  // Uses find rather than operator[], so asking about an unset key doesn't add it to the options.
  auto it = options_.key_states.find(code);
  return it != options_.key_states.end() && it->second;
}

// A null path is recorded as "", but the loader receives the original null.
qzsdk::image_interface* host::load_image(const char* path) {
  image_paths_asked_.emplace_back(path ? path : "");
  if (!image_loader_) throw not_in_stand_in("application_interface::load_image");
  return image_loader_(path);
}

qzsdk::dump_target_interface* host::give_dump_target() {
  ledger_.hand_out(dump_target_, "dump target");
  return dump_target_;
}

// Each scripted answer serves one ask: with two queued, the third ask throws. The answerer, when
// set, is used instead and consumes nothing from the queue.
dialog_answer host::answer_dialog(const dialog_record& shown) {
  if (dialog_answerer_) return dialog_answerer_(shown);
  if (dialog_script_.empty()) throw script_error("a dialog was asked with no scripted answer: " + shown.title);
  dialog_answer a = std::move(dialog_script_.front());
  dialog_script_.pop_front();
  return a;
}

qzsdk::stream_interface* host::preference_stream(const qz::uuid_class& plugin) {
  preferences_asked_.push_back(plugin);
  auto it = options_.preferences.find(plugin);
  if (it == options_.preferences.end()) return nullptr;
  // Made anew per call, so each caller has its own read position. It gets an empty path and no
  // scene.
  auto* s = make<memory_stream>(*this, channel::preference_stream, "preference stream", byte_buffer(it->second),
                                std::string(), nullptr);
  return s->hand_out();
}

}  // namespace kavri
