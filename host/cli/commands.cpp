#include "host/cli/commands.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/host.h"
#include "host/import_errors.h"
#include "host/loader.h"
#include "host/mapped_file.h"
#include "host/memory_stream.h"
#include "host/peers.h"
#include "host/scene.h"
#include "host/scene_json.h"
#include "host/scene_printer.h"
#include "host/text_stream.h"
#include "host/utf8_path.h"

namespace kavri::cli {

namespace {

// The key-state codes of the dump-mode query on the host's platforms; --dump holds both down.
constexpr int dump_key_codes[] = {0x802, 0x804};

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A run that failed apart from its imports (the JSON could not be written).
struct run_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};


// What differs between the platforms: where the default plug-in is, and whether the progress can be drawn.
#ifdef _WIN32

std::filesystem::path plugin_path(const std::string& given) {
  if (!given.empty()) return utf8_path(given);
  std::wstring self(MAX_PATH, L'\0');
  DWORD n = 0;
  while ((n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) == self.size())
    self.resize(self.size() * 2);
  self.resize(n);
  return std::filesystem::path(self).parent_path() / ORMO_DEFAULT_PLUGIN_NAME;
}

bool stderr_is_terminal() {
  return _isatty(_fileno(stderr)) != 0;
}

#else

std::filesystem::path plugin_path(const std::string& given) {
#ifdef ORMO_DEFAULT_PLUGIN
  return given.empty() ? std::filesystem::path(ORMO_DEFAULT_PLUGIN) : utf8_path(given);
#else
  if (given.empty()) throw usage_error("no plug-in given");
  return given;
#endif
}

bool stderr_is_terminal() {
  return isatty(STDERR_FILENO) != 0;
}

#endif

int language_of(const std::string& lang) {
  if (lang == "ja") return 1041;
  if (lang == "en") return 1033;
  throw usage_error("--lang takes ja or en, not " + lang);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  const mapped_file file(utf8_path(path));
  return {file.bytes().begin(), file.bytes().end()};
}

qz::uuid_class peer_or_uuid(const std::string& name) {
  if (const known_peer* p = find_known_peer(name)) return parse_uuid(p->identifier);
  try {
    return parse_uuid(name);
  } catch (const std::invalid_argument&) {
    throw usage_error("no peer plug-in or identifier: " + name);
  }
}

std::vector<qz::uuid_class> peers_of(const std::string& with) {
  std::vector<qz::uuid_class> out;
  std::stringstream list(with);
  std::string name;
  while (std::getline(list, name, ',')) {
    if (name.empty()) continue;
    if (name == "all") {
      for (const known_peer& p : known_peers()) out.push_back(parse_uuid(p.identifier));
      continue;
    }
    const known_peer* p = find_known_peer(name);
    if (!p) throw usage_error("no peer plug-in named " + name);
    out.push_back(parse_uuid(p->identifier));
  }
  return out;
}

std::pair<std::string, std::string> split_pair(const std::string& text, const char* flag) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) throw usage_error(std::string(flag) + " takes NAME=VALUE, not " + text);
  return {text.substr(0, eq), text.substr(eq + 1)};
}

std::string value_text(const dialog_value& v) {
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "yes" : "no";
  if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
  std::ostringstream s;
  s << std::get<float>(v);
  return s.str();
}

nlohmann::json value_json(const dialog_value& v) {
  return std::visit([](auto x) { return nlohmann::json(x); }, v);
}

// The progress bar on stderr, redrawn in place; a newline when the range is done or cancelled.
void draw_progress(const progress_record& p) {
  const int low = p.range ? p.range->first : 0;
  const int high = p.range ? p.range->second : 0;
  const std::int64_t span = std::max<std::int64_t>(1, high - low);
  const std::int64_t done = std::clamp<std::int64_t>(p.stepped, 0, span);
  constexpr int width = 30;
  const int filled = static_cast<int>(done * width / span);
  std::fprintf(stderr, "\r%s [%s%s] %lld/%lld%s", p.title.c_str(),
               std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(width - filled), '.').c_str(), static_cast<long long>(done),
               static_cast<long long>(span), p.cancelled ? " cancelled" : "");
  if (p.cancelled || done >= span) std::fputc('\n', stderr);
  std::fflush(stderr);
}

