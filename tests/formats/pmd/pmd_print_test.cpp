// The PMD text dump: its lines byte for byte, the simple-mode cut, labels and the dump target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/formats/pmd/pmd_test_support.h"

namespace {

// Prints into the caller's host, or into a private one when the texts are all that is wanted. The
// lines are returned by value, so they outlive the private host. Pass a host to inspect its calls
// afterwards.
std::vector<std::string> dump(const pmd::PmdModel& model, bool simple, kavri::host* with = nullptr) {
  kavri::host own(pmd_test::cp932_options());
  kavri::host& host = with ? *with : own;
  model.Print(host.scene(), simple);
  return host.message_texts();
}

// Recognizes the line that opens a list by its prefix. The face list and the morph display list
// both open with "Faces indices size:", so one prefix serves the two.
bool is_count_line(const std::string& line) {
  for (const char* count : {"Vertices size:", "Faces indices size:", "Materials size:", "Bones size:", "Iks size:",
                            "Face morph size:", "Bone disp name size:", "Bone disp size:", "toon file name size:",
                            "Rigid bodies size:", "Constraints size:"}) {
    if (line.starts_with(count)) return true;
  }
  return false;
}

// The lines of the list whose count line starts with `count_line` (its first such list).
std::vector<std::string> entries_after(const std::vector<std::string>& lines, const std::string& count_line) {
  std::vector<std::string> found;
  bool in = false;
  for (const auto& line : lines) {
    // The order of the three tests matters: the end is checked before the line is stored, and the
    // flag is raised last, so neither the list's own count line nor the next one lands in the
    // result.
    if (in && is_count_line(line)) break;
    if (in) found.push_back(line);
    if (line.starts_with(count_line)) in = true;
  }
  return found;
}

TEST(pmd_print, WritesEveryRecordOfTheModelInOrder) {
  // Neighbouring literals with no comma between them join into one line, so a comma added or lost
  // changes the number of lines. The face count is in triangles: six indices print as 2. The
  // parent bone prints signed (-1), whereas the tail and IK parent bones print unsigned (65535).
  const std::vector<std::string> expected = {
      "NAME=sample E-NAME=sample_en",
      "Comment:a small model E-commenta small model in English",
      "Vertices size:     4",
      "Vertex index   0 position[0.000000,0.500000,-1.000000] normal[0.000000,1.000000,0.000000] "
      "uv[0.000000,1.000000] skined bone[  0,  1] weight[  0] edge invisible[  0]",
      "Vertex index   1 position[1.000000,1.500000,-2.000000] normal[0.000000,1.000000,0.125000] "
      "uv[0.250000,0.750000] skined bone[  1,  2] weight[ 25] edge invisible[  1]",
      "Vertex index   2 position[2.000000,2.500000,-3.000000] normal[0.000000,1.000000,0.250000] "
      "uv[0.500000,0.500000] skined bone[  2,  0] weight[ 50] edge invisible[  0]",
      "Vertex index   3 position[3.000000,3.500000,-4.000000] normal[0.000000,1.000000,0.375000] "
      "uv[0.750000,0.250000] skined bone[  0,  1] weight[ 75] edge invisible[  1]",
      "Faces indices size:     2",
      "   0: indices:[   0 ,    1 ,    2]",
      "   1: indices:[   2 ,    1 ,    3]",
      "Materials size:   2",
      "Material index   0 diffuse[0.800000,0.700000,0.600000] alfa:1.000000] power:5.000000 "
      "specular[0.100000,0.200000,0.300000] ambient[0.400000,0.500000,0.250000] index count:     3 toon index:  2 "
      "edge flag:  1 texture:body.bmp spher:shine.sph",
      "Material index   1 diffuse[0.800000,0.700000,0.600000] alfa:1.000000] power:5.000000 "
      "specular[0.100000,0.200000,0.300000] ambient[0.400000,0.500000,0.250000] index count:     3 toon "
      "index:255 edge flag:  0 texture:hair.png spher:",
      "Bones size:   3",
      "Bone index   0 name:center e-name:center_en parent_bone:  -1 tail_bone:   1 ik parent bone:   0 head "
      "position[0.000000,8.000000,0.000000] bone type:回転移動 ",
      "Bone index   1 name:leg e-name:leg_en parent_bone:   0 tail_bone:   2 ik parent bone:   0 head "
      "position[1.000000,6.000000,0.000000] bone type:回転のみ ",
      "Bone index   2 name:leg_ik e-name:leg_ik_en parent_bone:   0 tail_bone:65535 ik parent bone:65535 head "
      "position[1.000000,0.000000,0.500000] bone type:IK  ",
      "Iks size:   1",
      "Ik index:   0 ik bone index:   2 target bone index:   1 interations:  40 angle limit:0.500000 ik link bone "
      "number: 2",
      "    order  0 link bone index:   1",
      "    order  1 link bone index:   0",
      "Face morph size:   3",
      "index:   0 name:basevertices size:   3 type:Base ",
      "    vertex index:   0 position[0.000000,0.000000,0.000000]",
      "    vertex index:   1 position[1.000000,1.000000,1.000000]",
      "    vertex index:   3 position[3.000000,3.000000,3.000000]",
      "index:   1 name:smilevertices size:   2 type:Mouth ",
      "    vertex index:   0 position[0.500000,0.000000,0.000000]",
      "    vertex index:   2 position[0.000000,-0.500000,0.000000]",
      "index:   2 name:blinkvertices size:   1 type:Eye ",
      "    vertex index:   1 position[0.000000,0.000000,0.250000]",
      "Faces indices size:   2",
      "index:     2",
      "index:     1",
      "Bone disp name size:   2",
      "index:   0 bone disp name:frame_a e name:frame_a_en",
      "index:   1 bone disp name:frame_b e name:frame_b_en",
      "Bone disp size:   2",
      "index:   0 bone index:   1 bone disp index:   1",
      "index:   1 bone index:   2 bone disp index:   2",
      "toon file name size:  10",
      "index:   0 name:toon0.bmp",
      "index:   1 name:toon1.bmp",
      "index:   2 name:toon2.bmp",
      "index:   3 name:toon3.bmp",
      "index:   4 name:toon4.bmp",
      "index:   5 name:toon5.bmp",
      "index:   6 name:toon6.bmp",
      "index:   7 name:toon7.bmp",
      "index:   8 name:toon8.bmp",
      "index:   9 name:toon9.bmp",
      "Rigid bodies size:   2",
      "index:   0 RigidBody name:head_body related bone:   0 group index:  3 mask:65527 shape:shpere rigid "
      "type:BoneConnected size[1.000000,2.000000,3.000000] position[0.000000,8.000000,0.000000] "
      "orientation[0.100000,0.200000,0.300000] weight:2.000000 l damp:0.500000 a damp:0.750000 "
      "restitution:0.125000 frictin:0.625000",
      "index:   1 RigidBody name:hair_body related bone:   1 group index:  3 mask:65527 shape:cpusel rigid "
      "type:physics size[1.000000,2.000000,3.000000] position[0.000000,8.000000,0.000000] "
      "orientation[0.100000,0.200000,0.300000] weight:2.000000 l damp:0.500000 a damp:0.750000 "
      "restitution:0.125000 frictin:0.625000",
      "Constraints size:   1",
      "index:   0 Constraint name:hair_joint rigid body index a:  0 b:  1 position[0.000000,7.000000,0.000000] "
      "orientation[0.000000,0.500000,0.000000] move limit lower[-1.000000,-1.000000,-1.000000] "
      "upper[1.000000,1.000000,1.000000] rotation limit lower[-0.500000,-0.250000,-0.125000] "
      "upper[0.500000,0.250000,0.125000] stiffness move[10.000000,20.000000,30.000000] "
      "rotation[1.000000,2.000000,3.000000]",
  };
  kavri::host host(pmd_test::cp932_options());
  const auto lines = dump(pmd_writer::sample_model(), false, &host);
  EXPECT_EQ(lines, expected);
  // The dump is begun once, with 0, and its target released.
  EXPECT_EQ(host.begin_dump_calls(), std::vector<int>{0});
  EXPECT_TRUE(ledger_balanced(host));
  // The sample has fewer than 11 entries everywhere: simple mode prints the same.
  EXPECT_EQ(dump(pmd_writer::sample_model(), true), expected);
}

// Vertices are cut in both modes: a full dump stops after 101 of them without a marker, and simple
// mode stops after 11 and adds a marker line if more remain. The bone display list stands for the
// lists that a full dump prints whole.
TEST(pmd_print, SimpleModeCutsEachListAfterElevenEntries) {
  struct Case {
    std::size_t vertices;
    bool simple;
    std::size_t lines;  // entry lines shown
    bool dots;
  };
  // The rows sit on the limit and beside it: 11 entries need no marker, 12 do. Cut to 11 plus a
  // marker, 12 vertices give 12 lines, as many as the full dump, so the last line has to be looked
  // at as well.
  for (const Case c : {Case{150, false, 101, false}, Case{150, true, 11, true}, Case{11, true, 11, false},
                       Case{12, true, 11, true}, Case{12, false, 12, false}}) {
    pmd::PmdModel model;
    model.vertices.resize(c.vertices);
    model.bone_disps.resize(c.vertices);
    const auto lines = dump(model, c.simple);
    const auto vertices = entries_after(lines, "Vertices size:");
    const auto disps = entries_after(lines, "Bone disp size:");
    const std::size_t shown = c.lines + (c.dots ? 1 : 0);
    // A fatal check, since back() on an empty list would be undefined.
    ASSERT_EQ(vertices.size(), shown) << c.vertices << (c.simple ? " simple" : "");
    EXPECT_EQ(vertices.back().rfind("Vertex index", 0) == 0, !c.dots);
    // Every other list shows all its entries, except in simple mode.
    const std::size_t disp_shown = c.simple ? shown : c.vertices;
    ASSERT_EQ(disps.size(), disp_shown);
    EXPECT_EQ(disps.back() == ".....", c.dots);
    // In simple mode this is the last entry before a possible marker, so the marker must not have
    // replaced the eleventh entry.
    EXPECT_EQ(disps[c.lines - 1].rfind("index:", 0), 0u);
  }
}

TEST(pmd_print, SimpleModeCutsTheEntriesOfAMorphWithItsOwnMarker) {
  pmd::PmdModel model;
  model.face_morphs.resize(2);
  // One morph exactly at the limit and one just past it, so a single dump shows both outcomes.
  model.face_morphs[0].vertices.resize(11);
  model.face_morphs[1].vertices.resize(12);
  const auto simple = entries_after(dump(model, true), "Face morph size:");
  // A title and 11 entries for the first morph, then a title, 11 entries and a marker for the
  // second: 25 lines.
  ASSERT_EQ(simple.size(), 1 + 11 + 1 + 11 + 1);
  EXPECT_EQ(simple[12].rfind("index:   1 name:", 0), 0u);
  // Indented and four dots long, unlike the "....." that ends a whole list.
  EXPECT_EQ(simple.back(), "    ....");
  // This also comes to 25 lines, which is why the length alone could not tell the two modes apart.
  EXPECT_EQ(entries_after(dump(model, false), "Face morph size:").size(), 1 + 11 + 1 + 12);
}

TEST(pmd_print, PrintsAValueOutsideALabelTableAsItsNumber) {
  pmd::PmdModel model;
  model.bones.resize(2);
  // 9 has a label and 12 does not, so the pair shows both ways of printing; the morph types 4 and
  // 200 do the same.
  model.bones[0].bone_type = 9;
  model.bones[1].bone_type = 12;
  model.face_morphs.resize(2);
  model.face_morphs[0].type = 4;
  model.face_morphs[1].type = 200;
  model.rigid_bodies.resize(1);
  model.rigid_bodies[0].shape = 5;
  model.rigid_bodies[0].rigid_type = 3;
  const auto lines = dump(model, false);
  const auto bones = entries_after(lines, "Bones size:");
  EXPECT_TRUE(bones[0].ends_with("bone type:回転運動 ")) << bones[0];
  // A bone type printed as a number has no space after it, whereas a morph type keeps its trailing
  // space in either form.
  EXPECT_TRUE(bones[1].ends_with("bone type:12")) << bones[1];
  const auto morphs = entries_after(lines, "Face morph size:");
  EXPECT_TRUE(morphs[0].ends_with("type:Other ")) << morphs[0];
  EXPECT_TRUE(morphs[1].ends_with("type:200 ")) << morphs[1];
  const auto bodies = entries_after(lines, "Rigid bodies size:");
  // One search covers both numbers, and with them their order and the spacing between the fields.
  EXPECT_NE(bodies[0].find(" shape:5 rigid type:3 size["), std::string::npos) << bodies[0];
}

TEST(pmd_print, AnEmptyModelPrintsOnlyItsCountLines) {
  // A list without entries gives its count line and no marker, even in simple mode. Its second
  // "Faces indices size:" line belongs to the morph display list and is padded to a smaller width
  // than the first.
  const std::vector<std::string> expected = {
      "NAME= E-NAME=",           "Comment: E-comment",       "Vertices size:     0", "Faces indices size:     0",
      "Materials size:   0",     "Bones size:   0",          "Iks size:   0",        "Face morph size:   0",
      "Faces indices size:   0", "Bone disp name size:   0", "Bone disp size:   0",  "toon file name size:   0",
      "Rigid bodies size:   0",  "Constraints size:   0",
  };
  EXPECT_EQ(dump(pmd::PmdModel{}, true), expected);
}

TEST(pmd_print, AFailingLineEndsTheDumpAndReleasesTheDumpTarget) {
  kavri::host host(pmd_test::cp932_options());
  // The fifth message is the line of the second vertex, so the dump breaks off inside a list,
  // after the two header lines, the vertex count and the first vertex.
  host.gate().add_fault(pmd_test::fault_at("kavri_interface::message", 5));
  EXPECT_THROW(pmd_writer::sample_model().Print(host.scene(), false), kavri::injected_fault);
  // The four lines before the fault stay recorded, and the failing one is not among them.
  EXPECT_EQ(host.message_texts().size(), 4u);
  EXPECT_TRUE(ledger_balanced(host));
}

}  // namespace
