// The PMX text dump: every line of a small model, the short form's cuts, the word tables.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/formats/pmx/pmx_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Every dump gets a new host, so the returned messages are those of this one call, in the order
// they were printed.
Lines dump(const pmx::PmxModel& model, bool simple) {
  kavri::host host(test_options());
  model.Print(host.host_interface(), simple);
  return host.message_texts();
}

// Prints a single record without the model around it. The 0 is the record's index, which is why
// the expected lines begin with index 0.
template <class Record>
Lines dump_one(const Record& record) {
  kavri::host host(test_options());
  record.Print(host.host_interface(), 0);
  return host.message_texts();
}

// Builds a model with at least one record in each section, with values chosen to reach the
// different branches of the dump. The expected lines of DumpsEveryRecordWithItsFormat follow these
// values one by one, so a change here needs the same change there.
pmx::PmxModel small_model() {
  pmx::PmxModel m;
  m.meshs.name = "モデル";
  m.meshs.e_name = "model";
  m.meshs.comment = "c";
  m.meshs.e_comment = "ec";
  pmx::PmxVertex v;
  v.pos = {1, 2, 3};
  v.normal = {0, 1, 0};
  v.uv[0] = 0.5f;
  v.uv[1] = 0.25f;
  v.uva.resize(1);
  v.skinning_type = 1;
  // Type 1 has two bones and one stored weight. The dump works out the second as 1 - 0.25, so 0.75
  // is expected for bone 7.
  v.bone_index = {3, 7};
  v.weight = {0.25f};
  m.meshs.vertices = {v};
  m.meshs.indices = {0, 0, 0, 1};  // the one index beyond the last whole face is not printed

  pmx::PmxImage image;
  image.name = "tex.png";
  m.images = {image};

  pmx::PmxMaterial mat;
  mat.diffuse[0] = 1;
  mat.diffuse[1] = 0.5f;
  mat.diffuse[2] = 0.25f;
  mat.alpha = 1;
  mat.specularity = 5;
  std::fill(std::begin(mat.ambient), std::end(mat.ambient), 0.5f);
  mat.edge_color[3] = 1;
  mat.edge_size = 1;
  mat.face_index_count = 3;
  // Printed with zeros to a width of four, sign included: -1 becomes -001.
  mat.texture_index = -1;
  mat.toon_flag = 1;
  // The material line has no place for this index, so the 9 must not turn up in the expected text.
  mat.toon_index = 9;
  mat.memo = "m";
  // The flag is printed in hexadecimal, as 001f, unlike the sphere and toon numbers before it.
  mat.flag = 0x1F;
  m.materials = {mat};

  pmx::PmxBone ik;
  ik.name = "センター";
  ik.e_name = "center";
  ik.pos = {0, 1, 0};
  ik.parent = -1;
  // 0x0027 is rotate (0x02), move (0x04), son given as a bone index (0x01) and IK (0x20). The
  // display and edit bits are clear, which gives Hide and Noedit, and the IK bit brings the IK
  // lines.
  ik.flag = 0x0027;
  ik.son_target_index = 1;
  ik.ik_target = 2;
  ik.ik_loop = 40;
  ik.ik_angle_limit = 0.5f;
  pmx::PmxIkLink limited;
  limited.target = 1;
  limited.angle_lock = 1;
  limited.max_radian = {1, 0, 0};
  limited.min_radian = {-1, 0, 0};
  pmx::PmxIkLink free;
  // Only the value 1 counts as a locked angle. The 2 prints as no lock and without limits, so a
  // dump that tested for nonzero would fail here.
  free.angle_lock = 2;
  ik.ik_links = {limited, free};
  pmx::PmxBone blocks;
  blocks.name = "b";
  blocks.e_name = "b2";
  blocks.level = 1;
  // 0x3D08 sets display (0x0008), rotation grant (0x0100), fixed axis (0x0400), local axes
  // (0x0800), physics (0x1000) and outer parent (0x2000). Each of the optional blocks prints a
  // line of its own, and the clear lowest bit selects the direction instead of the index for the
  // son.
  blocks.flag = 0x3D08;
  blocks.son_target_index = -1;
  blocks.son_direction = {0, 0, 1};
  blocks.grant_weight = 0.5f;
  blocks.lock_axis = {1, 0, 0};
  blocks.local_x_axis = {1, 0, 0};
  blocks.local_z_axis = {0, 0, 1};
  blocks.outer_parent_key = 7;
  m.bones = {ik, blocks};

  pmx::PmxMorph flip;
  flip.name = "flip";
  flip.e_name = "f";
  flip.category = 4;
  flip.type = 9;
  flip.offset_number = 1;
  // A flip morph prints its heading line only: the one offset here shows up in the offset number
  // but gets no line.
  flip.flip_offsets.resize(1);
  pmx::PmxMorph bone;
  bone.name = "bone";
  bone.e_name = "b";
  bone.category = 1;
  bone.type = 2;
  // The heading prints this number as stored, while the offset lines follow the size of the
  // vector, so both have to be set for a consistent dump.
  bone.offset_number = 1;
  bone.bone_offsets.resize(1);
  bone.bone_offsets[0].bone_index = 1;
  // Category 7 and type 11 lie outside the word tables and are printed as numbers.
  pmx::PmxMorph odd;
  odd.name = "odd";
  odd.category = 7;
  odd.type = 11;
  m.morphs = {flip, bone, odd};

  pmx::PmxFrame frame;
  frame.name = "Root";
  frame.e_name = "R";
  frame.frame_flag = 1;
  frame.elements = {{0, 0}, {1, 2}};
  m.frames = {frame};

  pmx::PmxRigidBody body;
  body.name = "r";
  body.e_name = "re";
  body.target_bone = -1;
  body.group_index = 2;
  // The mask is printed in decimal, so 0xFFFF appears as 65535.
  body.mask = 0xFFFF;
  // Shape 3 and, below, rigid type 7 have no word and appear as numbers.
  body.shape = 3;
  body.size = {1, 1, 1};
  body.weight = 1;
  body.l_damp = body.a_damp = body.friction = 0.5f;
  body.rigid_type = 7;
  m.rigid_bodies = {body};

  pmx::PmxJoint joint;
  joint.name = "j";
  joint.e_name = "je";
  // Joint type 4 has an empty word in the table, so nothing stands between "type:" and the next
  // field.
  joint.type = 4;
  joint.param.rigid_body_b = -1;
  // The vectors are listed in the order in which the joint line prints them. Their x values run
  // from 1 to 8, so a swapped pair shows in the line.
  qz::vec3* vectors[] = {
      &joint.param.position,         &joint.param.orientation,          &joint.param.move_limit_lower,
      &joint.param.move_limit_upper, &joint.param.rotation_limit_lower, &joint.param.rotation_limit_upper,
      &joint.param.spring_move,      &joint.param.spring_rotation};
  for (int i = 0; i < 8; ++i) vectors[i]->x = static_cast<float>(i + 1);
  m.joints = {joint};

  pmx::PmxSoftBody soft;
  soft.name = "s";
  soft.e_name = "se";
  soft.material_index = 1;
  soft.group = 2;
  soft.mask = 3;
  soft.flag = 4;
  soft.blink_distance = 5;
  soft.cluster_count = 6;
  soft.mass = 0.5f;
  soft.collision_margin = 0.25f;
  soft.aero_model = 1;
  // The coefficients are listed in print order and get 1 to 18, so VCF prints 1.000000 and
  // SS_SPLT_CL prints 18.000000.
  float* floats[] = {&soft.VCF,        &soft.DP,         &soft.DG,        &soft.LF,      &soft.PR,
                     &soft.VC,         &soft.DF,         &soft.MT,        &soft.CHR,     &soft.KHR,
                     &soft.SHR,        &soft.AHR,        &soft.SRHR_CL,   &soft.SKHR_CL, &soft.SSHR_CL,
                     &soft.SR_SPLT_CL, &soft.SK_SPLT_CL, &soft.SS_SPLT_CL};
  for (int i = 0; i < 18; ++i) *floats[i] = static_cast<float>(i + 1);
  soft.V_IT = 1;
  soft.P_IT = 2;
  soft.D_IT = 3;
  soft.C_IT = 4;
  // These three are printed with six decimals, unlike the four iteration counts above, which are
  // printed as whole numbers.
  soft.LST = 1;
  soft.AST = 2;
  soft.VST = 3;
  soft.anchors = {{0, 255, true}};
  soft.pins = {3};
  m.soft_bodies = {soft};
  return m;
}

