// The scene's tree, placement and building operations. The rules are at the top of scene.h.
#include "host/scene.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "host/errors.h"
#include "host/host.h"

namespace kavri {

namespace {

const char* or_empty(const char* s) {
  // Constructing a std::string from a null pointer is undefined, so a null name has to become an
  // empty one first.
  return s ? s : "";
}

// Every shape's attached flag equals its dad's (a shape without a dad is attached only as the root), so a
// shape that already holds the value holds it for its whole subtree.
void set_attached(shape_node& s, bool value) {
  if (s.attached == value) return;
  std::vector<shape_node*> stack{&s};
  while (!stack.empty()) {
    shape_node* n = stack.back();
    stack.pop_back();
    n->attached = value;
    // Only sons are pushed, so the brothers of s keep their flag.
    for (shape_node* son = n->first_son; son; son = son->next) stack.push_back(son);
  }
}

}  // namespace

scene::scene(kavri::host& owner) : kavri_object(owner, channel::scene, "scene") {
  set_scene(this);
  own_camera_.owner = this;
  ik_ = std::make_unique<ik_object>(*this);
  root_ = &new_part(part_kind::scene_root, "");
  // Other shapes take this flag from their dad when linked. The root has no dad, so it is set by
  // hand; without it no shape would count as in the tree.
  root_->attached = true;
  cursor_ = {root_, true};
  // The loader captures this, so it must not be called once the scene is destroyed.
  owner.set_image_loader([this](const char* path) { return load_image(path); });
}

scene::~scene() = default;

// The cast also gives null when the host has no scene, so that case throws as well.
scene& scene_of(kavri::host& h) {
  auto* s = dynamic_cast<scene*>(h.scene());
  if (!s) throw std::logic_error("the host's scene is not the stand-in scene");
  return *s;
}

// --- making shapes ---

template <class T>
T& scene::make_node(int type, int part_type, const char* name) {
  // Creates and registers a node but does not link it into the tree; that is left to the caller.
  // Ownership ends up in owned_, and since each node has its own heap allocation, references to it
  // stay valid while the vectors grow.
  auto object = std::make_unique<T>();
  T& node = *object;
  node.owner = this;
  // The id is the node's position in shapes_, which shape_by_id relies on. Taking a shape out of
  // the middle of that vector would break the ids after it.
  node.id = static_cast<std::int32_t>(shapes_.size());
  node.type = type;
  node.part_type = part_type;
  // Keeps a null name distinguishable from an empty one, since both are stored as "".
  node.named = name != nullptr;
  node.name = or_empty(name);
  node.skin.owner = this;
  // Counts from 1 over everything in owned_, so sentinels use up serials although they get no
  // lasting id.
  node.serial = static_cast<std::int32_t>(owned_.size() + 1);
  // Maps the SDK pointer back to the node; node_of_slowly depends on this entry to accept the
  // shape.
  nodes_.emplace(node.self, &node);
  if (type == qzsdk::shape_type::part) node.motion = host_.make<motion_object>(*this);
  shapes_.push_back(&node);
  owned_.push_back(std::move(object));
  return node;
}

// Allocates only the data block that belongs to the part type. Other methods recognise a joint by
// which of these pointers is set, for example s.bone, so a joint type without its block would be
// treated as a plain part.
shape_node& scene::new_part(int part_type, const char* name) {
  shape_node& p = make_node<part_shape>(qzsdk::shape_type::part, part_type, name);
  switch (part_type) {
    case qzsdk::part_type::ball:
      p.ball = std::make_unique<ball_data>();
      break;
    case qzsdk::part_type::bone:
      p.bone = std::make_unique<bone_data>();
      break;
    case qzsdk::part_type::morph:
      p.morph = std::make_unique<morph_data>();
      break;
    case qzsdk::part_type::camera:
      p.camera = std::make_unique<camera_data>();
      p.camera->owner = this;
      break;
    default:
      break;
  }
  return p;
}

// Builds a shape under a given dad without using or moving the insertion cursor. The part kind
// leaves the switch and is made by new_part at the end of the lambda; part_type matters for that
// kind only.
shape_node& scene::add_shape(kind k, int part_type, std::string name, shape_node& dad) {
  const char* n = name.c_str();
  shape_node& s = [&]() -> shape_node& {
    switch (k) {
      case kind::part:
        break;
      case kind::mesh: {
        auto& m = make_node<mesh_shape>(qzsdk::shape_type::polygon, -1, n);
        m.mesh = std::make_unique<mesh_data>(*this, geometry_);
        // No end_polygon_mesh call follows for a mesh made this way, so the building state is
        // ended here.
        m.mesh->building = false;
        return m;
      }
      case kind::line: {
        auto& l = make_node<plain_shape>(qzsdk::shape_type::line, -1, n);
        l.line = std::make_unique<line_data>();
        return l;
      }
      case kind::sphere: {
        auto& x = make_node<sphere_shape>(qzsdk::shape_type::sphere, -1, n);
        x.sphere = std::make_unique<sphere_data>();
        return x;
      }
      case kind::disk: {
        auto& d = make_node<disk_shape>(qzsdk::shape_type::disk, -1, n);
        d.disk = std::make_unique<disk_data>();
        return d;
      }
      case kind::light: {
        auto& l = make_node<light_shape>(qzsdk::shape_type::light, -1, n);
        l.light = std::make_unique<light_data>();
        return l;
      }
    }
    return new_part(part_type, n);
  }();
  link_last(dad, s);
  tree_changed();
  return s;
}

void scene::set_active(const std::vector<shape_node*>& shapes) {
  active_ = shapes;
  // The first active shape also decides where the next shape is created. An empty selection leaves
  // the cursor where it was.
  if (!shapes.empty()) place_cursor(*shapes.front());
}

// --- the tree ---

void scene::link_last(shape_node& dad, shape_node& s) {
  // Overwrites the links of s without looking at the old ones, so s must be new or already
  // unlinked; otherwise its former brothers would still point to it.
  s.dad = &dad;
  s.prev = dad.last_son;
  s.next = nullptr;
  if (dad.last_son) {
    dad.last_son->next = &s;
  } else {
    dad.first_son = &s;
  }
  dad.last_son = &s;
  ++dad.son_count;
  // The whole subtree of s takes the flag of the new dad, which keeps in_tree a plain flag lookup.
  set_attached(s, dad.attached);
}

// Places s directly behind brother. The brother must have a dad, because it is dereferenced at
// once; the root therefore can't be passed. As in link_last, s must not be linked elsewhere.
void scene::link_after(shape_node& brother, shape_node& s) {
  shape_node& dad = *brother.dad;
  s.dad = &dad;
  s.prev = &brother;
  s.next = brother.next;
  if (brother.next) {
    brother.next->prev = &s;
  } else {
    dad.last_son = &s;
  }
  brother.next = &s;
  ++dad.son_count;
  set_attached(s, dad.attached);
}

// Takes s out of its dad's list together with its own sons, which stay linked to it. The attached
// flag is left as it was, so the caller must either link s again, as the move methods do, or clear
// the flag, as remove does. A shape without a dad is left unchanged.
void scene::unlink(shape_node& s) {
  shape_node* dad = s.dad;
  if (!dad) return;
  if (s.prev) {
    s.prev->next = s.next;
  } else {
    dad->first_son = s.next;
  }
  if (s.next) {
    s.next->prev = s.prev;
  } else {
    dad->last_son = s.prev;
  }
  --dad->son_count;
  s.dad = s.prev = s.next = nullptr;
}

bool scene::in_tree(const shape_node& s) const {
  return s.attached;
}

// Links a new shape at the cursor and moves the cursor to it. For example, begin_part A, a sphere,
// a disk, end_part, then a line: the sphere becomes a son of A, the disk follows the sphere,
// end_part puts the cursor behind A, and the line becomes A's next brother.
void scene::insert_at_cursor(shape_node& s, bool open) {
  shape_node* t = cursor_.target;
  // The target may have been removed since the cursor was set, and nothing can be placed behind
  // the root, which has no dad. In those cases the shape goes to the end of the root's sons and
  // the fallback is counted.
  const bool usable = t && in_tree(*t) && (cursor_.inside || t->dad);
  if (!usable) {
    link_last(*root_, s);
    ++cursor_fallbacks;
  } else if (cursor_.inside) {
    link_last(*t, s);
  } else {
    link_after(*t, s);
  }
  cursor_ = {&s, open};
  // Remembered so that end_part can return to this part wherever the cursor has moved in between.
  if (open) open_parts_.push_back(&s);
  tree_changed();
}

void scene::place_cursor(shape_node& s) {
  // For a part the next shape goes inside as its last son; for other shapes it goes directly
  // behind.
  cursor_ = {&s, s.is_part()};
}

void scene::activate(shape_node& s) {
  active_.assign(1, &s);
  place_cursor(s);
}

// Each level moves s from its dad's sons to the place directly behind the dad. With root{A{B{s}},
// C}, one level gives A{B, s} and a second gives root{A, s, C}. A direct son of the root can't go
// further and throws.
void scene::move_out(shape_node& s, int levels) {
  for (int i = 0; i < levels; ++i) {
    // Read before unlink, which clears s.dad.
    shape_node* dad = s.dad;
    if (!dad || !dad->dad) throw std::logic_error("move_out: " + s.name + " has no dad to leave");
    unlink(s);
    link_after(*dad, s);
  }
  tree_changed();
}

// Each step swaps s with its next brother: A, B, C with A moved two steps becomes B, C, A.
void scene::move_down(shape_node& s, int steps) {
  for (int i = 0; i < steps; ++i) {
    // Must be taken before unlink clears s.next.
    shape_node* brother = s.next;
    if (!brother) throw std::logic_error("move_down: " + s.name + " has no next brother");
    unlink(s);
    link_after(*brother, s);
  }
  tree_changed();
}

// Detaches s with its whole subtree but destroys nothing: the nodes stay in owned_, nodes_ and
// shapes_, so pointers and ids given out earlier still resolve. Only s itself gets the removed
// flag; its sons are merely no longer attached.
void scene::remove(shape_node& s) {
  if (&s == root_) throw std::logic_error("remove: the scene's root cannot be removed");
  unlink(s);
  s.removed = true;
  set_attached(s, false);
  // Has to run after the flags are cleared, because in_tree reads them. It drops active shapes
  // from anywhere in the removed subtree.
  std::erase_if(active_, [this](shape_node* a) { return !in_tree(*a); });
  tree_changed();
}

// Creates the sentinel on the first request and returns the same one afterwards. It refers to s
// through sentinel_of and is not linked among the sons, so walks over the tree don't meet it.
shape_node* scene::son_list_head(shape_node& s) {
  if (!s.head) {
    auto& h = make_node<plain_shape>(qzsdk::shape_type::sentinel, -1, "");
    // make_node has just appended the sentinel, so the last entry is the right one to drop. This
    // must happen before another node is made, and it frees the id for the next real shape.
    shapes_.pop_back();  // sentinels are no shapes of the scene
    h.id = -1;
    h.sentinel_of = &s;
    s.head = &h;
  }
  return s.head;
}

shape_node* scene::son_list_end(shape_node& s) {
  if (!s.end) {
    auto& e = make_node<plain_shape>(qzsdk::shape_type::sentinel, -1, "");
    shapes_.pop_back();
    // shape_by_id refuses negative ids, so a sentinel can't be reached by its id.
    e.id = -1;
    e.sentinel_of = &s;
    s.end = &e;
  }
  return s.end;
}

// Lists the tree with each dad before its sons and the sons in order: root{A{B}, C} gives root, A,
// B, C.
std::vector<shape_node*> scene::walk() const {
  std::vector<shape_node*> out;
  std::vector<shape_node*> stack{root_};
  while (!stack.empty()) {
    shape_node* s = stack.back();
    stack.pop_back();
    out.push_back(s);
    // Pushed from last to first, so that the first son is on top of the stack and is visited next.
    for (shape_node* son = s->last_son; son; son = son->prev) stack.push_back(son);
  }
  return out;
}

// Gives the position of a shape in walk() order, with the root at 0. The numbering is rebuilt only
// when the tree version has changed, so a change to the tree that isn't followed by tree_changed()
// would leave old positions in use.
int scene::index_of(const shape_node& s) {
  if (indexed_version_ != tree_version_) {
    indices_.clear();
    int i = 0;
    for (shape_node* n : walk()) indices_[n] = i++;
    indexed_version_ = tree_version_;
  }
  auto it = indices_.find(&s);
  // A shape outside the tree, such as a removed one, has no entry and gets -1.
  return it == indices_.end() ? -1 : it->second;
}

// Follows a path of names from the root, which is itself not named in the path; an empty path
// returns the root. The first son with a matching name is taken without going back: with two sons
// named A, the path "A/B" looks for B under the first one only.
shape_node* scene::find(std::string_view path) const {
  shape_node* s = root_;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    shape_node* found = nullptr;
    for (shape_node* son = s->first_son; son; son = son->next) {
      if (son->name == part) {
        found = son;
        break;
      }
    }
    if (!found) return nullptr;
    s = found;
    // A trailing slash leaves an empty rest and ends the search, so "A/" finds the same shape as
    // "A".
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return s;
}

// Searches in the same order as walk() and returns the first match. The starting shape itself is
// tested too, and a null start means the root.
shape_node* scene::find_named(std::string_view name, const shape_node* from) const {
  std::vector<const shape_node*> stack{from ? from : root_};
  while (!stack.empty()) {
    const shape_node* s = stack.back();
    stack.pop_back();
    if (s->name == name) return const_cast<shape_node*>(s);
    for (const shape_node* son = s->last_son; son; son = son->prev) stack.push_back(son);
  }
  return nullptr;
}

// Also returns shapes that were removed from the tree, since they keep their place in shapes_.
shape_node* scene::shape_by_id(std::int32_t id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= shapes_.size()) return nullptr;
  return shapes_[static_cast<std::size_t>(id)];
}

