#include "builder/model_steps.h"

#include <boost/format.hpp>
#include <cstring>

#include "formats/common/print_message.h"
#include "plugin/localised_text.h"
#include "qzsdk/scene_interface.h"
#include "qzsdk/shape.h"

namespace model_build {

bool is_named(qzsdk::kavri_interface* host, const std::string& name, const char* key) {
  const char* text = localised_text(host, key);
  return text && name.size() == std::strlen(text) && std::memcmp(name.data(), text, name.size()) == 0;
}

void assign_face_groups(qzsdk::scene_interface* scene, qzsdk::polygon_mesh_class& mesh,
                        const std::vector<face_group>& groups) {
  for (std::size_t i = 0; i < groups.size(); ++i) {
    mesh.append_face_group();
    mesh.set_face_group_surface(static_cast<int>(i), groups[i].surface);
  }
  const int faces = mesh.get_number_of_faces();
  int face = 0;
  try {
    for (std::size_t group = 0; group < groups.size() && face < faces; ++group) {
      for (std::int64_t taken = 0; taken < groups[group].faces && face < faces; ++taken, ++face) {
        mesh.set_face_group(face, static_cast<int>(group));
      }
    }
  } catch (...) {
    print_message(scene, (boost::format("out of oreder at:%d") % face).str());
  }
}

}  // namespace model_build
