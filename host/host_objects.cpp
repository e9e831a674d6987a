/*
 * Carries out a plug-in's calls on the host's application, dump target, preference store, dialogs
 * and progress windows. An interface call passes the host's gate under its own name before it
 * forwards to the host or changes a record. A dialog gathers items and hands out their ids; ask
 * has the host choose an answer, applies it to a copy of the record, reports what was shown and
 * then takes over the resulting values for the get calls to read. The helpers between match an
 * answer's overrides to items and convert them to each item's kind. A progress window writes
 * straight into a record obtained from the host.
 */
#include "host/host_objects.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kavri {

// application

const char* application::get_text(const char* key, void* aux) {
  host_.gate().check("application_interface::get_text", aux);
  // The gate's result is not used here, so only an exception from the gate stops the lookup;
  // load_image below also turns a false result into null.
  return host_.get_text(key);
}

bool application::get_key_state(int code, void* aux) {
  host_.gate().check("application_interface::get_key_state", aux, by_index(code));
  return host_.get_key_state(code);
}

qzsdk::image_interface* application::load_image(const char* path, void* aux) {
  // A false result from the gate becomes a null image, and the host is not asked to load anything.
  if (!host_.gate().check("application_interface::load_image", aux)) return nullptr;
  return host_.load_image(path);
}

qzsdk::dump_target_interface* application::get_dump_target(void* aux) {
  host_.gate().check("application_interface::get_dump_target", aux);
  return host_.give_dump_target();
}

void dump_target::begin_dump(int value, void* aux) {
  host_.gate().check("dump_target_interface::begin_dump", aux, by_index(value));
  host_.record_begin_dump(value);
}

qzsdk::stream_interface* preference_store::get_plugin_preferences(const qz::uuid_class& plugin, void* aux) {
  // The plug-in's uuid goes to the gate as the key of this call, so the check sees whose
  // preferences are wanted.
  if (!host_.gate().check("preference_interface::get_plugin_preferences", aux, by_key(plugin))) return nullptr;
  return host_.preference_stream(plugin);
}

// dialog items

dialog_value dialog_item::shown() const {
  // A value set by a call or an answer wins over the default, and the default wins over the zero
  // of the kind.
  if (value) return *value;
  if (default_value) return *default_value;
  // The zero must have the variant alternative that belongs to the kind (bool, int or float),
  // because the dialog's get calls read it with std::get, which throws on any other alternative.
  switch (kind) {
    case dialog_item_kind::boolean:
      return false;
    case dialog_item_kind::selection:
    case dialog_item_kind::integer:
      return 0;
    case dialog_item_kind::real:
      break;
  }
  return 0.0f;
}

// dialog

namespace {

const char* kind_name(dialog_item_kind kind) {
  switch (kind) {
    case dialog_item_kind::boolean:
      return "bool";
    case dialog_item_kind::selection:
      return "selection";
    case dialog_item_kind::integer:
      return "int";
    case dialog_item_kind::real:
      break;
  }
  return "float";
}

// Without a "/" find gives npos and substr returns the whole label; "Mode/New/Add" gives "Mode".
std::string caption_of(const std::string& label) {
  return label.substr(0, label.find('/'));
}

// Splits what follows the first "/": for "Mode/New/Add" the slashes at 4 and 8 give "New" and
// "Add". A label without a "/" has no choices, while "Mode/" has one, the empty text.
std::vector<std::string> choices_of(const std::string& label) {
  std::vector<std::string> out;
  std::size_t start = label.find('/');
  while (start != std::string::npos) {
    const std::size_t end = label.find('/', start + 1);
    out.push_back(label.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
    start = end;
  }
  return out;
}

// Puts last before the final text and commas before the others: New, Add and Insert with " or "
// give "New, Add or Insert". A single text gets no separator.
std::string joined(const std::vector<std::string>& texts, const char* last) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i)
    out += (i == 0 ? "" : i + 1 == texts.size() ? last : ", ") + texts[i];
  return out;
}

