/*
 * Supplies host objects whose SDK operations already have bodies, so plug-in code can be handed
 * one at once and an operation nobody serves reports its own name and answers zero. Two macros
 * make those bodies. unknown_stub adds the reference count, kavri_stub stacks the shared host
 * operations on it, and the stream and scene stubs stack their own on that. The dialog and
 * animation settings stubs take only the counting layer, while the application and part stubs
 * derive straight from the SDK and count nothing. A program derives from a stub, overrides what it
 * serves and passes the object as the SDK interface.
 */
#pragma once
// Host objects for the Microsoft-layout programs: every operation of an SDK interface implemented as an
// unexpected call (a failed check, a zero answer), so that a program overrides only what it serves and a
// call that lands in any other slot shows by name. The reference count is kept and never frees: the objects
// live on the program's stack.
#include "qzsdk/importer_interface.h"
#include "qzsdk/scene_interface.h"
#include "tests/msvc/freestanding.h"

// Stands where a function body would, right after override and without a semicolon. The name must
// be a string literal, because it is joined to the prefix at compile time. The empty braces
// value-initialize whatever the function returns, so one macro serves pointers (null), bool
// (false), numbers (0) and SDK types returned by value.
#define ORMO_UNEXPECTED(name)                     \
  {                                               \
    bare::check(false, "unexpected call: " name); \
    return {};                                    \
  }
// A void function may not return a braced value, so these operations need a body of their own. The
// caller gets no sign of the failure; only the failed check tells of it.
#define ORMO_UNEXPECTED_VOID(name) \
  { bare::check(false, "unexpected call: " name); }

// Base is an SDK interface that declares these three operations. No new virtual function is added,
// so the table keeps the slots of Base in their order, and the counter lies behind the table
// pointer that the plug-in reads first.
template <class Base>
class unknown_stub : public Base {
 public:
  // The void** is left unwritten and the result is 0. A program that expects this call overrides
  // it and sets both. The reported name has no class prefix because every counted stub shares this
  // body.
  std::int32_t QueryInterface(const qz::uuid_class&, void**) override ORMO_UNEXPECTED("QueryInterface");
  // Returns the count after the increase: two calls on a fresh object give 1, then 2.
  std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++references); }
  // Mirrors AddRef and returns the count after the decrease. Reaching 0 destroys nothing, so the
  // object can be used and counted again afterwards.
  std::uint32_t Release() override {
    // Tested before the decrease, while a surplus Release can still be told apart. With the count
    // at 0 the check fails, the count becomes -1 and the caller sees 0xFFFFFFFF.
    bare::check(references > 0, "Release of a host object that holds no reference");
    return static_cast<std::uint32_t>(--references);
  }
  // Starts at 0: creating the object on the stack counts as no reference. It is public, so a
  // program can compare it before and after a run to see whether the plug-in gave back what it
  // took.
  int references = 0;
};

// Covers the operations that the stream and scene interfaces have in common. They are reported
// under kavri_interface whichever object was called, so the text alone does not tell a stream from
// a scene.
template <class Base>
class kavri_stub : public unknown_stub<Base> {
 public:
  // The text is not printed. Only the fact of the call is reported, so a program that wants to see
  // the plug-in's messages overrides this.
  void message(const char*, void*) override ORMO_UNEXPECTED_VOID("kavri_interface::message");
  // Answers false without showing anything, so a run never waits for a user here.
  bool show_message_box(const char*, bool, void*) override ORMO_UNEXPECTED("kavri_interface::show_message_box");
  // Null until overridden. A program that serves it usually returns an object derived from
  // application_stub, which then reports its own unexpected calls.
  qzsdk::application_interface* get_application(void*) override
      ORMO_UNEXPECTED("kavri_interface::get_application");
  qzsdk::scene_interface* get_scene(void*) override ORMO_UNEXPECTED("kavri_interface::get_scene");
  qzsdk::dialog_interface* create_plugin_dialog(const qz::uuid_class&, void*) override
      ORMO_UNEXPECTED("kavri_interface::create_plugin_dialog");
  // Null means no progress object. Code under test that uses the result unconditionally needs an
  // override here first.
  qzsdk::progress_interface* create_progress(const char*, void*) override
      ORMO_UNEXPECTED("kavri_interface::create_progress");
  qzsdk::preference_interface* get_preferences(void*) override ORMO_UNEXPECTED("kavri_interface::get_preferences");
  qzsdk::plugin_peer_interface* find_plugin(const qz::uuid_class&, void*) override
      ORMO_UNEXPECTED("kavri_interface::find_plugin");
  // Answers a null pointer, not an empty string, so a caller that reads the text straight away
  // would fail after the report.
  const char* convert_text(const char*, int, void*) override ORMO_UNEXPECTED("kavri_interface::convert_text");
  // A version of 0 is lower than any positive one, so code that branches on the version takes its
  // oldest path unless this is overridden.
  int get_host_version(void*) override ORMO_UNEXPECTED("kavri_interface::get_host_version");
};