attribute_record* scene::record(const qz::uuid_class& key) const {
  auto it = records_.find(key);
  return it == records_.end() ? nullptr : it->second.get();
}

// For arguments where null is a permitted value; a pointer that isn't null goes through node_of
// like any other.
shape_node* scene::node_or_null(qzsdk::shape_class* shape) {
  return shape ? &node_of(shape) : nullptr;
}

shape_node& scene::node_of_slowly(qzsdk::shape_class* shape) {
  if (!shape) host_.protocol_fault("a null shape");
  // The slot is chosen from the address after dropping its low four bits, which differ little
  // between aligned objects. Two shapes that share a slot simply replace each other there; nodes_
  // remains the full record.
  auto& cached = found_[(reinterpret_cast<std::uintptr_t>(shape) >> 4) % found_.size()];
  auto it = nodes_.find(shape);
  if (it == nodes_.end()) host_.protocol_fault("a shape of no scene of this host");
  // Stored only after the lookup has succeeded, so an unknown pointer doesn't enter the cache.
  cached = {shape, it->second};
  return *it->second;
}

void scene::refuse(const shape_node& s, std::string_view operation) const {
  throw std::logic_error(std::string(operation) + (s.is_sentinel() ? " on a son-list sentinel" : " refused"));
}

// --- matrices ---

