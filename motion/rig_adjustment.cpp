/*
 * Gives the parts of one kind of rig a correcting rotation and offset, and undoes for a part the
 * rotations given to its ancestors. create_adjust_table has to run first: it decides whether the
 * model is such a rig and fills adjust_table, which the rest searches by shape name.
 * reverse_adjust_cache multiplies the inverse rotations from the top of the tree down and
 * remembers them; chain_matrix turns the dad's product into a matrix, with which rechain_rotation
 * turns a key's axis.
 */
#include "motion/rig_adjustment.h"

#include <string>
#include <vector>

#include "motion/shape_search.h"
#include "plugin/localised_text.h"
#include "qzsdk/scene_interface.h"

namespace {

// The text that localised_text gives for key is the shape name the table is searched by. The
// offset ox, oy, oz is added to a key's position after to_host, so the import factor does not
// scale it.
struct rig_entry {
  const char* key;
  float w, x, y, z;
  float ox, oy, oz;
};

// In the order stored; a later entry whose text equals an earlier one replaces it.
constexpr rig_entry rig_entries[] = {
    {"center", 1, 0, 0, 0, 0, 30, 0},
    {"leg_R", 0.998115f, -0.00591991f, -0.0183054f, -0.0582741f, 0, 0, 0},
    {"knee_R", 0.99999f, -0.00422406f, 0.000450319f, -0.00174774f, 0, 0, 0},
    {"ankle_R", 0.997781f, -0.0246248f, 0.0117459f, 0.06073f, 0, 0, 0},
    {"elbow_R", 0.941116f, -0.213315f, 0.261504f, -0.0203146f, 0, 0, 0},
    {"fore1_R", 0.986402f, -0.0410123f, 0.0672994f, 0.144222f, 0, 0, 0},
    {"fore2_R", 0.997235f, 0.0359172f, 0.0391927f, 0.0519168f, 0, 0, 0},
    {"fore3_R", 0.998086f, 0.0298891f, 0.0326149f, 0.0432035f, 0, 0, 0},
    {"middle1_R", 0.991962f, 0.0633785f, 0.0494603f, 0.0977134f, 0, 0, 0},
    {"middle2_R", 0.998556f, 0.0269092f, 0.0209998f, 0.0414872f, 0, 0, 0},
    {"middle3_R", 0.999451f, 0.0165885f, 0.0129456f, 0.0255753f, 0, 0, 0},
    {"third1_R", 0.991265f, 0.113318f, 0.0286892f, 0.0610651f, 0, 0, 0},
    {"third2_R", 0.997189f, 0.0379254f, 0.0203092f, 0.0613486f, 0, 0, 0},
    {"third3_R", 0.999472f, 0.0164469f, 0.00880736f, 0.0266047f, 0, 0, 0},
    {"little1_R", 0.975113f, 0.199837f, 0.0317542f, 0.0906168f, 0, 0, 0},
    {"little2_R", 0.997969f, 0.0320646f, 0.00965822f, 0.0541954f, 0, 0, 0},
    {"little3_R", 0.999847f, 0.00880757f, 0.00265294f, 0.0148865f, 0, 0, 0},
    {"thumb1_R", 0.991723f, 0.0643099f, 0.0501873f, 0.0991496f, 0, 0, 0},
    {"thumb2_R", 0.982808f, -0.0863581f, 0.0254448f, 0.161195f, 0, 0, 0},
    {"thumb3_R", 0.99946f, 0.0292837f, -0.0036792f, -0.014439f, 0, 0, 0},
    {"TlegIK_R", 1, 0, 0, 0, 110, 0, 0},
    {"toeIK_R", 1, 0, 0, 0, 15, -37, -110},
    {"leg_L", 0.998115f, -0.00591991f, 0.0183054f, 0.0582741f, 0, 0, 0},
    {"knee_L", 0.99999f, -0.00422406f, -0.000450319f, 0.00174774f, 0, 0, 0},
    {"ankle_L", 0.997781f, -0.0246248f, -0.0117459f, -0.06073f, 0, 0, 0},
    {"elbow_L", 0.941116f, -0.213315f, -0.261504f, 0.0203146f, 0, 0, 0},
    {"fore1_L", 0.986402f, -0.0410123f, -0.0672994f, -0.144222f, 0, 0, 0},
    {"fore2_L", 0.997235f, 0.0359172f, -0.0391927f, -0.0519168f, 0, 0, 0},
    {"fore3_L", 0.998086f, 0.0298891f, -0.0326149f, -0.0432035f, 0, 0, 0},
    {"middle1_L", 0.991962f, 0.0633785f, -0.0494603f, -0.0977134f, 0, 0, 0},
    {"middle2_L", 0.998556f, 0.0269092f, -0.0209998f, -0.0414872f, 0, 0, 0},
    {"middle3_L", 0.999451f, 0.0165885f, -0.0129456f, -0.0255753f, 0, 0, 0},
    {"third1_L", 0.991265f, 0.113318f, -0.0286892f, -0.0610651f, 0, 0, 0},
    {"third2_L", 0.997189f, 0.0379254f, -0.0203092f, -0.0613486f, 0, 0, 0},
    {"third3_L", 0.999472f, 0.0164469f, -0.00880736f, -0.0266047f, 0, 0, 0},
    {"little1_L", 0.975113f, 0.199837f, -0.0317542f, -0.0906168f, 0, 0, 0},
    {"little2_L", 0.997969f, 0.0320646f, -0.00965822f, -0.0541954f, 0, 0, 0},
    {"little3_L", 0.999847f, 0.00880757f, -0.00265294f, -0.0148865f, 0, 0, 0},
    {"thumb1_L", 0.991723f, 0.0643099f, -0.0501873f, -0.0991496f, 0, 0, 0},
    {"thumb2_L", 0.982808f, -0.0863581f, -0.0254448f, -0.161195f, 0, 0, 0},
    {"thumb3_L", 0.99946f, 0.0292837f, 0.0036792f, 0.014439f, 0, 0, 0},
    {"TlegIK_L", 1, 0, 0, 0, -110, 0, 0},
    {"toeIK_L", 1, 0, 0, 0, -15, -37, -110},
};

// This is the inverse only for a quaternion of length 1, as the table's rows are to within
// rounding.
qzsdk::quaternion_class conjugate(const qzsdk::quaternion_class& q) {
  return {q.w, -q.x, -q.y, -q.z};
}

}  // namespace