// Derives from the SDK class directly, without unknown_stub, so it has no reference count to check
// at the end.
class application_stub : public qzsdk::application_interface {
 public:
  // Null, not an empty string, for whatever key is asked.
  const char* get_text(const char*, void*) override ORMO_UNEXPECTED("application_interface::get_text");
  bool get_key_state(int, void*) override ORMO_UNEXPECTED("application_interface::get_key_state");
  qzsdk::image_interface* load_image(const char*, void*) override
      ORMO_UNEXPECTED("application_interface::load_image");
  qzsdk::dump_target_interface* get_dump_target(void*) override
      ORMO_UNEXPECTED("application_interface::get_dump_target");
};

// Holds no data and no position. A program that feeds a plug-in from memory must keep both itself
// and override the reads, tell, seek and is_end together, so that their answers agree.
class stream_stub : public kavri_stub<qzsdk::stream_interface> {
 public:
  // This and the other reads leave the caller's variable as it was. If the variable held 7 before
  // the call it holds 7 after it, and the void result cannot say that nothing was read.
  void read_byte(std::uint8_t&, void*) override ORMO_UNEXPECTED_VOID("stream_interface::read_byte");
  void read_int(std::int32_t&, void*) override ORMO_UNEXPECTED_VOID("stream_interface::read_int");
  void read_float(float&, void*) override ORMO_UNEXPECTED_VOID("stream_interface::read_float");
  void read_vec3(qz::vec3&, void*) override ORMO_UNEXPECTED_VOID("stream_interface::read_vec3");
  // Unlike the reads above, this one hands its result back by value, so the caller does get a
  // definite null.
  qzsdk::shape_class* read_shape_reference(qzsdk::scene_interface*, void*) override
      ORMO_UNEXPECTED("stream_interface::read_shape_reference");
  // Answers false, which means more data follows. A loop that reads until the end would never stop
  // on this answer, so override it along with the first read served.
  bool is_end(void*) override ORMO_UNEXPECTED("stream_interface::is_end");
  // Stays 0 even after a seek, since seek stores nothing.
  int tell(void*) override ORMO_UNEXPECTED("stream_interface::tell");
  void seek(int, void*) override ORMO_UNEXPECTED_VOID("stream_interface::seek");
  void reset(int, void*) override ORMO_UNEXPECTED_VOID("stream_interface::reset");
  const char* get_file_path(void*) override ORMO_UNEXPECTED("stream_interface::get_file_path");
  int get_size(void*) override ORMO_UNEXPECTED("stream_interface::get_size");
  // The writes drop their values. A program that checks what a plug-in saved overrides them and
  // keeps the values in the order of the calls, as these operations carry no position or name.
  void write_byte(std::uint8_t, void*) override ORMO_UNEXPECTED_VOID("stream_interface::write_byte");
  void write_int(std::int32_t, void*) override ORMO_UNEXPECTED_VOID("stream_interface::write_int");
  void write_float(float, void*) override ORMO_UNEXPECTED_VOID("stream_interface::write_float");
  void write_vec3(const qz::vec3&, void*) override ORMO_UNEXPECTED_VOID("stream_interface::write_vec3");
  void write_text(const char*, void*) override ORMO_UNEXPECTED_VOID("stream_interface::write_text");
  void set_label(const char*, void*) override ORMO_UNEXPECTED_VOID("stream_interface::set_label");
};