qzsdk::mat4 scene::own_matrix(const shape_node& s) const {
  // Tested before is_part(), because a bone joint is created as a part too but keeps its matrix in
  // its bone data.
  if (s.bone) return s.bone->matrix;
  if (s.is_part()) return s.part_matrix;
  // Shapes that are not parts have no matrix of their own; transform changes their points
  // directly.
  return qzsdk::mat4::identity();
}

qzsdk::mat4 scene::local_to_world(const shape_node& s) const {
  std::vector<const shape_node*> chain;
  for (const shape_node* p = &s; p; p = p->dad) chain.push_back(p);
  qzsdk::mat4 m = own_matrix(*chain.back());
  // Goes from the root down and multiplies each shape's matrix on the left: for a mesh in part P
  // under root R the result is I * P * R. Swapping the operands would apply the placements in the
  // wrong order.
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) m = own_matrix(**it) * m;
  return m;
}

// Applies m to this shape only. Sons are not touched, but those below a part or bone follow
// through local_to_world, which includes the changed matrix. A shape can match several of the
// blocks: a ball joint updates both its part matrix and its stored position.
void scene::transform(shape_node& s, const qzsdk::mat4& m) {
  ++s.transform_calls;
  if (s.bone) {
    s.bone->matrix = s.bone->matrix * m;
    // The position is kept beside the matrix, so both must be changed by the same m to stay in
    // step.
    s.bone->position = m.transform_point(s.bone->position);
  } else if (s.is_part()) {
    s.part_matrix = s.part_matrix * m;
  }
  if (s.ball) s.ball->position = m.transform_point(s.ball->position);
  if (s.mesh) {
    shared_run<qz::vec3>& points = s.mesh->positions;
    for (std::size_t i = 0; i < points.size(); ++i) points.edit(i) = m.transform_point(points[i]);
  }
  if (s.line) {
    for (line_point& p : s.line->points) {
      p.position = m.transform_point(p.position);
      // The handles are stored as points of their own, so they have to move along with the
      // position or the line would change shape.
      p.in_handle = m.transform_point(p.in_handle);
      p.out_handle = m.transform_point(p.out_handle);
      p.vector_4 = m.transform_point(p.vector_4);
      p.vector_5 = m.transform_point(p.vector_5);
    }
  }
  if (s.sphere) s.sphere->center = m.transform_point(s.sphere->center);
  if (s.disk) s.disk->center = m.transform_point(s.disk->center);
  if (s.light) s.light->position = m.transform_point(s.light->position);
}