void print_listing(const plugin_listing& l) {
  std::cout << "plug-in: " << utf8_text(l.path) << "\n";
  std::cout << "has_interface: " << l.has_importer_interface << " (importer), " << l.has_zero_interface
            << " (zero identifier)\n";
  std::cout << "get_info: " << l.info.fields[0] << " " << l.info.fields[1] << " " << l.info.fields[2] << " "
            << l.info.fields[3] << "\n";
  std::cout << "get_group_name: " << (l.has_group_name ? "a name" : "none")
            << ", is_resident: " << (l.is_resident ? "true" : "false") << "\n";
  for (const importer_listing& i : l.importers) {
    std::cout << "importer " << i.index << ": " << (i.has_name ? i.name : "(no name)") << "\n";
    std::cout << "  identifier: " << format_uuid(i.uuid) << "\n";
    if (!i.created) {
      std::cout << "  create_interface gave no object\n";
      continue;
    }
    if (i.object_uuid != i.uuid) std::cout << "  object identifier: " << format_uuid(i.object_uuid) << "\n";
    std::cout << "  SDK version: " << i.kavri_version << "\n";
    std::cout << "  file extensions:";
    for (std::size_t e = 0; e < i.extensions.size(); ++e) std::cout << (e ? ", " : " ") << i.extensions[e];
    std::cout << "\n";
    for (std::size_t e = 0; e < i.extensions.size(); ++e)
      std::cout << "    " << i.extensions[e] << ": " << i.descriptions[e] << "\n";
    std::cout << "  accepts text stream: " << (i.accepts_text_stream ? "yes" : "no") << "\n";
  }
}

// The importer whose extensions hold the file's extension.
int importer_for(const plugin_listing& listing, const std::filesystem::path& file) {
  std::string ext = lower(utf8_text(file.extension()));
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (const importer_listing& i : listing.importers)
    for (const std::string& e : i.extensions)
      if (!e.empty() && lower(e) == ext) return i.index;
  throw usage_error("no importer of the plug-in takes ." + ext + " files (" + utf8_text(file) + ")");
}

nlohmann::json dialog_json(const dialog_record& d) {
  nlohmann::json items = nlohmann::json::array();
  for (std::size_t i = 0; i < d.items.size(); ++i) {
    const dialog_item& it = d.items[i];
    nlohmann::json j{{"label", it.label}, {"shown", value_json(it.shown())}};
    if (it.default_value) j["default"] = value_json(*it.default_value);
    if (i < d.answers.size()) j["answer"] = value_json(d.answers[i]);
    items.push_back(std::move(j));
  }
  return {{"plugin", format_uuid(d.plugin)}, {"title", d.title}, {"ok", d.ok}, {"items", std::move(items)}};
}

// The system's reason of the last failed call on a file, with the file's path.
std::string failed_file_text(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + last_system_error();
}

// The JSON output, opened before any import so that a path that cannot be written is a usage error that
// costs no import.
std::ofstream open_json(const std::string& path) {
  errno = 0;
  std::ofstream file(utf8_path(path), std::ios::binary);
  if (!file) throw usage_error(failed_file_text("cannot write", path));
  return file;
}

// The host calls given a non-null aux argument: each operation with its count, in the order first seen.
std::vector<std::pair<std::string, std::size_t>> aux_counts(const gate& g) {
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const std::string& op : g.aux_operations()) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == op; });
    if (it == counts.end())
      counts.emplace_back(op, 1);
    else
      ++it->second;
  }
  return counts;
}

// The plug-in's faults against the host's rules that no message shows: references it did not release, and
// calls whose trailing aux argument was not null. Reported on stderr; true when there was one.
bool report_host_faults(host& h) {
  const gate& g = h.gate();
  bool faulty = false;
  if (!h.references().balanced()) {
    std::cerr << "kavri-host: the reference ledger does not balance:\n" << h.references().report();
    faulty = true;
  }
  if (g.aux_calls()) {
    std::cerr << "kavri-host: the plug-in gave a non-null aux argument to host calls (calls of each):\n";
    for (const auto& [op, n] : aux_counts(g)) std::cerr << "  " << op << ": " << n << "\n";
    faulty = true;
  }
  return faulty;
}