// Together with the kavri_stub layer this fills the whole scene interface. The stub keeps no
// shapes, modes or times: a setter has no effect on what the matching getter answers.
class scene_stub : public kavri_stub<qzsdk::scene_interface> {
 public:
  // Takes one identifier, while the operation of the same name on a part takes four. Each reports
  // under its own class, so the two can be told apart in the output.
  qzsdk::stream_interface* create_attribute_stream(const qz::uuid_class&, void*) override
      ORMO_UNEXPECTED("scene_interface::create_attribute_stream");
  // Null reads as no such attribute, so code under test that looks for stored data follows its
  // path for missing data, after the failed check.
  qzsdk::stream_interface* get_attribute_stream(const qz::uuid_class&, void*) override
      ORMO_UNEXPECTED("scene_interface::get_attribute_stream");
  void delete_attribute_stream(const qz::uuid_class&, void*) override
      ORMO_UNEXPECTED_VOID("scene_interface::delete_attribute_stream");
  void prepare_creation(void*) override ORMO_UNEXPECTED_VOID("scene_interface::prepare_creation");
  // Begin and end are separate slots and nothing here pairs them. A program that serves begin_part
  // should serve end_part as well, or the closing call is reported.
  qzsdk::part_class* begin_part(const char*, void*) override ORMO_UNEXPECTED("scene_interface::begin_part");
  void end_part(void*) override ORMO_UNEXPECTED_VOID("scene_interface::end_part");
  void begin_creating(void*) override ORMO_UNEXPECTED_VOID("scene_interface::begin_creating");
  void end_creating(void*) override ORMO_UNEXPECTED_VOID("scene_interface::end_creating");
  void set_insertion_point(qzsdk::shape_class*, void*) override
      ORMO_UNEXPECTED_VOID("scene_interface::set_insertion_point");
  // As with parts, the closing call is its own slot and needs its own override once a mesh is
  // handed out.
  qzsdk::polygon_mesh_class* begin_polygon_mesh(const char*, void*) override
      ORMO_UNEXPECTED("scene_interface::begin_polygon_mesh");
  void end_polygon_mesh(void*) override ORMO_UNEXPECTED_VOID("scene_interface::end_polygon_mesh");
  // The creating operations answer null and leave the scene as it was. To let an import go
  // further, a program returns an object it owns, for instance one derived from part_stub, which
  // must outlive the plug-in's use of it.
  qzsdk::part_class* create_ball_joint(const qz::vec3&, float, const char*, void*) override
      ORMO_UNEXPECTED("scene_interface::create_ball_joint");
  qzsdk::part_class* create_bone_joint(const qz::vec3&, float, int, const qz::vec3&, const char*, void*) override
      ORMO_UNEXPECTED("scene_interface::create_bone_joint");
  qzsdk::shape_class* create_morph_joint(const char*, void*) override
      ORMO_UNEXPECTED("scene_interface::create_morph_joint");
  qzsdk::part_class* create_camera_joint(const qz::vec3&, const qz::vec3&, int, void*) override
      ORMO_UNEXPECTED("scene_interface::create_camera_joint");
  // The count and the pointer to the points arrive separately, so an override must not read more
  // points than the int allows.
  qzsdk::shape_class* create_line(const char*, int, const qz::vec3*, bool, void*) override
      ORMO_UNEXPECTED("scene_interface::create_line");
  qzsdk::sphere_class* create_sphere(const char*, const qz::vec3&, float, void*) override
      ORMO_UNEXPECTED("scene_interface::create_sphere");
  qzsdk::disk_class* create_disk(const char*, const qz::vec3&, float, int, void*) override
      ORMO_UNEXPECTED("scene_interface::create_disk");
  qzsdk::master_surface_class* create_master_surface(const char*, void*) override
      ORMO_UNEXPECTED("scene_interface::create_master_surface");
  qzsdk::surface_class* get_surface(qzsdk::master_surface_class*, void*) override
      ORMO_UNEXPECTED("scene_interface::get_surface");
  // The index is not looked at: every index answers null, in step with the count of 0 below.
  qzsdk::shape_class* get_active_shape(int, void*) override ORMO_UNEXPECTED("scene_interface::get_active_shape");
  // With 0 active shapes a loop over the selection runs no pass, so get_active_shape is not
  // reached from it.
  int get_number_of_active_shapes(void*) override ORMO_UNEXPECTED("scene_interface::get_number_of_active_shapes");
  qzsdk::shape_class* get_root_shape(void*) override ORMO_UNEXPECTED("scene_interface::get_root_shape");
  // False here and null from get_bone_joint agree with each other. Override both for a shape meant
  // to be a bone joint, since code under test may ask either one first.
  bool is_bone_joint(qzsdk::shape_class*, void*) override ORMO_UNEXPECTED("scene_interface::is_bone_joint");
  qzsdk::bone_joint_interface* get_bone_joint(qzsdk::shape_class*, void*) override
      ORMO_UNEXPECTED("scene_interface::get_bone_joint");
  void enable_skin(qzsdk::shape_class*, bool, void*) override ORMO_UNEXPECTED_VOID("scene_interface::enable_skin");
  void bind_skin(qzsdk::shape_class*, void*) override ORMO_UNEXPECTED_VOID("scene_interface::bind_skin");
  qzsdk::ik_interface* get_ik(void*) override ORMO_UNEXPECTED("scene_interface::get_ik");
  qzsdk::camera_class* get_camera(void*) override ORMO_UNEXPECTED("scene_interface::get_camera");
  // The same empty braces give the zero value of this SDK type, so the macro needs no special
  // case.
  qzsdk::camera_selection get_camera_selection(void*) override
      ORMO_UNEXPECTED("scene_interface::get_camera_selection");
  void set_camera_selection(qzsdk::camera_selection, void*) override
      ORMO_UNEXPECTED_VOID("scene_interface::set_camera_selection");
  bool get_sequence_mode(void*) override ORMO_UNEXPECTED("scene_interface::get_sequence_mode");
  void set_sequence_mode(bool, void*) override ORMO_UNEXPECTED_VOID("scene_interface::set_sequence_mode");
  // Remains 0 whatever was set: after set_sequence_time with 2.0 the answer is still 0. A program
  // that checks a time being saved and restored has to store it in its override.
  float get_sequence_time(void*) override ORMO_UNEXPECTED("scene_interface::get_sequence_time");
  void set_sequence_time(float, void*) override ORMO_UNEXPECTED_VOID("scene_interface::set_sequence_time");
  void set_sequence_length(int, int, void*) override ORMO_UNEXPECTED_VOID("scene_interface::set_sequence_length");
  // A program that serves this can return an object derived from animation_settings_stub, so that
  // calls on the settings are reported too.
  qzsdk::animation_settings_interface* get_animation_settings(void*) override
      ORMO_UNEXPECTED("scene_interface::get_animation_settings");
};