// --- the objects handed out ---

skin_bind* scene::new_bind() {
  skin_bind& b = binds_.emplace_back();
  b.owner = this;
  // The address is handed out, so binds_ must be a container that doesn't relocate its elements
  // when it grows.
  return &b;
}

motion_key* scene::new_key(float frame) {
  return host_.make<motion_key>(*this, frame);
}

qzsdk::kavri_interface* scene::shape_host_interface() {
  if (!shape_host_) {
    shape_host_ =
        host_.make<kavri_object<qzsdk::kavri_interface>>(host_, channel::shape, "shape host interface", this);
  }
  // Done on each request and not only when the object is made, so every pointer given out is
  // registered with the host's references.
  host_.references().hand_out(shape_host_, "shape host interface");
  return shape_host_;
}

// Each shape has one interface object, made on the first request and found again in the map
// afterwards; each request hands that same object out again. ball_interface, morph_interface and
// joint_kind_interface follow the same pattern with their own maps.
qzsdk::bone_joint_interface* scene::bone_interface(shape_node& s) {
  auto& slot = bone_objects_[&s];
  if (!slot) slot = host_.make<bone_joint_object>(*this, s);
  return slot->hand_out();
}

qzsdk::ball_joint_interface* scene::ball_interface(shape_node& s) {
  auto& slot = ball_objects_[&s];
  if (!slot) slot = host_.make<ball_joint_object>(*this, s);
  return slot->hand_out();
}