// The results as JSON, streamed: the scene shape by shape, the message window line by line.
void write_json(std::ofstream& file, const import_command& command, const plugin_library& library, host& h,
                const nlohmann::json& imports) {
  errno = 0;  // the first write that fails sets it; the stream does nothing after that
  json_stream out(file);
  out.begin_object();
  out.members({{"plugin", utf8_text(library.path())}, {"imports", imports}});
  out.key("messages");
  out.begin_array();
  for (const message_line& m : h.messages()) out.value({{"text", m.text}, {"via", channel_name(m.via)}});
  out.end_array();
  nlohmann::json small;
  small["boxes"] = nlohmann::json::array();
  for (const message_box& b : h.boxes())
    small["boxes"].push_back({{"text", b.text}, {"question", b.question}, {"answer", b.answer}});
  small["dialogs"] = nlohmann::json::array();
  for (const dialog_record& d : h.dialogs()) small["dialogs"].push_back(dialog_json(d));
  small["progress"] = nlohmann::json::array();
  for (const progress_record& p : h.progresses())
    small["progress"].push_back({{"title", p.title}, {"steps", p.steps}, {"cancelled", p.cancelled}});
  nlohmann::json ledger{{"balanced", h.references().balanced()}};
  for (const ledger_entry& e : h.references().outstanding())
    ledger["outstanding"].push_back({{"kind", e.kind}, {"count", e.count}});
  ledger["errors"] = h.references().errors();
  ledger["aux_calls"] = nlohmann::json::array();
  for (const auto& [op, n] : aux_counts(h.gate())) ledger["aux_calls"].push_back({{"operation", op}, {"count", n}});
  small["ledger"] = std::move(ledger);
  out.members(small);
  out.key("scene");
  json_options options;
  options.geometry = command.geometry;
  write_scene_json(out, scene_of(h), options);
  out.end_object();
  out.flush();
  file << "\n";
  file.close();
  if (!file) throw run_error(errno ? failed_file_text("cannot write", command.json) : "cannot write " + command.json);
}

// One file's import: what the plug-in said of it, for the one line that reports a failed import.
class import_watch {
 public:
  explicit import_watch(const host& h) : host_(h), failures_(h) {}

  void start(const std::string& file) {
    file_ = file;
    reader_error_.clear();
    refusal_.clear();
    exception_.clear();
  }
  // A message line or a box of the import.
  void saw(const std::string& text) {
    switch (failures_.of(text)) {
      case import_failure::reader_error:
        if (reader_error_.empty()) reader_error_ = text + where_the_stream_stands();
        break;
      case import_failure::refusal:
        if (refusal_.empty()) refusal_ = text;
        break;
      case import_failure::none:
        break;
    }
  }
  void threw(const std::string& what) { exception_ = what; }

  // Prints the line on stderr; true when the import failed.
  bool report() const {
    const std::string& text = !exception_.empty() ? exception_ : !reader_error_.empty() ? reader_error_ : refusal_;
    if (text.empty()) return false;
    std::cerr << "kavri-host: " << file_ << ": " << text << "\n";
    return true;
  }

 private:
  // The text stream when the plug-in read lines from it, else the file stream.
  std::string where_the_stream_stands() const {
    const host::import_streams& streams = host_.last_import();
    std::size_t at = 0;
    std::size_t size = 0;
    if (streams.text && streams.text->lines_read() > 0) {
      at = streams.text->position(), size = streams.text->size();
    } else if (streams.file) {
      at = streams.file->buffer().position(), size = streams.file->buffer().size();
    } else {
      return {};
    }
    return " (at byte " + std::to_string(at) + " of " + std::to_string(size) + ")";
  }

  const host& host_;
  const import_failures failures_;
  std::string file_;
  std::string reader_error_;
  std::string refusal_;
  std::string exception_;
};