TEST(pmx_print, DumpsEveryRecordWithItsFormat) {
  // The odd spellings, the double spaces and the padding are part of the expected format and are
  // compared character by character.
  const Lines expected = {
      "Model name:モデル e name:model comment:c e comment:ec",
      "Vertices size:     1",
      "Index:     0 pos[1.000000,2.000000,3.000000] normal[0.000000,1.000000,0.000000] uv[0.500000,0.250000] uva "
      "size:1 skinning_type:1",
      "skinning type BDEF2 bone index0:     3 weight:0.250000 bone index1:     7 weight:0.750000",
      "Fices size:     1",
      "     0: indices:[     0 ,      0 ,      0]",
      "Textures size:   1",
      "Texture name:tex.png ",
      "Materials size:   1",
      "index:   0 diffuse[1.000000,0.500000,0.250000] alpha:1.000000 specu[0.000000,0.000000,0.000000] "
      "spcl:5.000000 ambini[0.500000,0.500000,0.500000] edge color[0.000000,0.000000,0.000000,1.000000] edge "
      "size:1.000000 face index count:     3 texture index:-001 sphere index:0000 sphere mode:0000 toon flag:0001 "
      "memo:m flag:001f",
      "Bones size:   2",
      "Index:     0 bone name:センター e_name:center pos[0.000000,1.000000,0.000000] parent: -1 level: 0 Flag[Rot "
      ":Mov :Hide :Noedit : Local:Other* : Rot:X :X : LodRock:X : LocalRod:X : Phyg:X : OutDad:X ]",
      "Son target index:     1",
      "IK target:     2 IK Loop:    40 IK angle limit:0.500000 IK link number:     2",
      "IK link target:     1 Angle lock:True max ardian[1.000000,0.000000,0.000000] "
      "min_radian[-1.000000,0.000000,0.000000]",
      "IK link target:     0 No Angle lock",
      "Index:     1 bone name:b e_name:b2 pos[0.000000,0.000000,0.000000] parent:  0 level: 1 Flag[ : :Disp "
      ":Noedit : Local:Other* : Rot:O :X : LodRock:O : LocalRod:O : Phyg:O : OutDad:O ]",
      "Son direction[0.000000,0.000000,1.000000]",
      "Grant parent index:     0 Grant weight:0.500000",
      "Lock axis orientation[1.000000,0.000000,0.000000]",
      "Local Xaxis[1.000000,0.000000,0.000000] Zaxis[0.000000,0.000000,1.000000]",
      "Outer parent Key index:     7",
      "Morphs size:   3",
      "index:   0 Morph name:flip e name:f Type:Flip Caterory:Other offset number:     1",
      "index:   1 Morph name:bone e name:b Type:Bone Caterory:Eyebrow offset number:     1",
      "Bone index:     1 translation[0.000000, 0.000000, 0.000000] rotaion[0.000000, 0.000000, 0.000000, "
      "1.000000]",
      "index:   2 Morph name:odd e name: Type:11 Caterory:7 offset number:     0",
      "Frame size:   1",
      "  index:   0 frame name:Root e name:R frame flag:  1 elements size:    2",
      "    index:   0 element target:  0 index:     0",
      "    index:   1 element target:  1 index:     2",
      "Rigid Bodies size:   1",
      "index:   0 RigidBody name:r e name:re target bone:  -1 group index:  2 mask:65535 shape:3 rigid type:7 "
      "size[1.000000,1.000000,1.000000] position[0.000000,0.000000,0.000000] "
      "orientation[0.000000,0.000000,0.000000] weight:1.000000 l damp:0.500000 a damp:0.500000 "
      "restitution:0.000000 frictin:0.500000",
      "Joints size:   1",
      "index:   0 joint name:j e name je type: rigid body 1:  0 2: -1 position[1.000000,0.000000,0.000000] "
      "orientation[2.000000,0.000000,0.000000] limitation move min[3.000000,0.000000,0.000000] "
      "max[4.000000,0.000000,0.000000] rotation min[5.000000,0.000000,0.000000] max[6.000000,0.000000,0.000000] "
      "spring coefficient move[7.000000,0.000000,0.000000] rotation[8.000000,0.000000,0.000000]",
      "Soft body size:   1",
      "index:   0 name:s e name  sehape type:TriMesh material index:  1 group  2 mask:    3 flag:4 "
      "blink_distance:     5 cluster_count:     6 mass:0.500000 collisioni margin:0.250000 aero model:     1 "
      "VCF:1.000000 DP:2.000000 DG:3.000000 LF:4.000000 PR:5.000000 VC:6.000000 DF:7.000000 MT:8.000000 "
      "CHR:9.000000 KHR:10.000000 SHR:11.000000 AHR:12.000000 SRHR_CL:13.000000 SKHR_CL:14.000000 "
      "SSHR_CL:15.000000 SR_SPLT_CL:16.000000 SK_SPLT_CL:17.000000 SS_SPLT_CL:18.000000 V_IT:     1 P_IT:     2 "
      "D_IT:     3 c_IT:     4 LST:1.000000 AST:2.000000 VST:3.000000",
      "relatedrigid body:     0 related vertex:   255 is_near:Yes",
      "index:     3",
  };
  const pmx::PmxModel model = small_model();
  const Lines full = dump(model, false);
  // The sizes must agree before the loop, because it uses the index of an expected line for both
  // lists.
  ASSERT_EQ(full.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(full[i], expected[i]) << "line " << i;
  EXPECT_EQ(dump(model, true), full);  // no list is longer than eleven
}

// Every field a different value, so that two fields printed in each other's place, or a field printed as
// zero, changes a line.
TEST(pmx_print, FieldsWithDistinctValuesLandInTheirOwnPlaces) {
  float next = 1;
  // Gives its arguments the next numbers from left to right. The counter is captured by reference
  // and runs on from call to call until next is set back to 1, so the fields have to be passed in
  // the order in which they are printed.
  auto fill = [&next](auto&... fields) { ((fields = next++), ...); };

  pmx::PmxMaterial mat;
  fill(mat.diffuse[0], mat.diffuse[1], mat.diffuse[2], mat.alpha, mat.specular[0], mat.specular[1],
       mat.specular[2], mat.specularity, mat.ambient[0], mat.ambient[1], mat.ambient[2], mat.edge_color[0],
       mat.edge_color[1], mat.edge_color[2], mat.edge_color[3], mat.edge_size);
  // The whole-number fields continue by hand after the 16 values of fill, so they too differ from
  // every float before them.
  mat.face_index_count = 17;
  mat.texture_index = 18;
  mat.sphere_index = 19;
  mat.sphere_mode = 2;
  mat.toon_flag = 1;
  mat.memo = "m";
  mat.flag = 0x15;
  EXPECT_EQ(dump_one(mat),
            Lines{"index:   0 diffuse[1.000000,2.000000,3.000000] alpha:4.000000 specu[5.000000,6.000000,7.000000] "
                  "spcl:8.000000 ambini[9.000000,10.000000,11.000000] edge color[12.000000,13.000000,14.000000,"
                  "15.000000] edge size:16.000000 face index count:    17 texture index:0018 sphere index:0019 "
                  "sphere mode:0002 toon flag:0001 memo:m flag:0015"});

  // From here the counter runs through three morphs: the vertex offset gets 1 to 3, the UV offset
  // 4 to 7 and the material offset 8 to 18. Changing the order of the fill calls changes all the
  // lines after it.
  next = 1;
  pmx::PmxMorph group;
  group.type = 0;
  group.group_offsets.resize(1);
  group.group_offsets[0].morph_index = 3;
  group.group_offsets[0].weight = 0.75f;
  pmx::PmxMorph vertex;
  vertex.type = 1;
  vertex.vertex_offsets.resize(1);
  vertex.vertex_offsets[0].vertex_index = 4;
  fill(vertex.vertex_offsets[0].offset.x, vertex.vertex_offsets[0].offset.y, vertex.vertex_offsets[0].offset.z);
  pmx::PmxMorph uv;
  uv.type = 3;
  uv.uv_offsets.resize(1);
  pmx::PmxMorphUVOffset& u = uv.uv_offsets[0];
  u.vertex_index = 5;
  fill(u.offset[0], u.offset[1], u.offset[2], u.offset[3]);
  pmx::PmxMorph material;
  material.type = 8;
  material.material_offsets.resize(1);
  pmx::PmxMorphMaterialOffset& o = material.material_offsets[0];
  o.material_index = 6;
  // The fourth diffuse value is the one printed as alpha, here 11.
  fill(o.diffuse[0], o.diffuse[1], o.diffuse[2], o.diffuse[3], o.specular[0], o.specular[1], o.specular[2],
       o.specularity, o.ambient[0], o.ambient[1], o.ambient[2]);
  auto offset_line = [](const pmx::PmxMorph& morph) { return dump_one(morph).at(1); };
  EXPECT_EQ(offset_line(group), "Morph index:     3 morph weight:0.750000");
  EXPECT_EQ(offset_line(vertex), "Vertex index:     4 VertexOffset[1.000000, 2.000000, 3.000000]");
  EXPECT_EQ(offset_line(uv), "Vertex index:     5 UVOffset[4.000000, 5.000000, 6.000000, 7.000000]");
  EXPECT_EQ(offset_line(material),
            "Material index:     6 diffuse[8.000000, 9.000000, 10.000000] alpha:11.000000 specular[12.000000, "
            "13.000000, 14.000000] specularity:15.000000 ambient[16.000000, 17.000000, 18.000000]");

  next = 1;
  pmx::PmxRigidBody body;
  // The numbers differ from each other, while shape 1 and rigid type 2 are printed as the words
  // box and ConnectedPhysics.
  body.target_bone = 4;
  body.group_index = 5;
  body.mask = 6;
  body.shape = 1;
  body.rigid_type = 2;
  fill(body.size.x, body.size.y, body.size.z, body.position.x, body.position.y, body.position.z,
       body.orientation.x, body.orientation.y, body.orientation.z, body.weight, body.l_damp, body.a_damp,
       body.restitution, body.friction);
  EXPECT_EQ(dump_one(body),
            Lines{"index:   0 RigidBody name: e name: target bone:   4 group index:  5 mask:   6 shape:box rigid "
                  "type:ConnectedPhysics size[1.000000,2.000000,3.000000] position[4.000000,5.000000,6.000000] "
                  "orientation[7.000000,8.000000,9.000000] weight:10.000000 l damp:11.000000 a damp:12.000000 "
                  "restitution:13.000000 frictin:14.000000"});

  next = 1;
  pmx::PmxJoint joint;
  joint.param.rigid_body_a = 2;
  joint.param.rigid_body_b = 3;
  // Eight vectors of three fields take the values 1 to 24, so each component of the line can be
  // told apart.
  for (qz::vec3* v : {&joint.param.position, &joint.param.orientation, &joint.param.move_limit_lower,
                      &joint.param.move_limit_upper, &joint.param.rotation_limit_lower,
                      &joint.param.rotation_limit_upper, &joint.param.spring_move, &joint.param.spring_rotation})
    fill(v->x, v->y, v->z);
  EXPECT_EQ(dump_one(joint),
            Lines{"index:   0 joint name: e name  type:Generic6DofSpring rigid body 1:  2 2:  3 "
                  "position[1.000000,2.000000,3.000000] orientation[4.000000,5.000000,6.000000] limitation move "
                  "min[7.000000,8.000000,9.000000] max[10.000000,11.000000,12.000000] rotation "
                  "min[13.000000,14.000000,15.000000] max[16.000000,17.000000,18.000000] spring coefficient "
                  "move[19.000000,20.000000,21.000000] rotation[22.000000,23.000000,24.000000]"});
}

// The second line of a vertex depends on its skinning type. The same four bones and weights are
// used for all types, so the expected lines show which of them each type prints.
TEST(pmx_print, VertexWeightLineByType) {
  struct Case {
    std::uint8_t type;
    const char* line;  // null: no second line
  };
  // Type 0 prints one bone and no weight. Types 2 and 4 share one format, and type 3 prints only
  // the first weight. Type 5 has no format and gives no line. A bone index of -1 is printed like
  // the others, not skipped.
  const Case cases[] = {
      {0, "skinning type BDEF1 bone index:     4"},
      {2,
       "skinning type BDEF4 bone index0:     4 weight:0.500000 bone index1:    -1 weight:0.250000 bone index2:  "
       "   6 weight:0.125000 bone index3:     7 weight:0.125000 "},
      {4,
       "skinning type BDEF4 bone index0:     4 weight:0.500000 bone index1:    -1 weight:0.250000 bone index2:  "
       "   6 weight:0.125000 bone index3:     7 weight:0.125000 "},
      {3, "skinning type SDEF  bone index0:     4 weight:0.500000 bone index1:    -1"},
      {5, nullptr},
  };
  for (const Case& c : cases) {
    pmx::PmxVertex v;
    v.skinning_type = c.type;
    v.bone_index = {4, -1, 6, 7};
    v.weight = {0.5f, 0.25f, 0.125f, 0.125f};
    const Lines lines = dump_one(v);
    // The count is asserted first, since lines[1] exists only for the types that have a second
    // line.
    ASSERT_EQ(lines.size(), c.line ? 2u : 1u) << int{c.type};
    EXPECT_NE(lines[0].find("skinning_type:" + std::to_string(c.type)), std::string::npos);
    if (c.line) {
      EXPECT_EQ(lines[1], c.line);
    }
  }
}

// Searching backwards from position 0 can match only at the start, so this is a test for the
// prefix. It respects case, which the callers use to tell "Index:" from "index:".
std::size_t count_starting(const Lines& lines, const std::string& prefix) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Counts whole lines only, so "...." does not match the indented dots of a frame's elements.
std::size_t count_equal(const Lines& lines, const std::string& text) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

// The limit is eleven entries: a list of 11 is complete, while one of 12 or 30 shows 11 entries
// and then a single line of dots. The full form shows all 12.
TEST(pmx_print, SimpleFormCutsEveryListAfterElevenEntries) {
  struct Case {
    int entries;
    bool simple;
    std::size_t shown;
    bool dots;
  };
  const Case cases[] = {{11, true, 11, false}, {12, true, 11, true}, {12, false, 12, false}, {30, true, 11, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << (c.simple ? " simple" : " full"));
    pmx::PmxModel m;
    m.bones.resize(static_cast<std::size_t>(c.entries));
    // Three indices make one face, so the face list has as many entries as the other lists.
    m.meshs.indices.assign(static_cast<std::size_t>(c.entries) * 3, 0);
    m.materials.resize(static_cast<std::size_t>(c.entries));
    m.soft_bodies.resize(static_cast<std::size_t>(c.entries));
    const Lines lines = dump(m, c.simple);
    // Vertices also start with a capital "Index:", so the model must have none for this to count
    // only bones.
    EXPECT_EQ(count_starting(lines, "Index:"), c.shown);      // bones
    EXPECT_EQ(count_starting(lines, "index:"), 2 * c.shown);  // materials and soft bodies
    // A face line starts with its number, so it is recognised by text from its middle.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find(": indices:[") != std::string::npos; }),
              static_cast<std::ptrdiff_t>(c.shown));
    EXPECT_EQ(count_equal(lines, "...."), c.dots ? 4u : 0u);  // faces, materials, bones, soft bodies
    // The line before the morph heading is the last of the bones. Uncut, that is the direction
    // line of the last bone, because a bone with no flags prints its son as a direction.
    const auto morphs = std::find(lines.begin(), lines.end(), "Morphs size:   0");
    ASSERT_NE(morphs, lines.end());
    EXPECT_EQ(*(morphs - 1), c.dots ? "...." : "Son direction[0.000000,0.000000,0.000000]");
    if (c.dots) {
      // Soft bodies are the last section, so their dots end the whole dump.
      EXPECT_EQ(lines.back(), "....");
    }
  }
}