// An item as an answer sees it: its label, and the keys its label was looked up by.
struct answered_item {
  // A reference, not a copy: the item must outlive this helper, which is built as a temporary
  // around an item of the shown record.
  dialog_item& item;
  std::vector<std::string> keys;

  // The choices by their shown texts, then by each key's texts (a Japanese host's "新規" is also "New").
  std::vector<std::vector<std::string>> choice_texts() const {
    // The shown choices come first and are there even when empty, so front() is always valid. A
    // key's list is left out when it equals that first list.
    std::vector<std::vector<std::string>> out{item.choices()};
    for (const std::string& key : keys)
      if (std::vector<std::string> c = choices_of(key); c != out.front()) out.push_back(std::move(c));
    return out;
  }

  // Words the accepted input for the error message of override_value; with the choices New and Add
  // it gives "a choice: New or Add, or its index, 0 to 1".
  std::string takes() const {
    switch (item.kind) {
      case dialog_item_kind::boolean:
        return "yes or no";
      case dialog_item_kind::selection: {
        const std::vector<std::vector<std::string>> texts = choice_texts();
        // Must come before the range is worded: with no choices, size() - 1 would wrap around to a
        // huge unsigned number.
        if (texts.front().empty()) return "an index";
        std::string out = "a choice: " + joined(texts.front(), " or ");
        for (std::size_t i = 1; i < texts.size(); ++i) out += " (" + joined(texts[i], " or ") + ")";
        return out + ", or its index, 0 to " + std::to_string(texts.front().size() - 1);
      }
      case dialog_item_kind::integer:
        return "a whole number from " + std::to_string(std::numeric_limits<int>::min()) + " to " +
               std::to_string(std::numeric_limits<int>::max());
      case dialog_item_kind::real:
        break;
    }
    return "a number within the range of a float";
  }
};

// The value of an override for an item of this kind; a text is parsed by the kind.
dialog_value override_value(const answered_item& target, const std::variant<bool, int, float, std::string>& given,
                            const answer_rules& rules) {
  const dialog_item& item = target.item;
  // Always throws; the dialog_value return type only lets the branches below write "return
  // bad(...)".
  auto bad = [&](const std::string& what) -> dialog_value {
    throw script_error("the " + std::string(kind_name(item.kind)) + " item \"" + item.label + "\" takes " +
                       target.takes() + ", not " + what);
  };
  // Limits an index only under choices_only and only for a selection whose label lists choices:
  // with three choices 2 passes and 3 is refused. The test for a negative index comes before the
  // cast, which would turn it into a large unsigned value.
  auto checked = [&](int index, const std::string& what) -> dialog_value {
    const std::size_t choices = item.choices().size();
    if (rules.choices_only && item.kind == dialog_item_kind::selection && choices > 0 &&
        (index < 0 || static_cast<std::size_t>(index) >= choices))
      return bad(what);
    return index;
  };
  if (const auto* text = std::get_if<std::string>(&given)) {
    const std::string& t = *text;
    const std::string quoted = "\"" + t + "\"";
    switch (item.kind) {
      case dialog_item_kind::boolean:
        // The words are compared exactly, so "True" or "YES" is refused.
        if (t == "1" || t == "true" || t == "on" || t == "yes") return true;
        if (t == "0" || t == "false" || t == "off" || t == "no") return false;
        return bad(quoted);
      case dialog_item_kind::selection:
        // Choice texts are tried before numbers, so a choice that reads "2" and stands first gives
        // index 0, not 2. The position within whichever list matched is the index; a text that
        // matches none falls through and is parsed as an index.
        for (const std::vector<std::string>& choices : target.choice_texts())
          for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i] == t) return static_cast<int>(i);
        [[fallthrough]];
      case dialog_item_kind::integer: {
        int v = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // The whole text must be used up: "12x" parses as 12 but stops at the x and is refused.
        // Empty text and numbers too large for an int set ec and are refused too.
        if (ec != std::errc() || end != t.data() + t.size()) return bad(quoted);
        return checked(v, quoted);
      }
      case dialog_item_kind::real: {
        float v = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // from_chars ignores the locale, so "0,5" stops at the comma and is refused, while "0.5"
        // is taken.
        if (ec != std::errc() || end != t.data() + t.size()) return bad(quoted);
        return v;
      }
    }
  }
  // Reached with a typed value. Kinds are not converted into each other here, so an int does not
  // answer a boolean item and a float does not answer an integer item; the one exception is a
  // whole number for a real item.
  switch (item.kind) {
    case dialog_item_kind::boolean:
      if (const bool* b = std::get_if<bool>(&given)) return *b;
      return bad("a value of another kind");
    case dialog_item_kind::selection:
    case dialog_item_kind::integer:
      if (const int* i = std::get_if<int>(&given)) return checked(*i, std::to_string(*i));
      return bad("a value of another kind");
    case dialog_item_kind::real:
      if (const float* f = std::get_if<float>(&given)) return *f;
      // Lets a script write 2 for 2.0. Whole numbers beyond 16777216 may be rounded to the nearest
      // float.
      if (const int* i = std::get_if<int>(&given)) return static_cast<float>(*i);
      return bad("a value of another kind");
  }
  return bad("a value of an unknown kind");
}