// A part of the scene's tree: every shape operation, then the part's own.
class part_stub : public qzsdk::part_class {
 public:
  // The operations a part inherits report as shape_class and its own report as part_class, which
  // shows the level of the interface a wrong call landed in. There is no reference count at this
  // level.
  int get_type(void*) override ORMO_UNEXPECTED("shape_class::get_type");
  qzsdk::part_class* get_part(void*) override ORMO_UNEXPECTED("shape_class::get_part");
  const char* get_shape_name(void*) override ORMO_UNEXPECTED("shape_class::get_shape_name");
  qzsdk::scene_interface* get_shape_scene(void*) override ORMO_UNEXPECTED("shape_class::get_shape_scene");
  qzsdk::kavri_interface* get_kavri_interface(void*) override ORMO_UNEXPECTED("shape_class::get_kavri_interface");
  qzsdk::shape_class* get_dad(void*) override ORMO_UNEXPECTED("shape_class::get_dad");
  // False, in agreement with the null from get_dad. A part placed in a tree needs both overridden,
  // or the two answers contradict each other.
  bool has_dad(void*) override ORMO_UNEXPECTED("shape_class::has_dad");
  // The walking operations all answer null, so the stub looks like a lone shape without sons or
  // brothers. Nothing is linked, so a program that wants a tree must connect its own objects.
  qzsdk::shape_class* get_first_son(void*) override ORMO_UNEXPECTED("shape_class::get_first_son");
  qzsdk::shape_class* get_next_brother(void*) override ORMO_UNEXPECTED("shape_class::get_next_brother");
  // The same null as get_first_son, so a walk from the first son up to this end stops before its
  // first step.
  qzsdk::shape_class* get_son_end(void*) override ORMO_UNEXPECTED("shape_class::get_son_end");
  qzsdk::shape_class* get_son_list_head(void*) override ORMO_UNEXPECTED("shape_class::get_son_list_head");
  bool has_next_brother(void*) override ORMO_UNEXPECTED("shape_class::has_next_brother");
  int get_index(void*) override ORMO_UNEXPECTED("shape_class::get_index");
  void make_active(void*) override ORMO_UNEXPECTED_VOID("shape_class::make_active");
  void move_out(int, void*) override ORMO_UNEXPECTED_VOID("shape_class::move_out");
  void move_down(int, void*) override ORMO_UNEXPECTED_VOID("shape_class::move_down");
  // Neither unlinks nor destroys anything, as the object belongs to the program that declared it.
  void remove(void*) override ORMO_UNEXPECTED_VOID("shape_class::remove");
  void show(void*) override ORMO_UNEXPECTED_VOID("shape_class::show");
  void hide(void*) override ORMO_UNEXPECTED_VOID("shape_class::hide");
  bool get_shape_flag(void*) override ORMO_UNEXPECTED("shape_class::get_shape_flag");
  void set_shape_flag(bool, void*) override ORMO_UNEXPECTED_VOID("shape_class::set_shape_flag");
  void set_shape_level(int, void*) override ORMO_UNEXPECTED_VOID("shape_class::set_shape_level");
  // The two overloads report different texts on purpose. Microsoft's layout keeps overloads of one
  // name side by side in reverse order of declaration, so a caller built for another layout would
  // land in the neighbour, and the text shows which one was reached.
  void set_shape_switch(bool, void*) override ORMO_UNEXPECTED_VOID("shape_class::set_shape_switch(value)");
  void set_shape_switch(bool, bool, void*) override
      ORMO_UNEXPECTED_VOID("shape_class::set_shape_switch(value, second)");
  void set_shape_option(int, void*) override ORMO_UNEXPECTED_VOID("shape_class::set_shape_option");
  void set_link(qzsdk::shape_class*, void*) override ORMO_UNEXPECTED_VOID("shape_class::set_link");
  // Each joint test answers false and its matching getter null. For a part that is to be a joint,
  // override the pair, otherwise the code under test sees a joint without an interface or the
  // reverse.
  bool is_ball_joint(void*) override ORMO_UNEXPECTED("shape_class::is_ball_joint");
  qzsdk::ball_joint_interface* get_ball_joint(void*) override ORMO_UNEXPECTED("shape_class::get_ball_joint");
  bool is_morph_joint(void*) override ORMO_UNEXPECTED("shape_class::is_morph_joint");
  qzsdk::morph_joint_interface* get_morph_joint(void*) override ORMO_UNEXPECTED("shape_class::get_morph_joint");
  bool is_joint_kind_1(void*) override ORMO_UNEXPECTED("shape_class::is_joint_kind_1");
  bool is_joint_kind_2(void*) override ORMO_UNEXPECTED("shape_class::is_joint_kind_2");
  bool is_joint_kind_3(void*) override ORMO_UNEXPECTED("shape_class::is_joint_kind_3");
  bool is_joint_kind_4(void*) override ORMO_UNEXPECTED("shape_class::is_joint_kind_4");
  qzsdk::joint_kind_interface* get_joint_kind_1_interface(void*) override
      ORMO_UNEXPECTED("shape_class::get_joint_kind_1_interface");
  qzsdk::joint_kind_interface* get_joint_kind_2_interface(void*) override
      ORMO_UNEXPECTED("shape_class::get_joint_kind_2_interface");
  qzsdk::joint_kind_interface* get_joint_kind_3_interface(void*) override
      ORMO_UNEXPECTED("shape_class::get_joint_kind_3_interface");
  qzsdk::joint_kind_interface* get_joint_kind_4_interface(void*) override
      ORMO_UNEXPECTED("shape_class::get_joint_kind_4_interface");
  qzsdk::motion_interface* get_motion(void*) override ORMO_UNEXPECTED("shape_class::get_motion");
  // Four identifiers of the same type follow each other, so the compiler cannot notice a swap. An
  // override that checks them should compare each position.
  qzsdk::stream_interface* create_attribute_stream(const qz::uuid_class&, const qz::uuid_class&,
                                                   const qz::uuid_class&, const qz::uuid_class&, void*) override
      ORMO_UNEXPECTED("shape_class::create_attribute_stream");
  qzsdk::stream_interface* get_attribute_stream(const qz::uuid_class&, void*) override
      ORMO_UNEXPECTED("shape_class::get_attribute_stream");
  void delete_attribute_stream(const qz::uuid_class&, void*) override
      ORMO_UNEXPECTED_VOID("shape_class::delete_attribute_stream");
  void add_related_shape(const qz::uuid_class&, qzsdk::shape_class*, void*) override
      ORMO_UNEXPECTED_VOID("shape_class::add_related_shape");
  // Answers a count of 0 and leaves the array unwritten, so a caller must not read its elements.
  int get_related_shapes(const qz::uuid_class&, qzsdk::shape_class**, void*) override
      ORMO_UNEXPECTED("shape_class::get_related_shapes");
  void remove_related_shape(const qz::uuid_class&, qzsdk::shape_class*, void*) override
      ORMO_UNEXPECTED_VOID("shape_class::remove_related_shape");
  // A matrix comes back by value from a member function, which Microsoft's convention handles
  // through a hidden result address passed next to the object. The empty braces still fill that
  // place, so the caller reads a value-initialized matrix.
  qzsdk::mat4 get_world_to_local_matrix(void*) override ORMO_UNEXPECTED("shape_class::get_world_to_local_matrix");
  qzsdk::mat4 get_local_to_world_matrix(void*) override ORMO_UNEXPECTED("shape_class::get_local_to_world_matrix");
  qzsdk::mat4 get_transformation(void*) override ORMO_UNEXPECTED("shape_class::get_transformation");
  void transform(const qzsdk::mat4&, void*) override ORMO_UNEXPECTED_VOID("shape_class::transform");
  qzsdk::skin_class* get_skin(void*) override ORMO_UNEXPECTED("shape_class::get_skin");
  // With 0 points a loop over them runs no pass. An override that answers more must serve
  // get_control_point for the same range of indexes.
  int get_number_of_control_points(void*) override ORMO_UNEXPECTED("shape_class::get_number_of_control_points");
  qzsdk::control_point_class* get_control_point(int, void*) override
      ORMO_UNEXPECTED("shape_class::get_control_point");
  void sweep(const qz::vec3&, void*) override ORMO_UNEXPECTED_VOID("shape_class::sweep");
  void revolve(const qz::vec3&, const qz::vec3&, void*) override ORMO_UNEXPECTED_VOID("shape_class::revolve");
  // Null, so code under test that changes points through the update object needs an override.
  qzsdk::update_interface* begin_update(void*) override ORMO_UNEXPECTED("shape_class::begin_update");