qzsdk::morph_joint_interface* scene::morph_interface(shape_node& s) {
  auto& slot = morph_objects_[&s];
  if (!slot) slot = host_.make<morph_joint_object>(*this, s);
  return slot->hand_out();
}

qzsdk::joint_kind_interface* scene::joint_kind_interface(shape_node& s) {
  auto& slot = joint_kind_objects_[&s];
  if (!slot) slot = host_.make<joint_kind_object>(*this, s);
  return slot->hand_out();
}

// Makes a new object on each call, unlike the joint interfaces, and counts how many were opened
// for the shape.
qzsdk::update_interface* scene::open_update(shape_node& s) {
  ++s.updates_opened;
  return host_.make<update_object>(*this, s)->hand_out();
}

qzsdk::stream_interface* scene::open_record(std::shared_ptr<attribute_record> record) {
  return host_.make<record_stream>(*this, std::move(record))->hand_out();
}

// --- scene_interface: records ---

qzsdk::stream_interface* scene::create_attribute_stream(const qz::uuid_class& key, void* aux) {
  if (!check("scene_interface::create_attribute_stream", aux, {&key, std::nullopt})) return nullptr;
  // Looks up or creates the entry in one step. A key that already exists keeps its record object,
  // which is emptied below, so a stream opened on it earlier refers to the same record; creations
  // tells how often this happened.
  auto& slot = records_[key];
  if (!slot) {
    slot = std::make_shared<attribute_record>();
    slot->key = key;
  }
  slot->clear();
  slot->identifiers = {key};
  ++slot->creations;
  return open_record(slot);
}

qzsdk::stream_interface* scene::get_attribute_stream(const qz::uuid_class& key, void* aux) {
  if (!check("scene_interface::get_attribute_stream", aux, {&key, std::nullopt})) return nullptr;
  auto it = records_.find(key);
  // Uses find and not operator[], so asking for a missing key returns null without leaving an
  // empty entry.
  return it == records_.end() ? nullptr : open_record(it->second);
}

