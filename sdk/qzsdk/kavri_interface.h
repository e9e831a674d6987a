#pragma once
// The host's base interface and the host-side objects reached from it.
//
// Conventions of this SDK:
// - Most operations end with a pointer argument `aux` that callers always pass as null.
// - Objects that come with a reference derive from unknown_interface; the caller releases them (ref_ptr).
//   Borrowed kinds (application_interface, found plug-ins, shapes, ...) have no Release at all.
// - Texts handed out by the host (get_text, convert_text, read_line) stay owned by the host.
#include <cstdint>

#include "qz/uuid.h"
#include "qz/vec.h"
#include "qzsdk/unknown_interface.h"

namespace qzsdk {

class scene_interface;
class stream_interface;
class polygon_mesh_class;
class application_interface;
class dialog_interface;
class progress_interface;
class preference_interface;
class plugin_peer_interface;

// The base of the host pointer handed to the entry points, of the scene, of the streams and text streams.
class kavri_interface : public unknown_interface {
 public:
  // Appends one line to the message window (the text up to its first zero byte).
  virtual void message(const char* text, void* aux = nullptr) = 0;
  // Shows a box; with question true asks yes or no and answers true for yes (false otherwise).
  virtual bool show_message_box(const char* text, bool question, void* aux = nullptr) = 0;
  // Borrowed.
  virtual application_interface* get_application(void* aux = nullptr) = 0;
  // With a reference; may be null when there is no open scene.
  virtual scene_interface* get_scene(void* aux = nullptr) = 0;
  // With a reference.
  virtual dialog_interface* create_plugin_dialog(const qz::uuid_class& plugin, void* aux = nullptr) = 0;
  // With a reference.
  virtual progress_interface* create_progress(const char* title, void* aux = nullptr) = 0;
  // With a reference.
  virtual preference_interface* get_preferences(void* aux = nullptr) = 0;
  // The installed plug-in with this identifier (borrowed), or null.
  virtual plugin_peer_interface* find_plugin(const qz::uuid_class& plugin, void* aux = nullptr) = 0;
  // The host's text conversion; code 3 turns a file's Shift_JIS text into the host's UTF-8. The result is
  // owned by the host and valid until the next call; the caller copies it at once. May be null.
  virtual const char* convert_text(const char* text, int code, void* aux = nullptr) = 0;
  virtual int get_host_version(void* aux = nullptr) = 0;

 protected:
  ~kavri_interface() = default;
};

class image_interface : public unknown_interface {
 public:
  virtual void prepare_image(void* aux = nullptr) = 0;

 protected:
  ~image_interface() = default;
};

class dump_target_interface : public unknown_interface {
 public:
  virtual void begin_dump(int value, void* aux = nullptr) = 0;

 protected:
  ~dump_target_interface() = default;
};

// One per host; borrowed.
class application_interface {
 public:
  // The localised text of an English key; owned by the host for its whole life.
  virtual const char* get_text(const char* key, void* aux = nullptr) = 0;
  virtual bool get_key_state(int code, void* aux = nullptr) = 0;
  // With a reference, or null when the path names no readable image.
  virtual image_interface* load_image(const char* path, void* aux = nullptr) = 0;
  // With a reference.
  virtual dump_target_interface* get_dump_target(void* aux = nullptr) = 0;

 protected:
  ~application_interface() = default;
};

class preference_interface : public unknown_interface {
 public:
  // A stream (with a reference) over a plug-in's stored preferences, or null when none are stored.
  virtual stream_interface* get_plugin_preferences(const qz::uuid_class& plugin, void* aux = nullptr) = 0;

 protected:
  ~preference_interface() = default;
};

// A plug-in's options dialog. Item ids are opaque handles, not positions.
class dialog_interface : public unknown_interface {
 public:
  virtual void set_title(const char* title, void* aux = nullptr) = 0;
  virtual int append_bool_item(const char* label, int a, int b, int c, int d, void* aux = nullptr) = 0;
  // The label holds the item's label and its choices separated by "/".
  virtual int append_selection_item(const char* label, int a, int b, int c, int d, void* aux = nullptr) = 0;
  virtual int append_int_item(const char* label, int a, int b, int c, int d, void* aux = nullptr) = 0;
  virtual int append_float_item(const char* label, int a, int b, int c, int d, void* aux = nullptr) = 0;
  virtual void set_default_bool(int item, bool value, void* aux = nullptr) = 0;
  virtual void set_default_selection(int item, int value, void* aux = nullptr) = 0;
  virtual void set_default_int(int item, int value, void* aux = nullptr) = 0;
  virtual void set_default_float(int item, float value, void* aux = nullptr) = 0;
  virtual void set_bool_value(int item, bool value, void* aux = nullptr) = 0;
  virtual void set_selection_value(int item, int value, void* aux = nullptr) = 0;
  virtual void set_int_value(int item, int value, void* aux = nullptr) = 0;
  virtual void set_float_value(int item, float value, void* aux = nullptr) = 0;
  virtual void set_default_button(int value, void* aux = nullptr) = 0;
  virtual void set_reset_button(int value, void* aux = nullptr) = 0;
  // True for OK.
  virtual bool ask(void* aux = nullptr) = 0;
  virtual bool get_bool_value(int item, void* aux = nullptr) = 0;
  virtual int get_selection_value(int item, void* aux = nullptr) = 0;
  virtual int get_int_value(int item, void* aux = nullptr) = 0;
  virtual float get_float_value(int item, void* aux = nullptr) = 0;

 protected:
  ~dialog_interface() = default;
};

class progress_interface : public unknown_interface {
 public:
  virtual void set_range(int low, int high, void* aux = nullptr) = 0;
  // Raises an exception when the user cancels.
  virtual void step(int count, void* aux = nullptr) = 0;

 protected:
  ~progress_interface() = default;
};

// The follow-joint request handed to that plug-in's do_it: command at byte 0, the two parts at 8 and 16,
// the ratio at 24.
struct follow_joint_request {
  std::int32_t command = 0;
  std::int32_t unused0;
  void* source_part = nullptr;
  void* target_part = nullptr;
  float ratio = 0;
  std::int32_t unused1;
};
static_assert(sizeof(void*) != 8 || sizeof(follow_joint_request) == 32, "request layout");

// Another plug-in of the host, found with find_plugin; borrowed. Each peer answers only its own operation.
class plugin_peer_interface {
 public:
  // The vertices morph base plug-in: takes the base mesh of the vertex-morph joints.
  virtual void setup_morph_base(polygon_mesh_class* base_mesh, void* aux = nullptr) = 0;
  // The follow joint plug-in: handles one request.
  virtual int do_it(scene_interface* scene, scene_interface* scene_again, void* request, void* aux = nullptr) = 0;

 protected:
  ~plugin_peer_interface() = default;
};

}  // namespace qzsdk