// Whether a name names the item: its shown label, a key the label was looked up by, or the part of either
// before the first "/".
bool names(const answered_item& target, const std::string& name) {
  // An item labelled "Mode/New/Add" answers to the full label and to "Mode", but not to "New".
  if (target.item.label == name || target.item.caption() == name) return true;
  for (const std::string& key : target.keys)
    if (key == name || caption_of(key) == name) return true;
  return false;
}

}  // namespace

std::string dialog_item::caption() const {
  return caption_of(label);
}

std::vector<std::string> dialog_item::choices() const {
  return choices_of(label);
}

// Finds the item an override means, or null. A number is a position counted from 0, not the id
// given to the plug-in. For a name the first matching item wins, so a later item with the same
// caption can only be reached by position. The pointer leads into shown.items and holds only while
// that list is not changed.
dialog_item* find_answer_target(const host& h, dialog_record& shown, const dialog_override& o) {
  if (const int* position = std::get_if<int>(&o.item)) {
    if (*position >= 0 && static_cast<std::size_t>(*position) < shown.items.size())
      return &shown.items[static_cast<std::size_t>(*position)];
    return nullptr;
  }
  const std::string& name = std::get<std::string>(o.item);
  for (dialog_item& item : shown.items)
    if (names({item, h.keys_of(item.label)}, name)) return &item;
  return nullptr;
}

void apply_dialog_answer(const host& h, dialog_record& shown, const dialog_answer& answer,
                         const answer_rules& rules) {
  // Fixes what each item shows as its value first, so items without an override, and all items of
  // a declined dialog, still end up with a value.
  for (dialog_item& item : shown.items) item.value = item.shown();
  shown.ok = answer.ok;
  if (!answer.ok) return;
  // Overrides apply in order, so the last one for an item wins. An exception leaves the earlier
  // ones applied to shown, which for ask is only a local copy.
  for (const dialog_override& o : answer.overrides) {
    dialog_item* target = find_answer_target(h, shown, o);
    if (!target) {
      if (rules.named_items_only) throw script_error("the dialog \"" + shown.title + "\" has no item the answer names");
      continue;
    }
    target->value = override_value({*target, h.keys_of(target->label)}, o.value, rules);
  }
}

dialog::dialog(kavri::host& owner, const qz::uuid_class& plugin, channel via)
    : counted(owner.references(), "dialog"), host_(owner) {
  record_.plugin = plugin;
  record_.via = via;
}

void dialog::set_title(const char* title, void* aux) {
  host_.gate().check("dialog_interface::set_title", aux);
  // A null title is stored as empty text, since a std::string cannot be made from null. The call
  // is noted after the gate, so a call that the gate ends by throwing leaves no trace in the
  // record.
  record_.title = title ? title : "";
  record_.calls.emplace_back("set_title");
}

