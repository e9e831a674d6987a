/*
 * Declares the concrete classes that a plug-in reaches through SDK interface pointers. Each keeps
 * a reference to the kavri::host that made it and forwards to it, so the host must outlive them.
 * All but application build on counted, giving it the host's references and a kind name. A dialog
 * owns its record, while a progress window writes into one that belongs to the host.
 */
#pragma once
// The host's own objects behind the SDK interfaces: the application, the dump target, the preference store,
// dialogs and progress windows. Their rules are at the top of host.h.
#include <string>

#include "host/counted.h"
#include "host/host.h"
#include "qzsdk/kavri_interface.h"

namespace kavri {

// Unlike the classes below it does not go through counted, so it gives no kind name for reference
// counting.
class application final : public qzsdk::application_interface, public arena_object {
 public:
  explicit application(kavri::host& owner) : host_(owner) {}
  ~application() override = default;

  const char* get_text(const char* key, void* aux = nullptr) override;
  bool get_key_state(int code, void* aux = nullptr) override;
  qzsdk::image_interface* load_image(const char* path, void* aux = nullptr) override;
  qzsdk::dump_target_interface* get_dump_target(void* aux = nullptr) override;

 private:
  kavri::host& host_;
};

class dump_target final : public counted<qzsdk::dump_target_interface> {
 public:
  explicit dump_target(kavri::host& owner) : counted(owner.references(), "dump target"), host_(owner) {}
  void begin_dump(int value, void* aux = nullptr) override;

 private:
  kavri::host& host_;
};

class preference_store final : public counted<qzsdk::preference_interface> {
 public:
  explicit preference_store(kavri::host& owner) : counted(owner.references(), "preferences"), host_(owner) {}
  qzsdk::stream_interface* get_plugin_preferences(const qz::uuid_class& plugin, void* aux = nullptr) override;

 private:
  kavri::host& host_;
};

// Items are appended first, because the set and get calls need the ids that the append calls
// return. The get calls may come before ask, but then see only set values and defaults.
class dialog final : public counted<qzsdk::dialog_interface> {
 public:
  // Starting well above zero makes a position passed by mistake, such as 0 or 1, fail as an
  // unknown id. append and item must both count from this number.
  static constexpr int first_item_id = 1000;

  dialog(kavri::host& owner, const qz::uuid_class& plugin, channel via);

  void set_title(const char* title, void* aux = nullptr) override;
  int append_bool_item(const char* label, int a, int b, int c, int d, void* aux = nullptr) override;
  int append_selection_item(const char* label, int a, int b, int c, int d, void* aux = nullptr) override;
  int append_int_item(const char* label, int a, int b, int c, int d, void* aux = nullptr) override;
  int append_float_item(const char* label, int a, int b, int c, int d, void* aux = nullptr) override;
  void set_default_bool(int item, bool value, void* aux = nullptr) override;
  void set_default_selection(int item, int value, void* aux = nullptr) override;
  void set_default_int(int item, int value, void* aux = nullptr) override;
  void set_default_float(int item, float value, void* aux = nullptr) override;
  void set_bool_value(int item, bool value, void* aux = nullptr) override;
  void set_selection_value(int item, int value, void* aux = nullptr) override;
  void set_int_value(int item, int value, void* aux = nullptr) override;
  void set_float_value(int item, float value, void* aux = nullptr) override;
  void set_default_button(int value, void* aux = nullptr) override;
  void set_reset_button(int value, void* aux = nullptr) override;
  bool ask(void* aux = nullptr) override;
  bool get_bool_value(int item, void* aux = nullptr) override;
  int get_selection_value(int item, void* aux = nullptr) override;
  int get_int_value(int item, void* aux = nullptr) override;
  float get_float_value(int item, void* aux = nullptr) override;

  // Refers to the live record, which later calls change; copy it to keep a state.
  const dialog_record& record() const { return record_; }

 private:
  int append(dialog_item_kind kind, const char* label, int a, int b, int c, int d, const char* call);
  // Use the returned reference at once, since a later append may move the items.
  dialog_item& item(int id, dialog_item_kind kind, const char* call);

  kavri::host& host_;
  dialog_record record_;
};

class progress final : public counted<qzsdk::progress_interface> {
 public:
  progress(kavri::host& owner, const char* title, channel via);
  void set_range(int low, int high, void* aux = nullptr) override;
  void step(int count, void* aux = nullptr) override;

 private:
  kavri::host& host_;
  // Must stay at the same address as long as this object is used, because every step writes
  // through it.
  progress_record& record_;
};

}  // namespace kavri