  int get_part_type(void*) override ORMO_UNEXPECTED("part_class::get_part_type");
  int get_shape_level(void*) override ORMO_UNEXPECTED("part_class::get_shape_level");
  // Not linked to set_part_matrix: a matrix set there is dropped, and this still answers a
  // value-initialized one.
  qzsdk::mat4 get_part_matrix(void*) override ORMO_UNEXPECTED("part_class::get_part_matrix");
  void set_part_matrix(const qzsdk::mat4&, void*) override ORMO_UNEXPECTED_VOID("part_class::set_part_matrix");
  void select_as_camera(void*) override ORMO_UNEXPECTED_VOID("part_class::select_as_camera");
};

// Counted like the stream and scene, but without the kavri_stub layer, so a call such as message
// has no slot here.
class dialog_stub : public unknown_stub<qzsdk::dialog_interface> {
 public:
  void set_title(const char*, void*) override ORMO_UNEXPECTED_VOID("dialog_interface::set_title");
  // The append operations answer 0 each time. A program that serves a dialog should hand out
  // distinct numbers, for example 0, 1, 2, because the later calls name an item only by such an
  // int.
  int append_bool_item(const char*, int, int, int, int, void*) override
      ORMO_UNEXPECTED("dialog_interface::append_bool_item");
  int append_selection_item(const char*, int, int, int, int, void*) override
      ORMO_UNEXPECTED("dialog_interface::append_selection_item");
  int append_int_item(const char*, int, int, int, int, void*) override
      ORMO_UNEXPECTED("dialog_interface::append_int_item");
  int append_float_item(const char*, int, int, int, int, void*) override
      ORMO_UNEXPECTED("dialog_interface::append_float_item");
  // Defaults and current values have separate slots, so the report shows which of the two the
  // plug-in tried to set.
  void set_default_bool(int, bool, void*) override ORMO_UNEXPECTED_VOID("dialog_interface::set_default_bool");
  void set_default_selection(int, int, void*) override
      ORMO_UNEXPECTED_VOID("dialog_interface::set_default_selection");
  void set_default_int(int, int, void*) override ORMO_UNEXPECTED_VOID("dialog_interface::set_default_int");
  void set_default_float(int, float, void*) override ORMO_UNEXPECTED_VOID("dialog_interface::set_default_float");
  void set_bool_value(int, bool, void*) override ORMO_UNEXPECTED_VOID("dialog_interface::set_bool_value");
  void set_selection_value(int, int, void*) override ORMO_UNEXPECTED_VOID("dialog_interface::set_selection_value");
  void set_int_value(int, int, void*) override ORMO_UNEXPECTED_VOID("dialog_interface::set_int_value");
  void set_float_value(int, float, void*) override ORMO_UNEXPECTED_VOID("dialog_interface::set_float_value");
  void set_default_button(int, void*) override ORMO_UNEXPECTED_VOID("dialog_interface::set_default_button");
  void set_reset_button(int, void*) override ORMO_UNEXPECTED_VOID("dialog_interface::set_reset_button");
  // Returns at once with false and shows no window, so a run needs nobody at the keyboard.
  bool ask(void*) override ORMO_UNEXPECTED("dialog_interface::ask");
  // The getters do not remember what was set: after set_int_value with 5, get_int_value still
  // answers 0.
  bool get_bool_value(int, void*) override ORMO_UNEXPECTED("dialog_interface::get_bool_value");
  int get_selection_value(int, void*) override ORMO_UNEXPECTED("dialog_interface::get_selection_value");
  int get_int_value(int, void*) override ORMO_UNEXPECTED("dialog_interface::get_int_value");
  float get_float_value(int, void*) override ORMO_UNEXPECTED("dialog_interface::get_float_value");
};

class animation_settings_stub : public unknown_stub<qzsdk::animation_settings_interface> {
 public:
  void set_option_1(int, void*) override ORMO_UNEXPECTED_VOID("animation_settings_interface::set_option_1");
  // Answers 0 even after set_frame_rate. Code that divides by the rate needs an override with a
  // positive value.
  int get_frame_rate(void*) override ORMO_UNEXPECTED("animation_settings_interface::get_frame_rate");
  void set_option_2(int, void*) override ORMO_UNEXPECTED_VOID("animation_settings_interface::set_option_2");
  void set_option_3(int, void*) override ORMO_UNEXPECTED_VOID("animation_settings_interface::set_option_3");
  void set_frame_rate(int, void*) override ORMO_UNEXPECTED_VOID("animation_settings_interface::set_frame_rate");
};