int dialog::append(dialog_item_kind kind, const char* label, int a, int b, int c, int d, const char* call) {
  dialog_item item;
  item.kind = kind;
  item.label = label ? label : "";
  // The position is taken before the item is added, so the third item gets position 2 and id 1002.
  // No method here removes or reorders items, which keeps the ids valid for the dialog's life.
  item.position = static_cast<int>(record_.items.size());
  item.id = first_item_id + item.position;
  item.zeros[0] = a, item.zeros[1] = b, item.zeros[2] = c, item.zeros[3] = d;
  record_.items.push_back(std::move(item));
  record_.calls.emplace_back(call);
  return record_.items.back().id;
}

int dialog::append_bool_item(const char* label, int a, int b, int c, int d, void* aux) {
  host_.gate().check("dialog_interface::append_bool_item", aux);
  return append(dialog_item_kind::boolean, label, a, b, c, d, "append_bool_item");
}

int dialog::append_selection_item(const char* label, int a, int b, int c, int d, void* aux) {
  host_.gate().check("dialog_interface::append_selection_item", aux);
  return append(dialog_item_kind::selection, label, a, b, c, d, "append_selection_item");
}

int dialog::append_int_item(const char* label, int a, int b, int c, int d, void* aux) {
  host_.gate().check("dialog_interface::append_int_item", aux);
  return append(dialog_item_kind::integer, label, a, b, c, d, "append_int_item");
}

int dialog::append_float_item(const char* label, int a, int b, int c, int d, void* aux) {
  host_.gate().check("dialog_interface::append_float_item", aux);
  return append(dialog_item_kind::real, label, a, b, c, d, "append_float_item");
}

// Turns an id back into its item for the set and get calls. The call is noted before the checks,
// so a faulty call is in the record as well.
dialog_item& dialog::item(int id, dialog_item_kind kind, const char* call) {
  record_.calls.emplace_back(call);
  const int position = id - first_item_id;
  // The lookup below must not run with a bad position, so protocol_fault must not return here.
  if (position < 0 || static_cast<std::size_t>(position) >= record_.items.size())
    host_.protocol_fault(std::string("dialog_interface::") + call + " with the unknown item id " +
                         std::to_string(id));
  dialog_item& it = record_.items[static_cast<std::size_t>(position)];
  // Setters store a bool, int or float according to the kind they name; refusing other kinds keeps
  // each stored alternative in step with its item, as the get calls need.
  if (it.kind != kind)
    host_.protocol_fault(std::string("dialog_interface::") + call + " on the " + kind_name(it.kind) + " item \"" +
                         it.label + "\"");
  return it;
}

void dialog::set_default_bool(int id, bool value, void* aux) {
  host_.gate().check("dialog_interface::set_default_bool", aux, by_index(id));
  // A default shows only while the item has no value. After ask every item has one, so a default
  // set later no longer changes what the get calls return.
  item(id, dialog_item_kind::boolean, "set_default_bool").default_value = value;
}

void dialog::set_default_selection(int id, int value, void* aux) {
  host_.gate().check("dialog_interface::set_default_selection", aux, by_index(id));
  item(id, dialog_item_kind::selection, "set_default_selection").default_value = value;
}

void dialog::set_default_int(int id, int value, void* aux) {
  host_.gate().check("dialog_interface::set_default_int", aux, by_index(id));
  item(id, dialog_item_kind::integer, "set_default_int").default_value = value;
}

void dialog::set_default_float(int id, float value, void* aux) {
  host_.gate().check("dialog_interface::set_default_float", aux, by_index(id));
  item(id, dialog_item_kind::real, "set_default_float").default_value = value;
}

void dialog::set_bool_value(int id, bool value, void* aux) {
  host_.gate().check("dialog_interface::set_bool_value", aux, by_index(id));
  item(id, dialog_item_kind::boolean, "set_bool_value").value = value;
}

void dialog::set_selection_value(int id, int value, void* aux) {
  host_.gate().check("dialog_interface::set_selection_value", aux, by_index(id));
  item(id, dialog_item_kind::selection, "set_selection_value").value = value;
}

void dialog::set_int_value(int id, int value, void* aux) {
  host_.gate().check("dialog_interface::set_int_value", aux, by_index(id));
  item(id, dialog_item_kind::integer, "set_int_value").value = value;
}