// The --answer flags, and what the dialogs of the run made of them.
class answers {
 public:
  explicit answers(const std::vector<std::string>& given) : given_(given) {
    for (const std::string& a : given) {
      auto [item, value] = split_pair(a, "--answer");
      overrides_.push_back({item, value});
    }
    taken_.assign(overrides_.size(), false);
    refused_.resize(overrides_.size());
    defaults.named_items_only = false;
    users.choices_only = true;
  }

  // Each --answer goes to the first item that it names in every dialog shown; the dialog is answered by
  // position, so that flags meant for another dialog play no part.
  dialog_answer answer(const host& h, const dialog_record& shown) {
    dialog_record answered = shown;
    apply_dialog_answer(h, answered, dialog_answer::accept(), defaults);
    for (std::size_t k = 0; k < overrides_.size(); ++k) {
      if (!find_answer_target(h, answered, overrides_[k])) continue;
      try {
        apply_dialog_answer(h, answered, dialog_answer::accept({overrides_[k]}), users);
        taken_[k] = true;
      } catch (const script_error& e) {
        refused_[k] = e.what();
      }
    }
    for (const dialog_item& it : shown.items) offered_.push_back("\"" + it.caption() + "\" (" + shown.title + ")");
    std::cout << "[dialog] " << shown.title << "\n";
    dialog_answer resolved = dialog_answer::accept();
    for (const dialog_item& it : answered.items) {
      std::cout << "  " << it.label << " = " << value_text(it.shown()) << "\n";
      std::visit([&](auto v) { resolved.overrides.push_back({it.position, v}); }, it.shown());
    }
    return resolved;
  }

  // Reports every --answer that no item took, with the items offered; true when there was one.
  bool report_unused() const {
    bool unused = false;
    for (std::size_t k = 0; k < overrides_.size(); ++k) {
      if (taken_[k]) continue;
      unused = true;
      std::cerr << "kavri-host: --answer \"" << given_[k] << "\": "
                << (refused_[k].empty() ? "matches no dialog item" : refused_[k]) << "\n";
    }
    if (unused) {
      std::cerr << "kavri-host: the dialogs offered:";
      if (offered_.empty()) std::cerr << " none";
      for (const std::string& item : offered_) std::cerr << "\n  " << item;
      std::cerr << "\n";
    }
    return unused;
  }

 private:
  const std::vector<std::string>& given_;
  answer_rules defaults;  // the dialog's own values, whatever the flags name
  answer_rules users;     // one flag on the item it names, held to what the item takes
  std::vector<dialog_override> overrides_;
  std::vector<bool> taken_;
  std::vector<std::string> refused_;
  std::vector<std::string> offered_;
};

host_options import_options(const import_command& command, const plugin_library& library) {
  host_options o;
  o.language = language_of(command.lang);
  o.resources_dir = library.resources_dir();
  o.installed_plugins = peers_of(command.with);
  o.journal_capacity = 0;  // nothing in a command run reads the order of calls
  for (const std::string& p : command.preferences) {
    auto [id, file] = split_pair(p, "--preferences");
    o.preferences[peer_or_uuid(id)] = read_file(file);
  }
  return o;
}

// A file to import, mapped before any import, and its importer.
struct planned_import {
  std::string file;
  int importer = 0;
  std::shared_ptr<const mapped_file> bytes;
};

std::vector<planned_import> plan_imports(const import_command& command, const plugin_listing& listing) {
  std::vector<std::string> files{command.file};
  files.insert(files.end(), command.motions.begin(), command.motions.end());
  std::vector<planned_import> plan;
  for (const std::string& f : files) plan.push_back({f, 0, std::make_shared<const mapped_file>(utf8_path(f))});
  for (planned_import& p : plan) p.importer = importer_for(listing, utf8_path(p.file));
  return plan;
}