// The lists inside a record have their own rules: IK links, group offsets, anchors and pins are
// printed in full in both forms, vertex offsets stop at 21 in both, and the elements of a frame
// are cut at 11 in the simple form only.
TEST(pmx_print, RecordInternalListsAreNeverCutExceptVertexMorphOffsets) {
  pmx::PmxModel m;
  pmx::PmxBone bone;
  // The IK bit is needed here, as the links are printed as part of the IK block.
  bone.flag = 0x0020;
  bone.ik_links.resize(15);
  m.bones = {bone};
  pmx::PmxMorph vertex;
  vertex.type = 1;
  // More than 21, so that the fixed limit of this list is reached.
  vertex.vertex_offsets.resize(30);
  pmx::PmxMorph group;
  group.type = 0;
  group.group_offsets.resize(15);
  m.morphs = {vertex, group};
  pmx::PmxFrame frame;
  frame.elements.resize(20);
  m.frames = {frame};
  pmx::PmxSoftBody soft;
  soft.anchors.resize(14);
  soft.pins.resize(13);
  m.soft_bodies = {soft};
  for (bool simple : {true, false}) {
    SCOPED_TRACE(simple ? "simple" : "full");
    const Lines lines = dump(m, simple);
    EXPECT_EQ(count_starting(lines, "IK link target:"), 15u);
    EXPECT_EQ(count_starting(lines, "Vertex index:"), 21u);
    EXPECT_EQ(count_starting(lines, "Morph index:"), 15u);
    EXPECT_EQ(count_starting(lines, "relatedrigid body:"), 14u);
    // The pin number is padded to six places, wider than the index in the morph and soft body
    // lines, so the five spaces in the prefix pick out the pins alone.
    EXPECT_EQ(count_starting(lines, "index:     0"), 13u);  // pins
    // Elements are indented by four spaces and the frame's own line by two, so the frame is not
    // counted.
    EXPECT_EQ(count_starting(lines, "    index:"), simple ? 11u : 20u);
    EXPECT_EQ(count_equal(lines, "    ...."), simple ? 1u : 0u);
    // The top-level lists are short, and the vertex offsets stop at their limit without adding a
    // plain line of dots.
    EXPECT_EQ(count_equal(lines, "...."), 0u);
  }
}