void dialog::set_float_value(int id, float value, void* aux) {
  host_.gate().check("dialog_interface::set_float_value", aux, by_index(id));
  item(id, dialog_item_kind::real, "set_float_value").value = value;
}

void dialog::set_default_button(int value, void* aux) {
  host_.gate().check("dialog_interface::set_default_button", aux);
  record_.default_button = value;
  record_.calls.emplace_back("set_default_button");
}

void dialog::set_reset_button(int value, void* aux) {
  host_.gate().check("dialog_interface::set_reset_button", aux);
  record_.reset_button = value;
  record_.calls.emplace_back("set_reset_button");
}

bool dialog::ask(void* aux) {
  host_.gate().check("dialog_interface::ask", aux);
  // Noted before the copy is made, so the record shown to the host already contains this call.
  record_.calls.emplace_back("ask");
  // The answer works on a copy: if choosing or applying it throws, the dialog's own items stay as
  // they were.
  dialog_record shown = record_;
  const dialog_answer answer = host_.answer_dialog(shown);
  apply_dialog_answer(host_, shown, answer, answer_rules{});
  // The record as shown keeps the values before the answer; the dialog takes the answer's values.
  dialog_record as_shown = record_;
  as_shown.ok = shown.ok;
  // The answers follow the order of the items, so answers[i] belongs to items[i].
  for (const dialog_item& it : shown.items) as_shown.answers.push_back(it.shown());
  host_.record_dialog(as_shown);
  // Relies on shown holding the same items in the same order as record_, which the copy gives and
  // apply_dialog_answer keeps. The values are taken over even when the dialog was declined.
  for (std::size_t i = 0; i < record_.items.size(); ++i) record_.items[i].value = shown.items[i].value;
  record_.ok = shown.ok;
  return shown.ok;
}

bool dialog::get_bool_value(int id, void* aux) {
  host_.gate().check("dialog_interface::get_bool_value", aux, by_index(id));
  // item() has already refused an item of another kind, so std::get finds a bool. The call also
  // works before ask and then gives the set value, the default or false.
  return std::get<bool>(item(id, dialog_item_kind::boolean, "get_bool_value").shown());
}

int dialog::get_selection_value(int id, void* aux) {
  host_.gate().check("dialog_interface::get_selection_value", aux, by_index(id));
  return std::get<int>(item(id, dialog_item_kind::selection, "get_selection_value").shown());
}

int dialog::get_int_value(int id, void* aux) {
  host_.gate().check("dialog_interface::get_int_value", aux, by_index(id));
  return std::get<int>(item(id, dialog_item_kind::integer, "get_int_value").shown());
}

float dialog::get_float_value(int id, void* aux) {
  host_.gate().check("dialog_interface::get_float_value", aux, by_index(id));
  return std::get<float>(item(id, dialog_item_kind::real, "get_float_value").shown());
}

// progress

progress::progress(kavri::host& owner, const char* title, channel via)
    : counted(owner.references(), "progress"), host_(owner), record_(owner.new_progress_record()) {
  // record_ refers to the host's own record, so these fields are filled in there directly.
  record_.title = title ? title : "";
  record_.via = via;
}

void progress::set_range(int low, int high, void* aux) {
  host_.gate().check("progress_interface::set_range", aux);
  // A later call replaces the earlier range; the steps counted so far stay.
  record_.range = std::make_pair(low, high);
  host_.progressed(record_);
}

void progress::step(int count, void* aux) {
  try {
    // The gate gets the number this step would have, counted from 1, so the first call passes 1.
    host_.gate().check("progress_interface::step", aux, by_index(record_.steps + 1));
  } catch (const user_cancel&) {
    // The cancel is caught only to mark the record and tell the host; rethrowing passes it on to
    // the caller. The cancelled step is not counted, since the counters change only below.
    record_.cancelled = true;
    host_.progressed(record_);
    throw;
  }
  // steps counts calls and stepped adds up their amounts: step(5) and then step(3) give 2 and 8.
  ++record_.steps;
  record_.stepped += count;
  host_.progressed(record_);
}

}  // namespace kavri