// The host's answers to the plug-in's dialogs and questions, and what it prints as the imports go.
void answer_and_print(host& h, const import_command& command, answers& given, import_watch& watch) {
  h.set_dialog_answerer([&h, &given](const dialog_record& shown) { return given.answer(h, shown); });
  h.set_yes_no_answerer([&command, simple = h.localise("simple?"),
                         names_only = h.localise("Only bone name?")](const std::string& question) {
    if (question == simple) return command.simple;
    if (question == names_only) return command.names_only;
    return false;
  });
  h.on_message([&watch](const message_line& m) {
    std::cout << m.text << "\n";
    watch.saw(m.text);
  });
  h.on_box([&watch](const message_box& b) {
    if (b.question) {
      std::cout << "[question] " << b.text << " -> " << (b.answer ? "yes" : "no") << "\n";
      return;
    }
    std::cout << "[box] " << b.text << "\n";
    watch.saw(b.text);
  });
  if (stderr_is_terminal()) h.on_progress(draw_progress);
}

int import_all(const import_command& command) {
  if (command.frame_rate && *command.frame_rate <= 0) throw usage_error("--frame-rate takes a positive number");
  plugin_library library(plugin_path(command.plugin));
  host h(import_options(command, library));
  auto& open_scene = static_cast<kavri::scene&>(*h.scene());
  if (command.frame_rate) open_scene.frame_rate = *command.frame_rate;
  open_scene.sequence_mode = command.sequence_mode;

  answers given(command.answers);
  const plugin_listing listing = list_plugin(library, h);
  const std::vector<planned_import> plan = plan_imports(command, listing);
  std::ofstream json;
  if (!command.json.empty()) json = open_json(command.json);

  import_watch watch(h);
  answer_and_print(h, command, given, watch);

  bool failed = false;
  nlohmann::json imports = nlohmann::json::array();
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const planned_import& p = plan[i];
    const bool dump = i == 0 ? command.dump : command.dump || command.dump_motions;
    for (int code : dump_key_codes) h.set_key_state(code, dump);
    qzsdk::ref_ptr<qzsdk::importer_interface> importer = library.create_importer(p.importer, h.host_interface());
    if (!importer) throw usage_error("the plug-in made no importer " + std::to_string(p.importer));
    nlohmann::json record{{"file", p.file}, {"importer", p.importer}};
    watch.start(p.file);
    try {
      h.run_import(*importer, p.bytes->bytes(), p.bytes, utf8_text(std::filesystem::absolute(utf8_path(p.file))));
    } catch (const std::exception& e) {
      watch.threw(std::string("the import failed: ") + e.what());
      record["error"] = e.what();
    } catch (...) {
      watch.threw("the import failed: an exception of an unknown type");
      record["error"] = "an exception of an unknown type";
    }
    if (watch.report()) failed = true;
    imports.push_back(std::move(record));
  }
  if (report_host_faults(h)) failed = true;

  std::cout << print_tree(scene_of(h));
  const bool answers_unused = given.report_unused();
  if (json.is_open()) write_json(json, command, library, h, imports);
  if (answers_unused) return exit_usage;
  return failed ? exit_failed : 0;
}

// Every way out of a command: its exit code, with the one line on stderr for a usage error.
template <class Command>
int guarded(Command&& command) {
  try {
    return command();
  } catch (const usage_error& e) {
    std::cerr << "kavri-host: " << e.what() << "\n";
    return exit_usage;
  } catch (const file_error& e) {
    std::cerr << "kavri-host: " << e.what() << "\n";
    return exit_usage;
  } catch (const loader_error& e) {
    std::cerr << "kavri-host: " << e.what() << "\n";
    return exit_usage;
  } catch (const std::exception& e) {
    std::cerr << "kavri-host: " << e.what() << "\n";
    return exit_failed;
  }
}

}  // namespace

int run_list(const list_command& command) {
  return guarded([&] {
    plugin_library library(plugin_path(command.plugin));
    host_options o;
    o.language = language_of(command.lang);
    o.resources_dir = library.resources_dir();
    host h(o);
    print_listing(list_plugin(library, h));
    return report_host_faults(h) ? exit_failed : 0;
  });
}

int run_import(const import_command& command) {
  return guarded([&] { return import_all(command); });
}

}  // namespace kavri::cli