// Checks words from the type tables together with values just past their ends, which must come out
// as plain numbers. The highest value of a byte, 255, is tried for the morph.
TEST(pmx_print, WordTablesAndBytesOutsideThem) {
  struct Case {
    std::string line;
    std::string expected;
  };
  // The helpers return only the first line of a record, the one that holds the words.
  auto morph = [](std::uint8_t type, std::uint8_t category) {
    pmx::PmxMorph m;
    m.type = type;
    m.category = category;
    return dump_one(m).at(0);
  };
  auto rigid = [](std::uint8_t shape, std::uint8_t mode) {
    pmx::PmxRigidBody r;
    r.shape = shape;
    r.rigid_type = mode;
    return dump_one(r).at(0);
  };
  auto joint = [](std::uint8_t type) {
    pmx::PmxJoint j;
    j.type = type;
    return dump_one(j).at(0);
  };
  auto soft = [](std::uint8_t shape) {
    pmx::PmxSoftBody s;
    s.shape_type = shape;
    return dump_one(s).at(0);
  };
  // Most of the fragments run on to the following space or word, so that a longer word or number
  // cannot pass for the expected one. Joint type 4 lies inside its table with an empty word,
  // whereas 7 lies past the end and gives a number.
  const Case cases[] = {
      {morph(0, 0), "Type:Group Caterory:ReservedCategory "},
      {morph(7, 3), "Type:AdditionalUV4 Caterory:Mouth "},
      {morph(8, 2), "Type:Matrial Caterory:Eye "},
      {morph(10, 5), "Type:Impulse Caterory:5 "},
      {morph(255, 255), "Type:255 Caterory:255 "},
      {rigid(0, 0), "shape:shpere rigid type:BoneConnected "},
      {rigid(2, 2), "shape:capusel rigid type:ConnectedPhysics "},
      {rigid(3, 3), "shape:3 rigid type:3 "},
      {joint(0), "type:Generic6DofSpring rigid"},
      {joint(3), "type:ConeTwist rigid"},
      {joint(4), "type: rigid"},
      {joint(6), "type:Hinge rigid"},
      {joint(7), "type:7 rigid"},
      {soft(1), "hape type:Rope material"},
      {soft(2), "hape type:2 material"},
  };
  for (const Case& c : cases) EXPECT_NE(c.line.find(c.expected), std::string::npos) << c.line;
}

