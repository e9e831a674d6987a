// Model imports through the built plug-in library, as the host makes them: the loader opens the module, the
// host creates the model importer and calls its import with the example files. Build and dump mode for PMX
// and PMD, a cancelled dialog and a rejected file; the reference ledger balances after each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "host/loader.h"
#include "host/scene.h"
#include "plugin/identifiers.h"
#include "tests/support/example_models.h"
#include "tests/support/host_fixture.h"
#include "tests/support/read_file.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Texture lookups are checked against this same path, so the expected image path in the PMX test
// is built from it too.
const std::filesystem::path examples_dir = std::filesystem::path(ORMO_SOURCE_DIR) / "examples";

// Opens in binary mode so that no platform translates line ends, and uses stream buffer iterators
// because they skip no whitespace bytes. A file that cannot be opened gives an empty vector, not
// an error.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own module handle and host. The members are initialised before the
// constructor body runs, which is why the body can already ask the library for its resources
// folder. Tests that need other options replace h with a new host.
class import_model : public ::testing::Test {
 protected:
  import_model() {
    kavri::host_options o = test_options();
    o.resources_dir = library.resources_dir();
    h = std::make_unique<kavri::host>(o);
  }
  // One import with a fresh importer object, released afterwards as the host releases it.
  void run(const std::string& file_name, std::vector<std::uint8_t> bytes = {}) {
    const std::filesystem::path path = examples_dir / file_name;
    // Empty bytes mean "read the example file", so an empty file cannot be imported through this
    // helper. A caller that passes bytes needs no file of that name on disk.
    if (bytes.empty()) bytes = read_bytes(path);
    // Index 0 is the model importer; the motion importer has index 1.
    qzsdk::ref_ptr<qzsdk::importer_interface> importer = library.create_importer(0, h->host_interface());
    // A failed assertion here returns from run only, and the calling test carries on with its own
    // checks.
    ASSERT_TRUE(importer);
    h->run_import(*importer, std::move(bytes), path.string());
  }
  // Looked up from the current h on each call, so a reference taken before a test replaces the
  // host must not be used afterwards.
  kavri::scene& scene() { return kavri::scene_of(*h); }

  // Declared before h, so the host is destroyed first, while the module whose code it may still
  // call is loaded.
  kavri::plugin_library library{ORMO_PLUGIN_PATH};
  std::unique_ptr<kavri::host> h;
};

TEST_F(import_model, ExampleFilesAreWhatTheWritersMake) {
  // Compares the checked-in files with the writers' output byte for byte, so a change to a writer
  // fails here until the examples are made again.
  for (const auto& f : example_models::files())
    EXPECT_EQ(read_bytes(examples_dir / f.name), f.bytes) << f.name << ": run examples/regenerate.sh";
}

TEST_F(import_model, PmxBuildsTheWholeExample) {
  // The answer has to be scripted before run, since the dialog comes up during the import.
  h->script_dialog(kavri::dialog_answer::accept());
  run(example_models::pmx_file_name);
  EXPECT_THAT(h->message_texts(), Contains(HasSubstr("set limits")));
  kavri::shape_node* model = scene().find("example");
  ASSERT_NE(model, nullptr);
  EXPECT_NE(model->record(ormo_importer_uuid), nullptr);
  kavri::shape_node* mesh = scene().find("example/example");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->mesh->points.size(), 10u);
  EXPECT_EQ(mesh->mesh->faces.size(), 8u);
  EXPECT_EQ(mesh->mesh->groups.size(), 2u);
  // Group numbers count from zero: with two groups, the last face lies in the second one.
  EXPECT_EQ(mesh->mesh->faces.back().group, 1);
  kavri::shape_node* ankle = scene().find("example/センター/左足/左ひざ/左足首");
  ASSERT_NE(ankle, nullptr);
  ASSERT_EQ(scene().ik().chains.size(), 1u);
  // The chain runs from the thigh 左足 through 左ひざ to the ankle 左足首, and its goal is the separate
  // bone 左足ＩＫ directly under the model.
  EXPECT_EQ(scene().ik().chains[0].root, scene().find("example/センター/左足"));
  EXPECT_EQ(scene().ik().chains[0].end, ankle);
  EXPECT_EQ(scene().ik().chains[0].goal, scene().find("example/センター/左足ＩＫ"));
  EXPECT_NE(scene().find("example/あ"), nullptr) << "the morph shape of the dialog's default";
  ASSERT_EQ(scene().master_surfaces().size(), 2u);
  const kavri::surface_data& body = *scene().master_surfaces()[0]->surface;
  ASSERT_EQ(body.layers.size(), 1u);
  ASSERT_NE(body.layers[0].image, nullptr) << "the texture beside the model is loaded";
  // The whole list is compared, so a second request or another folder tried first would fail,
  // although the model has two surfaces.
  EXPECT_EQ(h->image_paths_asked(), (std::vector<std::string>{(examples_dir / "example_texture.bmp").string()}));
  EXPECT_THAT(scene().active(), ElementsAre(model));
  EXPECT_TRUE(ledger_balanced(*h));
}

