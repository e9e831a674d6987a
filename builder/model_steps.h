#pragma once
// The pieces that the PMD and the PMX builds share: the test of a bone name against a localised key and the
// face-group assignment. The per-format steps stay with each builder.
#include <cstdint>
#include <string>
#include <vector>

#include "qzsdk/kavri_interface.h"

namespace qzsdk {
class master_surface_class;
class polygon_mesh_class;
class scene_interface;
}  // namespace qzsdk

namespace model_build {

// Whether name is, byte for byte, the user's-language text of key; the text is asked afresh every time.
bool is_named(qzsdk::kavri_interface* host, const std::string& name, const char* key);

// One material's face group: its surface and how many faces, in mesh order, it takes.
struct face_group {
  qzsdk::master_surface_class* surface = nullptr;
  std::int64_t faces = 0;
};

// Appends one face group per entry with its surface, then gives the faces in order to the groups, each
// taking its share. A host failure prints "out of oreder at:" with the face index and ends the assignment;
// whatever it is, the build goes on.
void assign_face_groups(qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& mesh,
                        const std::vector<face_group>& groups);

}  // namespace model_build