// The simple form of an empty model still prints every heading with its count of zero, and no
// dots.
TEST(pmx_print, AnEmptyModelPrintsOnlyItsCountLines) {
  const Lines lines = dump(pmx::PmxModel{}, true);
  const Lines expected = {"Model name: e name: comment: e comment:",
                          "Vertices size:     0",
                          "Fices size:     0",
                          "Textures size:   0",
                          "Materials size:   0",
                          "Bones size:   0",
                          "Morphs size:   0",
                          "Frame size:   0",
                          "Rigid Bodies size:   0",
                          "Joints size:   0",
                          "Soft body size:   0"};
  EXPECT_EQ(lines, expected);
}

// Writes a sample model, reads it back and compares the two dumps, once for each text encoding and
// with index sizes of 1 and 4. A field that is lost or moved on the way shows as a different line
// if the dump prints it.
TEST(pmx_print, DumpOfAReadModelMatchesTheRecordItCameFrom) {
  for (const pmx::PmxSetting& setting : {pmx_writer::setting(0, 1), pmx_writer::setting(1, 4, 2)}) {
    const pmx::PmxModel model = pmx_writer::sample_model(setting);
    const auto loaded = pmx_test::read(pmx_test::write_body(model));
    // A read that failed partway would leave a partial model, so its dump is compared only after a
    // read without error.
    ASSERT_EQ(loaded.result, nullptr);
    EXPECT_EQ(dump(loaded.model, false), dump(model, false));
  }
}

}  // namespace