TEST_F(import_model, PmdBuildsTheWholeExample) {
  h->script_dialog(kavri::dialog_answer::accept());
  run(example_models::pmd_file_name);
  // The tree differs from the PMX one: the mesh is called "mesh", and the bones hang below an
  // extra "root" node instead of directly under the model.
  ASSERT_NE(scene().find("example/mesh"), nullptr);
  EXPECT_NE(scene().find("example/root/センター/左足/左ひざ/左足首"), nullptr) << "Shift_JIS names converted";
  EXPECT_EQ(scene().ik().chains.size(), 1u);
  EXPECT_EQ(scene().master_surfaces().size(), 2u);
  EXPECT_TRUE(ledger_balanced(*h));
}

TEST_F(import_model, DumpModePrintsWithoutBuilding) {
  // A new host for each file starts the keys, boxes, messages and ledger afresh, so the exact
  // counts below hold for the second file too.
  for (const char* file : {example_models::pmx_file_name, example_models::pmd_file_name}) {
    kavri::host_options o = test_options();
    o.resources_dir = library.resources_dir();
    o.key_states[platform_dump_key] = true;
    h = std::make_unique<kavri::host>(o);
    // Answers no to the one box the dump shows, whose text is checked below against the host's own
    // localised "simple?".
    h->script_yes_no(false);
    run(file);
    EXPECT_THAT(h->keys_asked(), ElementsAre(platform_dump_key)) << file;
    EXPECT_THAT(h->dialogs(), IsEmpty()) << file;
    ASSERT_EQ(h->boxes().size(), 1u);
    EXPECT_EQ(h->boxes()[0].text, h->localise("simple?"));
    EXPECT_GT(h->messages().size(), 20u) << file;
    EXPECT_THAT(scene().root().sons(), IsEmpty()) << file;
    EXPECT_TRUE(ledger_balanced(*h)) << file;
  }
}

// The dump's message lines, one per line, are checked in: a host of another build (the Microsoft-layout host
// of the Windows kind) holds its own against them.
std::string lines_of(const std::vector<std::string>& texts) {
  // Every line gets its own line feed, the last included: two texts "a" and "b" give "a\nb\n", and
  // no texts give an empty string. The checked-in dumps must therefore end with a line feed.
  std::string out;
  for (const std::string& t : texts) out += t + "\n";
  return out;
}

TEST_F(import_model, DumpLinesAreTheCheckedInOnes) {
  kavri::host_options o = test_options();
  o.resources_dir = library.resources_dir();
  o.key_states[platform_dump_key] = true;
  const std::pair<const char*, const char*> dumps[] = {{example_models::pmx_file_name, "example_pmx_dump.txt"},
                                                       {example_models::pmd_file_name, "example_pmd_dump.txt"}};
  for (const auto& [file, expected] : dumps) {
    h = std::make_unique<kavri::host>(o);
    h->script_yes_no(false);
    run(file);
    EXPECT_EQ(lines_of(h->message_texts()), test_support::read_file(examples_dir / expected))
        << file << ": run examples/regenerate.sh";
  }
  // The motion dump, onto the example model built first.
  o.key_states[platform_dump_key] = false;
  // The motion needs a built model in the scene, so this host starts with the dump key up.
  h = std::make_unique<kavri::host>(o);
  h->script_dialog(kavri::dialog_answer::accept());
  run(example_models::pmx_file_name);
  // Pressed only after the model import; pressed earlier, the model would be printed and not
  // built.
  h->set_key_state(platform_dump_key, true);
  h->script_yes_no(false);
  // Marks where the model's own messages end. If the model left 3 messages, the comparison below
  // starts at index 3 and sees the motion's lines alone.
  const std::size_t model_lines = h->message_texts().size();
  const std::filesystem::path motion = examples_dir / example_models::vmd_file_name;
  // Created by hand because run always takes the model importer.
  qzsdk::ref_ptr<qzsdk::importer_interface> importer = library.create_importer(1, h->host_interface());
  ASSERT_TRUE(importer);
  h->run_import(*importer, read_bytes(motion), motion.string());
  // Kept in a named vector so that both iterators below come from the same object.
  const std::vector<std::string> texts = h->message_texts();
  EXPECT_EQ(lines_of({texts.begin() + static_cast<std::ptrdiff_t>(model_lines), texts.end()}),
            test_support::read_file(examples_dir / "example_vmd_dump.txt"))
      << "run examples/regenerate.sh";
}

// Cancelling is not an error: the dialog is recorded as not accepted, and neither a node nor a
// message is left behind.
TEST_F(import_model, CancelledDialogLeavesTheSceneEmpty) {
  h->script_dialog(kavri::dialog_answer::cancel());
  run(example_models::pmx_file_name);
  ASSERT_EQ(h->dialogs().size(), 1u);
  EXPECT_FALSE(h->dialogs()[0].ok);
  EXPECT_THAT(scene().root().sons(), IsEmpty());
  EXPECT_THAT(h->message_texts(), IsEmpty());
  EXPECT_TRUE(ledger_balanced(*h));
}

TEST_F(import_model, RejectedFileIsReported) {
  h->script_dialog(kavri::dialog_answer::accept());
  // The bytes are given directly, so the named file need not exist. The PMD format opens with
  // "Pmd", which the capitals here do not match.
  run("not_a_model.pmd", bytes_of("PMD is not the magic"));
  EXPECT_THAT(h->message_texts(), ElementsAre("不正なモデルファイルです"));
  EXPECT_THAT(scene().root().sons(), IsEmpty());
  EXPECT_TRUE(ledger_balanced(*h));
}

}  // namespace
