// The model import call: plug-in lookups, dump query, options dialog and its answers, model directory, format
// test, the reader's texts, then the dump or the build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/peers.h"
#include "host/scene.h"
#include "plugin/identifiers.h"
#include "plugin/ormo_importer.h"
#include "plugin/scale_factor.h"
#include "tests/support/host_fixture.h"
#include "tests/support/pmd_writer.h"
#include "tests/support/pmx_writer.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs the whole import call on model bytes made in memory and checks the dialog, the importer's
// options, the messages and the built scene. Dialog answers, the dump key and the yes/no answer
// have to be scripted before the run, because the import asks for them while it works. The
// importer's datas and the global scale_factor outlive a single run, so several tests fill them
// with odd values first to see what an import resets and what it keeps. Tests that need other
// plug-ins or a clean record make their own host but share the fixture's importer.
pmx::PmxModel small_pmx() {
  pmx::PmxModel m;
  m.version = 2.0f;
  m.setting = pmx_writer::setting(0, 2);
  m.meshs.name = "pmx model";
  pmx::PmxVertex v;
  v.bone_index = {0};
  // Three vertices for a single face make 2 the highest valid index; the face error case below
  // relies on that.
  m.meshs.vertices = {v, v, v};
  m.meshs.indices = {0, 1, 2};
  pmx::PmxBone b;
  b.name = "bone";
  b.parent = -1;
  b.son_target_index = -1;
  b.flag = 0x0008;
  m.bones = {b};
  return m;
}

// The default argument is evaluated at each call, so every caller starts from a fresh model.
std::vector<std::uint8_t> pmx_bytes(const pmx::PmxModel& m = small_pmx()) {
  return pmx_writer::write(m);
}

std::vector<std::uint8_t> pmd_bytes(pmd_writer::Options o = {}) {
  return pmd_writer::write(pmd_writer::sample_model(), o);
}

class import_call : public ::testing::Test {
 protected:
  import_call() {
    scale_factor = default_scale_factor;
    importer->AddRef();
  }
  // The scale is global, so a value such as 5 or -2 left by one test would otherwise reach
  // whatever runs next.
  ~import_call() override { scale_factor = default_scale_factor; }

  // PMD bytes also go in under the default .pmx path, which works because the first bytes choose
  // the format, not the extension.
  void run(std::vector<std::uint8_t> bytes, std::string path = "/models/a/model.pmx") {
    h.run_import(*importer, std::move(bytes), std::move(path));
  }
  // An override pairs an item's position in the dialog with a value; items not named keep the
  // value they show. Positions shift with the installed plug-ins, so an index is only right for a
  // known set of them.
  void accept(std::vector<kavri::dialog_override> overrides = {}) {
    h.script_dialog(kavri::dialog_answer::accept(std::move(overrides)));
  }
  kavri::scene& scene() { return kavri::scene_of(h); }
  // The parts built under the scene's root: none when nothing was built.
  std::vector<kavri::shape_node*> built() { return scene().root().sons(); }
  // Mostly useful for proving absence: an empty list means that no host call with this prefix was
  // made.
  std::vector<std::string> calls(std::string_view prefix) { return h.gate().journal_names(prefix); }

  // Members are destroyed in reverse order, so the importer's pointer goes before the host does.
  kavri::host h{test_options()};
  qzsdk::ref_ptr<ormo_importer> importer{new ormo_importer};
};

struct magic_case {
  const char* label;
  std::string bytes;
  bool model;  // a PMX or PMD model is built
};

class import_format : public import_call, public ::testing::WithParamInterface<magic_case> {};