void scene::delete_attribute_stream(const qz::uuid_class& key, void* aux) {
  check("scene_interface::delete_attribute_stream", aux, {&key, std::nullopt});
  // Drops only the scene's share of the record; another holder of the shared_ptr keeps it alive. A
  // key that doesn't exist is ignored.
  records_.erase(key);
}

// --- scene_interface: building ---

void scene::prepare_creation(void* aux) {
  check("scene_interface::prepare_creation", aux);
  ++prepare_creation_calls;
}

qzsdk::part_class* scene::begin_part(const char* name, void* aux) {
  check("scene_interface::begin_part", aux);
  shape_node& p = new_part(qzsdk::part_type::plain, name);
  // Opening the part puts the cursor inside it, so the shapes that follow become its sons until
  // end_part.
  insert_at_cursor(p, true);
  // new_part makes each part as a part_shape, so this downcast from shape_node holds.
  return static_cast<part_shape*>(&p);
}

// Closes the part opened last and puts the cursor directly behind it, even if set_insertion_point
// moved the cursor meanwhile. A call without an open part is counted and changes nothing else.
void scene::end_part(void* aux) {
  check("scene_interface::end_part", aux);
  if (open_parts_.empty()) {
    ++unbalanced_end_parts;
    return;
  }
  shape_node* p = open_parts_.back();
  open_parts_.pop_back();
  cursor_ = {p, false};
}

void scene::begin_creating(void* aux) {
  check("scene_interface::begin_creating", aux);
  ++begin_creating_calls;
  ++creating_depth;
}

void scene::end_creating(void* aux) {
  check("scene_interface::end_creating", aux);
  ++end_creating_calls;
  // Keeps the depth from going below zero; the surplus call is counted and otherwise ignored.
  if (creating_depth == 0) {
    ++unbalanced_end_creating;
    return;
  }
  --creating_depth;
}

void scene::set_insertion_point(qzsdk::shape_class* shape, void* aux) {
  check("scene_interface::set_insertion_point", aux);
  shape_node& s = node_of(shape);
  // A sentinel is not linked in the tree, so nothing could be inserted next to it.
  if (s.is_sentinel()) refuse(s, "scene_interface::set_insertion_point");
  place_cursor(s);
}

// Links the mesh into the tree at once, before it has any geometry, and remembers it in
// building_mesh_ so that end_polygon_mesh knows which mesh to finish.
qzsdk::polygon_mesh_class* scene::begin_polygon_mesh(const char* name, void* aux) {
  check("scene_interface::begin_polygon_mesh", aux);
  auto& m = make_node<mesh_shape>(qzsdk::shape_type::polygon, -1, name);
  m.mesh = std::make_unique<mesh_data>(*this, geometry_);
  insert_at_cursor(m, false);
  building_mesh_ = &m;
  return &m;
}

void scene::end_polygon_mesh(void* aux) {
  check("scene_interface::end_polygon_mesh", aux);
  ++end_polygon_mesh_calls;
  if (!building_mesh_) {
    ++unbalanced_end_polygon_mesh;
    return;
  }
  building_mesh_->mesh->building = false;
  building_mesh_ = nullptr;
}

qzsdk::part_class* scene::create_ball_joint(const qz::vec3& position, float size, const char* name, void* aux) {
  check("scene_interface::create_ball_joint", aux);
  shape_node& j = new_part(qzsdk::part_type::ball, name);
  j.ball->position = position;
  j.ball->creation_size = size;
  // Passing false leaves the cursor behind the joint, so the next shape becomes its brother and
  // not its son. The other joint methods do the same.
  insert_at_cursor(j, false);
  return static_cast<part_shape*>(&j);
}

