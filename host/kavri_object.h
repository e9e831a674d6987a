#pragma once
// kavri::kavri_object<Interface>: the one implementation of the kavri_interface operations, shared by every
// host object whose interface derives from kavri_interface (the host pointer, the scene, file, record,
// preference and text streams).
//
// Each operation passes the host's gate as "kavri_interface::<operation>" and then forwards to the one
// kavri::host, recording the channel it came through (message lines and boxes keep it). Reference counting
// comes from kavri::counted (counted.h); the host owns the object.
//
//   class scene final : public kavri::kavri_object<qzsdk::scene_interface> {
//    public:
//     explicit scene(kavri::host& h) : kavri_object(h, kavri::channel::scene, "scene") { set_scene(this); }
//     ...  // only the scene's own operations; message, get_scene, ... are inherited
//   };
//
// get_scene hands out the scene set with set_scene (with a reference), or null when none is set. For the
// scene itself call set_scene(this) in the constructor's body.
#include <string>
#include <type_traits>

#include "host/counted.h"
#include "host/host.h"
#include "qzsdk/kavri_interface.h"

namespace kavri {

template <class Interface>
class kavri_object : public counted<Interface> {
  static_assert(std::is_base_of_v<qzsdk::kavri_interface, Interface>);

 public:
  kavri_object(kavri::host& owner, channel via, std::string kind, qzsdk::scene_interface* scene = nullptr)
      : counted<Interface>(owner.references(), std::move(kind)), host_(owner), via_(via), scene_(scene) {}

  void message(const char* text, void* aux = nullptr) override {
    host_.gate().check("kavri_interface::message", aux);
    host_.post_message(text, via_, as_kavri());
  }
  bool show_message_box(const char* text, bool question, void* aux = nullptr) override {
    host_.gate().check("kavri_interface::show_message_box", aux);
    return host_.show_box(text, question, via_);
  }
  qzsdk::application_interface* get_application(void* aux = nullptr) override {
    host_.gate().check("kavri_interface::get_application", aux);
    return host_.application();
  }
  qzsdk::scene_interface* get_scene(void* aux = nullptr) override {
    if (!host_.gate().check("kavri_interface::get_scene", aux)) return nullptr;
    return host_.give_scene(scene_);
  }
  qzsdk::dialog_interface* create_plugin_dialog(const qz::uuid_class& plugin, void* aux = nullptr) override {
    host_.gate().check("kavri_interface::create_plugin_dialog", aux, by_key(plugin));
    return host_.create_dialog(plugin, via_);
  }
  qzsdk::progress_interface* create_progress(const char* title, void* aux = nullptr) override {
    host_.gate().check("kavri_interface::create_progress", aux);
    return host_.create_progress(title, via_);
  }
  qzsdk::preference_interface* get_preferences(void* aux = nullptr) override {
    host_.gate().check("kavri_interface::get_preferences", aux);
    return host_.give_preferences();
  }
  qzsdk::plugin_peer_interface* find_plugin(const qz::uuid_class& plugin, void* aux = nullptr) override {
    if (!host_.gate().check("kavri_interface::find_plugin", aux, by_key(plugin))) return nullptr;
    return host_.find_plugin(plugin);
  }
  const char* convert_text(const char* text, int code, void* aux = nullptr) override {
    if (!host_.gate().check("kavri_interface::convert_text", aux, by_index(code))) return nullptr;
    return host_.convert_text(text, code);
  }
  int get_host_version(void* aux = nullptr) override {
    host_.gate().check("kavri_interface::get_host_version", aux);
    return host_.host_version();
  }

  kavri::host& owner() const { return host_; }
  channel via() const { return via_; }
  qzsdk::scene_interface* belongs_to() const { return scene_; }
  const qzsdk::kavri_interface* as_kavri() const { return this; }

 protected:
  void set_scene(qzsdk::scene_interface* scene) { scene_ = scene; }

  kavri::host& host_;

 private:
  channel via_;
  qzsdk::scene_interface* scene_;
};

}  // namespace kavri