TEST_P(import_format, FirstBytesDecideTheFormat) {
  const magic_case& c = GetParam();
  std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
  // The exact texts pmx and pmd are keys for a whole valid model of that format; other strings are
  // imported as they are.
  if (c.bytes == "pmx") bytes = pmx_bytes();
  if (c.bytes == "pmd") bytes = pmd_bytes();
  // Needed for the bad inputs too, since the dialog is answered before the file is read.
  accept();
  EXPECT_NO_THROW(run(bytes));
  if (c.model) {
    ASSERT_EQ(built().size(), 1u);
    EXPECT_THAT(built()[0]->name, c.bytes == "pmx" ? "pmx model" : "sample");
    EXPECT_THAT(h.message_texts(), IsEmpty());
  } else {
    EXPECT_THAT(built(), IsEmpty());
    EXPECT_THAT(h.message_texts(), ElementsAre(h.localise("Imvalid Model File")));
    // Pins the Japanese text itself; the line above only compares two lookups of one key, which
    // would agree on a wrong text too.
    EXPECT_EQ(h.localise("Imvalid Model File"), "不正なモデルファイルです");
  }
  EXPECT_TRUE(ledger_balanced(h));
}

// The explicit length 8 keeps the zero bytes: built from the literal alone, the string would stop
// at the first zero. For lower_pmd that would leave just "pmd", which the test swaps for a valid
// model. The entries of three, two and no bytes check input that ends within or right after the
// signature.
INSTANTIATE_TEST_SUITE_P(magic, import_format,
                         ::testing::Values(magic_case{"pmx", "pmx", true}, magic_case{"pmd", "pmd", true},
                                           magic_case{"upper_pmd", std::string("PMD\0\0\0\0\0", 8), false},
                                           magic_case{"lower_pmd", std::string("pmd\0\0\0\0\0", 8), false},
                                           magic_case{"pmx_lower", "PMXx whatever", false},
                                           magic_case{"three_bytes", "PMX", false},
                                           magic_case{"two_bytes", "Pm", false}, magic_case{"empty", "", false}),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(import_call, DialogOpensOnFixedDefaults) {
  // Both values differ from the defaults, so the checks at the end show that opening the dialog
  // resets them.
  importer->datas.create_morph_shapes = false;
  scale_factor = 5.0f;
  accept();
  run(pmx_bytes());
  ASSERT_EQ(h.dialogs().size(), 1u);
  const kavri::dialog_record& d = h.dialogs()[0];
  EXPECT_EQ(d.plugin, ormo_importer_uuid);
  EXPECT_EQ(d.title, h.localise("product_name"));
  // The item order fixes the indices used by other tests: without peers, 0 is the morph check box
  // and 1 the scale.
  ASSERT_EQ(d.items.size(), 2u) << "no alternative bone joint item without its plug-in; one morph check box";
  EXPECT_EQ(d.items[0].kind, kavri::dialog_item_kind::boolean);
  EXPECT_EQ(d.items[0].label, h.localise("Create Morph shape"));
  EXPECT_EQ(d.items[0].default_value, kavri::dialog_value(true));
  EXPECT_EQ(d.items[0].shown(), kavri::dialog_value(true));
  EXPECT_EQ(d.items[1].kind, kavri::dialog_item_kind::real);
  EXPECT_EQ(d.items[1].label, h.localise("Scale factor"));
  EXPECT_EQ(d.items[1].default_value, kavri::dialog_value(78.29f));
  EXPECT_EQ(d.items[1].shown(), kavri::dialog_value(78.29f));
  for (const kavri::dialog_item& i : d.items) EXPECT_THAT(i.zeros, ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(d.default_button, 0);
  EXPECT_EQ(d.reset_button, 0);
  EXPECT_TRUE(importer->datas.create_morph_shapes);
  EXPECT_FALSE(importer->datas.make_vertex_morph_joints);
  EXPECT_EQ(scale_factor, 78.29f);
  EXPECT_TRUE(ledger_balanced(h)) << "the dialog is released";
}

// The two flags describe the expected dialog: alternative adds an item in front, selection changes
// the morph item from a check box to a list.
struct peers_case {
  const char* label;
  std::vector<qz::uuid_class> installed;
  bool alternative;  // the alternative bone joint check box comes first
  bool selection;
};

class import_dialog_peers : public import_call, public ::testing::WithParamInterface<peers_case> {};

// The whole matrix of the options dialog: which items the installed peers bring, their defaults, and what the
// answers set, through the import call.
TEST_P(import_dialog_peers, ItemsByInstalledPlugins) {
  kavri::host_options o = test_options();
  o.installed_plugins = GetParam().installed;
  for (bool answer : {true, false}) {
    // The host is new on each pass but the importer is not, so options and peer pointers from the
    // pass before must be replaced.
    kavri::host with(o);
    std::vector<kavri::dialog_override> overrides;
    // Only given when the check box exists; otherwise index 0 would be the morph item, and the
    // answer would change the wrong option.
    if (GetParam().alternative) overrides.push_back({0, answer});
    with.script_dialog(kavri::dialog_answer::accept(overrides));
    with.run_import(*importer, pmx_bytes(), "/m/a.pmx");
    ASSERT_EQ(with.dialogs().size(), 1u);
    const kavri::dialog_record& d = with.dialogs()[0];
    // With the alternative item in front, morph is 1 and scale 2; without it they are 0 and 1.
    const std::size_t morph = GetParam().alternative ? 1 : 0;
    ASSERT_EQ(d.items.size(), morph + 2);
    if (GetParam().alternative) {
      EXPECT_EQ(d.items[0].kind, kavri::dialog_item_kind::boolean);
      EXPECT_EQ(d.items[0].label, with.localise("Use alternative bone joint"));
      EXPECT_EQ(d.items[0].label, "代替えボーンを使用する");
      EXPECT_EQ(d.items[0].default_value, kavri::dialog_value(true));
      EXPECT_EQ(d.items[0].shown(), kavri::dialog_value(true));
    }
    if (GetParam().selection) {
      EXPECT_EQ(d.items[morph].kind, kavri::dialog_item_kind::selection);
      EXPECT_EQ(d.items[morph].label, with.localise("Vertices Morph/Create/crate shape/Non"));
      // Choice 0 is the first entry of the list, the one that makes joints, which is why accepting
      // it unchanged turns joints on and shapes off below.
      EXPECT_EQ(d.items[morph].default_value, kavri::dialog_value(0));
    } else {
      EXPECT_EQ(d.items[morph].kind, kavri::dialog_item_kind::boolean);
      EXPECT_EQ(d.items[morph].label, with.localise("Create Morph shape"));
    }
    EXPECT_EQ(d.items[morph + 1].label, with.localise("Scale factor"));
    // Comparing with the same host's own lookup covers plug-ins that are not installed as well as
    // those that are.
    const auto peer = [&with](const qz::uuid_class& id) -> qzsdk::plugin_peer_interface* {
      return with.peer(id);
    };
    EXPECT_EQ(importer->datas.vertices_morph_base_plugin, peer(vertices_morph_base_uuid));
    EXPECT_EQ(importer->datas.vertices_morph_joint_plugin, peer(vertices_morph_joint_uuid));
    EXPECT_EQ(importer->datas.follow_joint_plugin, peer(follow_joint_uuid));
    // Takes both the plug-in and the tick; without the plug-in the option ends up false on both
    // passes.
    EXPECT_EQ(importer->datas.use_alternative_bone_joint, GetParam().alternative && answer);
    EXPECT_EQ(importer->datas.make_vertex_morph_joints, GetParam().selection);
    EXPECT_EQ(importer->datas.create_morph_shapes, !GetParam().selection);
    EXPECT_TRUE(ledger_balanced(with));
  }
}

// The list needs the base and the joint plug-in together; base_only and joint_only keep the plain
// check box. The physics and IK plug-ins add no item of their own.
INSTANTIATE_TEST_SUITE_P(
    installed, import_dialog_peers,
    ::testing::Values(peers_case{"none", {}, false, false},
                      peers_case{"base_only", {vertices_morph_base_uuid}, false, false},
                      peers_case{"joint_only", {vertices_morph_joint_uuid, follow_joint_uuid}, false, false},
                      peers_case{"both", {vertices_morph_base_uuid, vertices_morph_joint_uuid}, false, true},
                      peers_case{"alternative_only", {alternative_bone_joint_uuid}, true, false},
                      peers_case{"physics_and_ik", {kavri_bullet_uuid, ik_uuid}, false, false},
                      peers_case{"all",
                                 {vertices_morph_base_uuid, vertices_morph_joint_uuid, follow_joint_uuid,
                                  alternative_bone_joint_uuid, kavri_bullet_uuid, ik_uuid},
                                 true, true}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(import_call, SelectionAnswersSetTheMorphOptions) {
  kavri::host_options o = test_options();
  o.installed_plugins = {vertices_morph_base_uuid, vertices_morph_joint_uuid};
  struct answer_case {
    std::variant<bool, int, float, std::string> choice;
    bool joints, shapes;
  };
  // Choices "Create", "crate shape", "Non", and one the list does not have.
  const answer_case cases[] = {{0, true, false}, {1, false, true}, {2, false, false}, {7, false, false}};
  // The last case answers 7, outside the list, and must act like "Non" with both options off.
  for (const answer_case& c : cases) {
    kavri::host with(o);
    with.script_dialog(kavri::dialog_answer::accept({{0, c.choice}}));
    with.run_import(*importer, pmx_bytes(), "/m/a.pmx");
    EXPECT_EQ(importer->datas.make_vertex_morph_joints, c.joints);
    EXPECT_EQ(importer->datas.create_morph_shapes, c.shapes);
    EXPECT_TRUE(ledger_balanced(with));
  }
  // The fixture's host has neither morph plug-in, so item 0 is the check box again and takes a
  // bool. Unticking it turns shapes off without turning joints on.
  accept({{0, false}});
  run(pmx_bytes());
  EXPECT_FALSE(importer->datas.create_morph_shapes);
  EXPECT_FALSE(importer->datas.make_vertex_morph_joints);
}

TEST_F(import_call, ScaleThatCannotScaleIsRefused) {
  // Negative zero equals zero, but NaN equals nothing and infinity is not zero, so a comparison
  // with zero alone would let the last two through.
  for (float refused :
       {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    kavri::host fresh(test_options());
    // Neither the default nor a refused value, so finding 5 afterwards shows that the global is
    // written only once the answer is accepted.
    scale_factor = 5.0f;
    fresh.script_dialog(kavri::dialog_answer::accept({{1, refused}}));
    fresh.run_import(*importer, pmx_bytes(), "/m/a.pmx");
    EXPECT_THAT(fresh.message_texts(), ElementsAre("Invalid scale factor")) << refused;
    EXPECT_THAT(kavri::scene_of(fresh).root().sons(), IsEmpty());
    EXPECT_EQ(scale_factor, 5.0f);
    EXPECT_THAT(fresh.gate().journal_names("stream_interface::"), IsEmpty()) << "the file is not read";
    EXPECT_TRUE(ledger_balanced(fresh));
  }
}

TEST_F(import_call, NegativeScaleIsUsedAsTyped) {
  accept({{1, -2.0f}});
  run(pmx_bytes());
  EXPECT_EQ(scale_factor, -2.0f);
  ASSERT_EQ(built().size(), 1u);
  // The scale is also the first item of the importer's record on the built part, so the typed sign
  // must survive there too.
  EXPECT_EQ(std::get<float>(built()[0]->record(ormo_importer_uuid)->items.at(0).value), -2.0f);
}

TEST_F(import_call, ModelDirectoryFromThePath) {
  // The path is cut after its last separator of either kind. In the mixed path that is the final
  // backslash, so the earlier slashes stay as they are; a bare file name gives an empty directory.
  const std::pair<const char*, const char*> cases[] = {{"D:\\models\\a\\model.pmx", "D:\\models\\a\\"},
                                                       {"/home/a/model.pmx", "/home/a/"},
                                                       {"model.pmx", ""},
                                                       {"/home/a\\b/c\\model.pmx", "/home/a\\b/c\\"}};
  for (const auto& [path, directory] : cases) {
    h.set_key_state(platform_dump_key, true);  // dump mode: the directory is taken there too
    // Two bytes are too short to be a model, so the directory has to be set even when the format
    // test fails.
    run(bytes_of("PM"), path);
    EXPECT_EQ(importer->datas.model_directory, directory) << path;
  }
}

TEST_F(import_call, DumpModeAsksNoOptionsAndKeepsThem) {
  // The same sort of odd values as in the defaults test, but here they must survive, because dump
  // mode skips the dialog that would reset them.
  importer->datas.create_morph_shapes = false;
  importer->datas.make_vertex_morph_joints = true;
  scale_factor = 3.0f;
  h.set_key_state(platform_dump_key, true);
  h.script_yes_no(true);
  run(pmx_bytes());
  EXPECT_THAT(h.dialogs(), IsEmpty());
  EXPECT_THAT(h.keys_asked(), ElementsAre(platform_dump_key));
  EXPECT_TRUE(importer->datas.dump_only);
  EXPECT_FALSE(importer->datas.create_morph_shapes);
  EXPECT_TRUE(importer->datas.make_vertex_morph_joints);
  EXPECT_EQ(scale_factor, 3.0f);
  ASSERT_EQ(h.boxes().size(), 1u);
  EXPECT_EQ(h.boxes()[0].text, h.localise("simple?"));
  EXPECT_TRUE(h.boxes()[0].question);
  EXPECT_THAT(h.message_texts(), ::testing::Contains(HasSubstr("Bones size:")));
  EXPECT_THAT(built(), IsEmpty());
  // The box comes after the whole file was read.
  const std::vector<std::string> journal = h.gate().journal_names();
  const auto box = std::find(journal.begin(), journal.end(), "kavri_interface::show_message_box");
  ASSERT_NE(box, journal.end());
  // Searching from the box to the end of the journal finds no read, so the question cannot come in
  // the middle of the file.
  EXPECT_EQ(std::find_if(box, journal.end(),
                         [](const std::string& n) { return n.starts_with("stream_interface::read"); }),
            journal.end());
  EXPECT_TRUE(ledger_balanced(h));

  // The next import that shows the dialog starts from the defaults again.
  h.set_key_state(platform_dump_key, false);
  accept();
  run(pmx_bytes());
  EXPECT_FALSE(importer->datas.dump_only);
  EXPECT_TRUE(importer->datas.create_morph_shapes);
  EXPECT_EQ(scale_factor, 78.29f);
}

TEST_F(import_call, SimpleAnswerReachesTheDump) {
  pmx::PmxModel many = small_pmx();
  // Twenty copies of the bone give the full dump more to list, so that it is clearly longer than
  // the simple one.
  many.bones.resize(20, many.bones[0]);
  std::vector<std::size_t> lines;
  // The order fills lines[0] with the full dump and lines[1] with the simple one, as the
  // comparison below expects.
  for (bool simple : {false, true}) {
    kavri::host fresh(test_options());
    fresh.set_key_state(platform_dump_key, true);
    fresh.script_yes_no(simple);
    fresh.run_import(*importer, pmx_bytes(many), "/m/a.pmx");
    lines.push_back(fresh.messages().size());
  }
  EXPECT_LT(lines[1], lines[0]);
}

// A reader's text does not always mean failure: built is true where the text is only a notice and
// the model is still made.
struct reader_text_case {
  const char* label;
  std::vector<std::uint8_t> bytes;
  const char* text;
  bool built;
};

std::vector<std::uint8_t> pmx_version_3() {
  pmx::PmxModel m = small_pmx();
  m.version = 3.0f;
  return pmx_bytes(m);
}
std::vector<std::uint8_t> pmx_face_out_of_range() {
  pmx::PmxModel m = small_pmx();
  // Index 3 is the first one past the three vertices, so a check that is off by one would miss it.
  m.meshs.indices = {0, 1, 3};
  return pmx_bytes(m);
}
std::vector<std::uint8_t> pmd_face_out_of_range() {
  pmd::PmdModel m = pmd_writer::sample_model();
  // The vertex count itself is one past the last valid index.
  m.face_indices[1] = static_cast<std::uint16_t>(m.vertices.size());
  return pmd_writer::write(m);
}
std::vector<std::uint8_t> pmd_trailing() {
  pmd_writer::Options o;
  // Extra bytes after a complete model: the reader remarks on them, yet everything before them was
  // read whole.
  o.trailing = "xyz";
  return pmd_bytes(o);
}

class import_reader_text : public import_call, public ::testing::WithParamInterface<reader_text_case> {};

TEST_P(import_reader_text, TextIsShownAndOnlyAWholeReadIsBuilt) {
  const reader_text_case& c = GetParam();
  accept();
  run(c.bytes);
  ASSERT_FALSE(h.message_texts().empty());
  // Only the first message is compared, since the reader's text must come before anything else
  // that is shown.
  EXPECT_EQ(h.message_texts()[0], c.text);
  EXPECT_EQ(built().size(), c.built ? 1u : 0u);
  EXPECT_TRUE(ledger_balanced(h));

  // The same bytes in dump mode: even a read that stopped early is dumped as far as it got, and
  // nothing is built, not even for the PMD file that builds above.
  kavri::host dump(test_options());
  dump.set_key_state(platform_dump_key, true);
  dump.script_yes_no(false);
  dump.run_import(*importer, c.bytes, "/m/a.pmx");
  ASSERT_GT(dump.message_texts().size(), 1u) << "the line, then the dump of what was read";
  EXPECT_EQ(dump.message_texts()[0], c.text);
  EXPECT_THAT(kavri::scene_of(dump).root().sons(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    texts, import_reader_text,
    ::testing::Values(reader_text_case{"pmx_version", pmx_version_3(), "Invalid version number.", false},
                      reader_text_case{"pmx_face_index", pmx_face_out_of_range(), "Face index error", false},
                      reader_text_case{"pmd_face_index", pmd_face_out_of_range(), "invalid face index", false},
                      reader_text_case{"pmd_unknown_data", pmd_trailing(), "there is unknown data", true}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST_F(import_call, CancelReadsAndBuildsNothing) {
  // A recognisable value that must still be there afterwards: cancelling ends the call before the
  // directory is taken from the path.
  importer->datas.model_directory = "/before/";
  h.script_dialog(kavri::dialog_answer::cancel());
  run(pmx_bytes());
  // No stream call at all, so the file is not even opened for reading once the dialog is
  // cancelled.
  EXPECT_THAT(calls("stream_interface::"), IsEmpty());
  EXPECT_THAT(built(), IsEmpty());
  EXPECT_THAT(h.message_texts(), IsEmpty());
  EXPECT_EQ(importer->datas.model_directory, "/before/");
  EXPECT_EQ(scale_factor, 78.29f);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(import_call, EveryBlockOfTheSampleModelBuilds) {
  // Each pass writes the sample with another index size, so the reader meets every block in all
  // three widths.
  for (std::uint8_t index_size : {1, 2, 4}) {
    kavri::host fresh(test_options());
    fresh.script_dialog(kavri::dialog_answer::accept());
    const pmx::PmxModel sample = pmx_writer::sample_model(pmx_writer::setting(0, index_size));
    fresh.run_import(*importer, pmx_writer::write(sample), "/m/sample.pmx");
    EXPECT_EQ(kavri::scene_of(fresh).root().sons().size(), 1u);
    // A part left open would mean that some block started one and did not close it, even though
    // the tree under the root looks complete.
    EXPECT_THAT(kavri::scene_of(fresh).open_parts(), IsEmpty());
    EXPECT_TRUE(ledger_balanced(fresh));
  }
}

}  // namespace