qzsdk::part_class* scene::create_bone_joint(const qz::vec3& position, float size, int value,
                                            const qz::vec3& vector, const char* name, void* aux) {
  check("scene_interface::create_bone_joint", aux);
  shape_node& j = new_part(qzsdk::part_type::bone, name);
  bone_data& b = *j.bone;
  // The creation_ fields keep the arguments as they were handed over, while matrix and position
  // below are the state that transform changes later.
  b.creation_position = position;
  b.creation_size = size;
  b.creation_value = value;
  b.creation_vector = vector;
  // Starts as a pure translation, so matrix and position describe the same place from the
  // beginning.
  b.matrix = qzsdk::mat4::translation(position);
  b.position = position;
  insert_at_cursor(j, false);
  return static_cast<part_shape*>(&j);
}

qzsdk::shape_class* scene::create_morph_joint(const char* name, void* aux) {
  check("scene_interface::create_morph_joint", aux);
  shape_node& j = new_part(qzsdk::part_type::morph, name);
  insert_at_cursor(j, false);
  return j.self;
}

qzsdk::part_class* scene::create_camera_joint(const qz::vec3& position, const qz::vec3& direction, int value,
                                              void* aux) {
  check("scene_interface::create_camera_joint", aux);
  // This operation takes no name from the caller, so each camera joint is called "camera".
  shape_node& j = new_part(qzsdk::part_type::camera, "camera");
  j.camera->creation_position = position;
  j.camera->creation_direction = direction;
  j.camera->creation_value = value;
  insert_at_cursor(j, false);
  return static_cast<part_shape*>(&j);
}

qzsdk::shape_class* scene::create_line(const char* name, int point_count, const qz::vec3* points, bool closed,
                                       void* aux) {
  check("scene_interface::create_line", aux, {nullptr, point_count});
  // A null array is accepted when the count is 0; with a positive count the loop below would read
  // through it.
  if (point_count < 0 || (point_count > 0 && !points)) {
    throw std::invalid_argument("create_line: " + std::to_string(point_count) + " points without positions");
  }
  auto& l = make_node<plain_shape>(qzsdk::shape_type::line, -1, name);
  l.line = std::make_unique<line_data>();
  l.line->closed = closed;
  for (int i = 0; i < point_count; ++i) {
    line_point& p = l.line->points.emplace_back();
    // Both handles start at the point itself, and the caller can move them apart later.
    p.position = p.in_handle = p.out_handle = points[i];
    // make_node sets the owner for the shape's own skin only, so each point's skin needs it too.
    p.skin.owner = this;
  }
  insert_at_cursor(l, false);
  return &l;
}

qzsdk::sphere_class* scene::create_sphere(const char* name, const qz::vec3& center, float radius, void* aux) {
  check("scene_interface::create_sphere", aux);
  auto& s = make_node<sphere_shape>(qzsdk::shape_type::sphere, -1, name);
  s.sphere = std::make_unique<sphere_data>();
  s.sphere->center = center;
  s.sphere->radius = radius;
  insert_at_cursor(s, false);
  return &s;
}

qzsdk::disk_class* scene::create_disk(const char* name, const qz::vec3& center, float radius, int value,
                                      void* aux) {
  check("scene_interface::create_disk", aux);
  auto& d = make_node<disk_shape>(qzsdk::shape_type::disk, -1, name);
  d.disk = std::make_unique<disk_data>();
  d.disk->center = center;
  d.disk->radius = radius;
  d.disk->value = value;
  insert_at_cursor(d, false);
  return &d;
}

// Unlike the other create methods, this one doesn't link the shape into the tree or move the
// cursor; the surface is kept in master_surfaces_ instead.
qzsdk::master_surface_class* scene::create_master_surface(const char* name, void* aux) {
  check("scene_interface::create_master_surface", aux);
  auto& m = make_node<master_surface_shape>(qzsdk::shape_type::m_surface, -1, name);
  m.surface = std::make_unique<surface_data>();
  m.surface->owner = this;
  master_surfaces_.push_back(&m);
  return &m;
}

qzsdk::surface_class* scene::get_surface(qzsdk::master_surface_class* master, void* aux) {
  check("scene_interface::get_surface", aux);
  shape_node& m = node_of(master);
  if (!m.surface) throw std::logic_error("get_surface of a shape that is no master surface: " + m.name);
  // The surface still belongs to the master surface; the caller gets a plain pointer to it.
  return m.surface.get();
}

// --- scene_interface: active shapes, joints, skin, IK, camera ---