void vmd_importer::create_adjust_table(qzsdk::scene_interface* scene, qzsdk::part_class* root) {
  // Clearing comes before the test, so a model without a lower_bodyR part ends with an empty table
  // and not with the entries of an earlier call.
  adjust_table.clear();
  uses_adjust_table = get_shape_by_name(root, localised_text(scene, "lower_bodyR")) != nullptr;
  if (!uses_adjust_table) return;
  for (const rig_entry& e : rig_entries) {
    adjust_table.insert_or_assign(localised_text(scene, e.key),
                                  rig_values{{e.w, e.x, e.y, e.z}, {e.ox, e.oy, e.oz}});
  }
}

// The cache lives for this one call, so the walk to the top of the tree is made afresh each time;
// motion_writer keeps one cache for its whole run.
qzsdk::quaternion_class vmd_importer::get_reverse_adjust_rotation(qzsdk::shape_class* part) const {
  return reverse_adjust_cache(*this).get(part);
}

qzsdk::quaternion_class vmd_importer::get_makehuman_type_rotaion(qzsdk::shape_class* part,
                                                                 qzsdk::quaternion_class q) const {
  const std::optional<qzsdk::mat4> chain = reverse_adjust_cache(*this).chain_matrix(part);
  return chain ? rechain_rotation(*chain, q) : q;
}

// The vector (x, y, z) is the axis scaled by the sine of half the angle, so a rotation matrix
// changes only the axis and w can stay. With a half turn about z as chain, (1, 0, 0) becomes (-1,
// 0, 0): a turn about x then runs the other way.
qzsdk::quaternion_class rechain_rotation(const qzsdk::mat4& chain, const qzsdk::quaternion_class& q) {
  const qz::vec3 v = chain.transform_direction({q.x, q.y, q.z});
  return {q.w, v.x, v.y, v.z};
}

qzsdk::quaternion_class reverse_adjust_cache::get(qzsdk::shape_class* part) {
  // Up to the first shape known (or the top of the tree), then down again: r(s) = c(s) ⊗ r(dad), r(top) = c.
  std::vector<qzsdk::shape_class*> chain;
  qzsdk::quaternion_class result;
  bool have_dad_value = false;
  for (qzsdk::shape_class* s = part;;) {
    const auto it = known_.find(s);
    if (it != known_.end()) {
      result = it->second;
      have_dad_value = true;
      break;
    }
    chain.push_back(s);
    qzsdk::shape_class* dad = s->has_dad() ? s->get_dad() : nullptr;
    if (!dad) break;
    s = dad;
  }
  // A part is known only once its value is: the first shape of the chain found known is the dad of the last.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const auto entry = importer_.adjust_table.find(std::string(shape_name_of(*it)));
    const qzsdk::quaternion_class c =
        entry == importer_.adjust_table.end() ? qzsdk::quaternion_class{} : conjugate(entry->second.rotation);
    // The shape's own factor goes on the left. With knee_R right below leg_R this gives
    // inverse(knee) * inverse(leg), which is the inverse of leg * knee. A shape without a table
    // entry passes its dad's value on.
    result = have_dad_value ? c * result : c;
    have_dad_value = true;
    // Values are kept as long as the cache, so neither adjust_table nor the tree above a known
    // shape may change while it is in use.
    known_.emplace(*it, result);
  }
  return result;
}

// Starting at the dad leaves the part's own table rotation out, which set_bone_frames multiplies
// in itself. A top shape has no ancestors to undo, so its rotation is not rechained.
std::optional<qzsdk::mat4> reverse_adjust_cache::chain_matrix(qzsdk::shape_class* part) {
  qzsdk::shape_class* dad = part->has_dad() ? part->get_dad() : nullptr;
  if (!dad) return std::nullopt;
  return qzsdk::mat4::from_quaternion(get(dad));
}