qzsdk::shape_class* scene::get_active_shape(int index, void* aux) {
  if (!check("scene_interface::get_active_shape", aux, {nullptr, index})) return nullptr;
  // An index outside the list gives null and not an error.
  if (index < 0 || static_cast<std::size_t>(index) >= active_.size()) return nullptr;
  return active_[static_cast<std::size_t>(index)]->self;
}

int scene::get_number_of_active_shapes(void* aux) {
  check("scene_interface::get_number_of_active_shapes", aux);
  return static_cast<int>(active_.size());
}

qzsdk::shape_class* scene::get_root_shape(void* aux) {
  check("scene_interface::get_root_shape", aux);
  return root_->self;
}

// A null shape answers false, while get_bone_joint throws for a shape that is no bone joint.
bool scene::is_bone_joint(qzsdk::shape_class* shape, void* aux) {
  check("scene_interface::is_bone_joint", aux);
  shape_node* s = node_or_null(shape);
  return s && s->bone != nullptr;
}

qzsdk::bone_joint_interface* scene::get_bone_joint(qzsdk::shape_class* shape, void* aux) {
  check("scene_interface::get_bone_joint", aux);
  shape_node& s = node_of(shape);
  if (!s.bone) throw std::logic_error("get_bone_joint on a shape that is no bone joint: " + s.name);
  return bone_interface(s);
}

void scene::enable_skin(qzsdk::shape_class* mesh, bool enable, void* aux) {
  check("scene_interface::enable_skin", aux);
  shape_node& m = node_of(mesh);
  if (!m.mesh) throw std::logic_error("enable_skin on a shape that is no polygon mesh: " + m.name);
  m.mesh->skin_enabled = enable;
}

void scene::bind_skin(qzsdk::shape_class* mesh, void* aux) {
  check("scene_interface::bind_skin", aux);
  shape_node& m = node_of(mesh);
  if (!m.mesh) throw std::logic_error("bind_skin on a shape that is no polygon mesh: " + m.name);
  // Only the call is counted; the mesh's points and skin_enabled stay as they are.
  ++m.mesh->bind_skin_calls;
}

qzsdk::ik_interface* scene::get_ik(void* aux) {
  check("scene_interface::get_ik", aux);
  return ik_.get();
}

qzsdk::camera_class* scene::get_camera(void* aux) {
  check("scene_interface::get_camera", aux);
  // Three choices in order: the selected shape's camera, the camera of the first active shape, and
  // the scene's own camera. The last one exists as long as the scene does, so the result is not
  // null.
  if (camera_selected_ && camera_selected_->camera) return camera_selected_->camera.get();
  if (!active_.empty() && active_.front()->camera) return active_.front()->camera.get();
  return &own_camera_;
}

qzsdk::camera_selection scene::get_camera_selection(void* aux) {
  check("scene_interface::get_camera_selection", aux);
  return camera_selected_ ? camera_selected_->self : nullptr;
}

void scene::set_camera_selection(qzsdk::camera_selection selection, void* aux) {
  check("scene_interface::set_camera_selection", aux);
  // Null clears the selection. A shape without a camera is stored as well, but get_camera passes
  // over it.
  camera_selected_ = node_or_null(selection);
}

// --- scene_interface: sequence and animation ---

bool scene::get_sequence_mode(void* aux) {
  check("scene_interface::get_sequence_mode", aux);
  return sequence_mode;
}

void scene::set_sequence_mode(bool on, void* aux) {
  check("scene_interface::set_sequence_mode", aux);
  sequence_mode = on;
}

float scene::get_sequence_time(void* aux) {
  check("scene_interface::get_sequence_time", aux);
  return sequence_time;
}

void scene::set_sequence_time(float time, void* aux) {
  check("scene_interface::set_sequence_time", aux);
  sequence_time = time;
}

void scene::set_sequence_length(int frames, int value, void* aux) {
  check("scene_interface::set_sequence_length", aux, {nullptr, frames});
  // Holds both arguments together, the frame count first.
  sequence_length = std::pair{frames, value};
}

qzsdk::animation_settings_interface* scene::get_animation_settings(void* aux) {
  check("scene_interface::get_animation_settings", aux);
  // One settings object serves the whole scene; it is made on the first call and handed out again
  // on later ones.
  if (!settings_) settings_ = host_.make<animation_settings_object>(*this);
  return settings_->hand_out();
}

}  // namespace kavri
