// The motion import call: the model root, the file kind, the dialog and its frame-rate rules, the closing
// boxes, dump mode, cancels, and frames beyond what a host frame can hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "plugin/identifiers.h"
#include "plugin/import_guard.h"
#include "tests/motion/import/motion_import_support.h"

namespace {

using motion_test::bone_frame;
using motion_test::frames_of;
using motion_test::shape_node;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests run a whole import on a small scene and check what it leaves there: keys, scene
// settings, boxes and message lines. run takes the dialog's answers along with the file, while
// with run_as_is the test scripts any answer itself beforehand, so that it can cancel, dump or
// expect no dialog at all.
class import_call : public motion_test::motion_import {};

// The model root: which part the import takes for the model, from the active shape.
TEST_F(import_call, ModelRootFromTheActiveShape) {
  // A PMD-like model: model / root / center / leg / knee, then a second model.
  shape_node& pmd_model = b.part("pmd model");
  // This part lies between the model and its center, so a search that stopped at the first part
  // above the bone would wrongly take it for the model.
  shape_node& root_part = b.part("root", &pmd_model);
  shape_node& pmd_center = b.bone_joint("center", {0, 1, 0}, &root_part);
  shape_node& leg = b.bone_joint("leg", {0, 1, 0}, &pmd_center);
  shape_node& knee = b.bone_joint("knee", {0, 0.5f, 0}, &leg);
  // The second model has a center of its own. With it active, a search that went by the scene's
  // first model would give the wrong answer.
  shape_node& other = b.part("other model");
  b.bone_joint("center", {0, 1, 0}, &other);

  struct step {
    const char* label;
    std::vector<shape_node*> active;
    shape_node* expected;
  } steps[] = {
      {"a deep bone: center among its ancestors, past root", {&knee}, &pmd_model},
      {"the model's root part: center below it", {&other}, &other},
      {"no active shape: the first model from the scene root", {}, &pmd_model},
  };
  for (const step& s : steps) {
    b.activate(s.active);
    h.set_key_state(platform_dump_key, true);  // dump mode: nothing but the search and the dump
    // Dump mode puts one question, whether to list only bone names, and it needs a scripted
    // answer. No dialog is scripted, because none opens in this mode.
    h.script_yes_no(false);
    run_as_is(vmd_writer::write(file()));
    ASSERT_NE(importer->model_root, nullptr) << s.label;
    EXPECT_EQ(importer->model_root, s.expected->self->get_part()) << s.label;
  }
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(import_call, WithoutCenterTheFirstPlainPartUnderTheRootAndWithoutOneNoScene) {
  // A ball joint alone is neither a center nor a plain part, so there is nothing to take for a
  // model.
  b.ball_joint("ball", {0, 0, 0});
  {
    run_as_is(vmd_writer::write(file()), "/m/a.vmd");
    EXPECT_THAT(box_texts(), ElementsAre("This is not Ormo scene"));
    // The dump key would be the next thing asked for; that no key was asked shows that the import
    // ended at the box.
    EXPECT_THAT(h.keys_asked(), IsEmpty()) << "nothing after the box";
  }
  // With no center anywhere, the first plain part is taken whatever its name, and the ball joint
  // made before it is passed over.
  shape_node& plain = b.part("not a model");
  // Cancelling is enough here: the model root is settled before the dialog opens.
  h.script_dialog(kavri::dialog_answer::cancel());
  run_as_is(vmd_writer::write(file()), "/m/a.vmd");
  EXPECT_EQ(importer->model_root, plain.self->get_part());
  EXPECT_TRUE(ledger_balanced(h));
}

// The file kind by the path's last four bytes, letters in either case.
TEST_F(import_call, FileKindByExtension) {
  model();
  enum class road { vmd, vpd, none };
  struct kind_case {
    // The odd paths test the edges of the rule: a.vm has four bytes but the wrong ones, the empty
    // path has fewer than four, .vmd is exactly four with no name before it, and a.vmd.vpd goes by
    // its end alone.
    const char* path;
    road taken;
  } cases[] = {
      {"/m/a.vmd", road::vmd}, {"/m/A.VMD", road::vmd}, {"/m/a.VmD", road::vmd}, {"/m/a.vmd.vpd", road::vpd},
      {"/m/a.VPD", road::vpd}, {"a.vm", road::none},    {"", road::none},        {".vmd", road::vmd}};
  for (const kind_case& c : cases) {
    // The marker starts with 4 bytes in it, so its state afterwards tells the three roads apart:
    // gone for VMD, there but empty for VPD, untouched for neither.
    b.scene_record(vmd_importer_uuid, [](kavri_test::record_writer& w) { w.int32(1); });
    // The host keeps its boxes across the cases, so only those past this count belong to the
    // current one.
    const std::size_t boxes = h.boxes().size();
    // Only the VMD road opens the dialog, so only there is an answer scripted.
    if (c.taken == road::vmd) h.script_dialog(kavri::dialog_answer::cancel());
    // The content is a VMD file in every case, so the path alone picks the road. That is also why
    // the VPD road ends with its box about an invalid file.
    run_as_is(vmd_writer::write(file()), c.path);
    // The VMD road deletes the marker, the VPD road makes it anew.
    const kavri::attribute_record* marker = scene().record(vmd_importer_uuid);
    EXPECT_EQ(marker == nullptr, c.taken == road::vmd) << c.path;
    if (c.taken == road::vpd) {
      EXPECT_TRUE(marker->bytes().empty()) << c.path;
    }
    const std::vector<std::string> texts = box_texts();
    const std::vector<std::string> shown(texts.begin() + static_cast<std::ptrdiff_t>(boxes), texts.end());
    switch (c.taken) {
      case road::vmd:
        // Cancelling the dialog brings two boxes, the second because no key was written.
        EXPECT_THAT(shown, ElementsAre("Terminated", "No motion to this scene")) << c.path;
        break;
      case road::vpd:
        EXPECT_THAT(shown, ElementsAre("Imvalide VPD")) << c.path;
        break;
      case road::none:
        EXPECT_THAT(shown, IsEmpty()) << c.path;
        break;
    }
  }
  EXPECT_TRUE(ledger_balanced(h));
}

// Frame rates: which need the dialog's item, what is set, and the host frame of VMD frame 5 at the default
// offset 10. One importer serves every case, so that a factor left from an earlier import would show.
TEST_F(import_call, FrameRatesAndTheirFactors) {
  struct rate_case {
    int rate;
    std::vector<kavri::dialog_override> answers;
    bool item_shown;
    // The rates the import writes to the scene. The list is empty where the scene's own rate can
    // be used as it is, so an unneeded write would show too.
    std::vector<int> rates_set;
    float host_frame;
  };
  // The host frame is the offset plus the VMD frame times rate / 30: at 60 it is 10 + 5 * 2 = 20,
  // at 120 it is 10 + 5 * 4 = 30. At 24 the chosen 120 counts and not the scene's rate; at 45 the
  // untouched item gives its first choice, 30, and so 15.
  const rate_case cases[] = {
      {30, {}, false, {}, 15},
      {60, {}, false, {}, 20},
      {120, {}, false, {}, 30},
      {150, {{std::string("Frame Rate"), 3}}, true, {150}, 15},  // no choice: the rate again, factor 1
      {24, {{std::string("Frame Rate"), std::string("120")}}, true, {120}, 30},
      {45, {}, true, {30}, 15},
  };
  qzsdk::ref_ptr<vmd_importer> imp(new vmd_importer(false));
  imp->AddRef();
  for (const rate_case& c : cases) {
    // Each case has its own host and scene, and only the importer is carried over. The single
    // dialog expected below is thus this case's own.
    kavri::host host(test_options(1033));
    kavri_test::scene_builder builder(host);
    shape_node& m = builder.part("model");
    shape_node& bone = builder.bone_joint("center", {0, 10, 0}, &m);
    kavri::scene_of(host).frame_rate = c.rate;
    auto f = file();
    f.bones.push_back({"center", 5, bone_frame({0, 1, 0})});
    // An override names its item by label; items without one keep the value they open on.
    host.script_dialog(kavri::dialog_answer::accept(c.answers));
    host.run_import(*imp, vmd_writer::write(f), "/m/a.vmd");

    ASSERT_EQ(host.dialogs().size(), 1u);
    const kavri::dialog_record& d = host.dialogs()[0];
    EXPECT_EQ(d.title, "Setting motion");
    // The offset and one more item are always there; the rate item comes first when it is shown
    // and moves the others down by one.
    ASSERT_EQ(d.items.size(), c.item_shown ? 3u : 2u) << c.rate;
    EXPECT_EQ(d.items[0].label, c.item_shown ? "Frame Rate/30/60/120" : "Sequence Offset");
    // Every item's default is the value it opens on: the first choice, 10, the first choice.
    const std::vector<kavri::dialog_value> opened =
        c.item_shown ? std::vector<kavri::dialog_value>{0, 10, 0} : std::vector<kavri::dialog_value>{10, 0};
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      EXPECT_EQ(d.items[i].default_value, opened[i]) << c.rate << " item " << i;
      // Only without overrides must the answers equal the opening values, which shows that opening
      // and accepting change nothing.
      if (c.answers.empty()) {
        EXPECT_EQ(d.answers[i], opened[i]) << c.rate << " item " << i;
      }
    }
    EXPECT_EQ(kavri::scene_of(host).frame_rate_sets, c.rates_set) << c.rate;
    // The bone has a key at frame 0 besides the one from the file, here and in the other tests.
    EXPECT_EQ(frames_of(bone), (std::vector<float>{0, c.host_frame})) << c.rate;
    EXPECT_EQ(kavri::scene_of(host).animation_options[2], -1);
    EXPECT_TRUE(ledger_balanced(host));
  }
}

// The scale the model was built with comes from its record. A record whose seek or read fails, whatever the
// host raises, counts as the default scale and the import goes on; a failing fetch of the record passes out.
TEST_F(import_call, TheModelsScaleRecordAndItsFailures) {
  shape_node& m = model();
  // The record holds 2, unlike the default of 78.29, so the result shows which of the two was
  // used.
  b.record(m, ormo_importer_uuid, {ormo_importer_uuid, host_attribute_uuid, host_attribute_uuid, host_attribute_uuid},
           [](kavri_test::record_writer& w) { w.real(2.0f); });
  auto f = file();
  f.bones.push_back({"center", 0, bone_frame({0, 1, 0})});
  struct scale_case {
    const char* operation;  // of the fault, none when empty
    kavri::fault_action action;
    float scale;
  } cases[] = {
      {"", kavri::fault_action::throw_host_error, 2.0f},
      {"stream_interface::seek", kavri::fault_action::throw_host_error, 78.29f},
      {"stream_interface::seek", kavri::fault_action::throw_foreign, 78.29f},
      {"stream_interface::read_float", kavri::fault_action::throw_stream_error, 78.29f},
      {"stream_interface::read_float", kavri::fault_action::throw_user_cancel, 78.29f},
      {"stream_interface::read_float", kavri::fault_action::throw_foreign, 78.29f},
  };
  // Each accepted import opens one dialog, so this count is the number expected further down, when
  // two more imports have to end before theirs.
  std::size_t cases_run = 0;
  for (const scale_case& c : cases) {
    ++cases_run;
    h.gate().clear_faults();
    // The case with an empty name runs without a fault and shows that the record is read when
    // nothing fails.
    if (*c.operation) {
      kavri::fault fault;
      fault.operation = c.operation;
      fault.action = c.action;
      h.gate().add_fault(fault);
    }
    // Set to a value that is neither the record's nor the default, so that an import which left
    // the scale alone would be noticed.
    scale_factor = 5;
    run(f);
    const std::string label = std::string(c.operation) + " " + std::to_string(static_cast<int>(c.action));
    EXPECT_EQ(scale_factor, c.scale) << label;
    ASSERT_EQ(center->motion->keys.size(), 2u) << label;
    // The file moves the bone by 1 along y, so the key's y offset is the scale itself. The -0.0f
    // of z compares equal to plain zero.
    EXPECT_EQ(center->motion->keys[1]->offset, (qz::vec3{0, c.scale, -0.0f})) << label;
    EXPECT_EQ(box_texts().back(), "Finished load motion") << label;
  }
  h.gate().clear_faults();
  for (kavri::fault_action action : {kavri::fault_action::throw_host_error, kavri::fault_action::throw_foreign}) {
    kavri::fault fault;
    fault.operation = "shape_class::get_attribute_stream";
    fault.action = action;
    // The key limits the fault to the fetch of the scale record; fetching other records still
    // works.
    fault.key = ormo_importer_uuid;
    const std::size_t at = h.gate().add_fault(fault);
    const std::size_t boxes = h.boxes().size();
    // An acceptance is ready although no dialog is to open: an import that carried on would run to
    // its end and add a box, which the check on the boxes would catch.
    h.script_dialog(kavri::dialog_answer::accept());
    if (action == kavri::fault_action::throw_foreign) {
      EXPECT_THROW(run_as_is(vmd_writer::write(f)), kavri::foreign_fault);
    } else {
      // An error of the host's own kind passes out as well, and is caught here under its own type.
      EXPECT_THROW(run_as_is(vmd_writer::write(f)), kavri::injected_fault);
    }
    EXPECT_EQ(h.gate().fired(at), 1);
    EXPECT_EQ(h.boxes().size(), boxes) << "the import ends there";
    EXPECT_THAT(h.dialogs(), ::testing::SizeIs(cases_run)) << "no dialog";
  }
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(import_call, OffsetsBelowOneBecomeOneAndTheLengthFollowsTheLastKey) {
  model();
  auto f = file();
  f.bones.push_back({"center", 0, bone_frame({0, 1, 0})});
  f.bones.push_back({"center", 80, bone_frame({0, 1, 0})});
  // Both values give an offset of 1, so the file's frames 0 and 80 land on 1 and 81, and the key
  // at frame 0 stays apart from them.
  for (int offset : {0, -5}) {
    run(f, {{std::string("Sequence Offset"), offset}});
    EXPECT_EQ(frames_of(*center), (std::vector<float>{0, 1, 81})) << offset;
  }
  // The second import uses the default offset of 10. The keys at 1 and 81 are gone, so a bone's
  // keys are replaced and not added to.
  run(f);
  EXPECT_EQ(frames_of(*center), (std::vector<float>{0, 10, 90}));
  // The length is the last key's frame plus 3: 90 + 3 = 93. With no matching bone below, the last
  // frame counts as 0 and the length is 3.
  EXPECT_EQ(scene().sequence_length, std::make_pair(93, 0));
  EXPECT_EQ(box_texts().back(), "Finished load motion");

  auto unmatched = file();
  unmatched.bones.push_back({"nobody", 0, bone_frame({1, 0, 0})});
  run(unmatched);
  EXPECT_EQ(scene().sequence_length, std::make_pair(3, 0));
  // A bone that is not in the scene costs one message line and does not stop the import, which
  // goes on to set the length and show its closing box.
  EXPECT_THAT(h.message_texts(), Contains("No found Bone:nobody in this scene"));
  EXPECT_EQ(box_texts().back(), "No motion to this scene");
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(import_call, SettingsBeforeTheDialogAndACancelledDialog) {
  model();
  // Sequence mode and time start away from their expected values, so the checks below can see the
  // import reset them. This happens before the dialog, and cancelling does not bring the old
  // values back.
  scene().sequence_mode = true;
  scene().sequence_time = 12;
  auto f = file();
  f.bones.push_back({"center", 0, bone_frame({0, 1, 0})});
  h.script_dialog(kavri::dialog_answer::cancel());
  run_as_is(vmd_writer::write(f));
  EXPECT_FALSE(scene().sequence_mode);
  EXPECT_EQ(scene().sequence_time, 0.0f);
  EXPECT_EQ(scene().animation_options, (std::array<std::optional<int>, 3>{0, 0, -1}));
  EXPECT_THAT(box_texts(), ElementsAre("Terminated", "No motion to this scene"));
  EXPECT_TRUE(center->motion->keys.empty());
  // The length is set after the keys, so a cancelled dialog leaves it without a value.
  EXPECT_FALSE(scene().sequence_length);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(import_call, AReaderErrorIsALineWithoutABoxAndTheMarkerIsGone) {
  model();
  // The marker is there beforehand to show that it is deleted even when the file turns out to be
  // unreadable.
  b.scene_record(vmd_importer_uuid, [](kavri_test::record_writer& w) { w.int32(1); });
  run_as_is(bytes_of("not a motion at all, just some text"));
  EXPECT_THAT(h.message_texts(), ElementsAre(vmd::invalid_file_text));
  EXPECT_THAT(h.boxes(), IsEmpty());
  // The file is read before the dialog, so a bad one is turned down before the user is asked
  // anything.
  EXPECT_THAT(h.dialogs(), IsEmpty());
  EXPECT_EQ(scene().record(vmd_importer_uuid), nullptr);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(import_call, DumpModeChangesNothingAndAsksAfterReading) {
  model();
  // This key and the rate of 24 are what a normal import would change: it would replace the key
  // and ask for another rate.
  b.key(*center, 3);
  scene().frame_rate = 24;
  auto f = file();
  f.bones.push_back({"center", 0, bone_frame({0, 1, 0})});
  f.cameras.push_back({});
  h.set_key_state(platform_dump_key, true);
  // The answer to "Only bone name?" is the dump's: names only, or every key.
  for (const bool names_only : {true, false}) {
    // Both passes share one host, so each compares only the boxes and message lines added after
    // these counts.
    const std::size_t boxes = h.boxes().size();
    const std::size_t lines = h.messages().size();
    h.script_yes_no(names_only);
    run_as_is(vmd_writer::write(f));
    EXPECT_THAT(h.dialogs(), IsEmpty());
    // Exactly two new boxes are due, the question and the closing one, which reports no motion
    // since a dump writes no keys.
    ASSERT_EQ(h.boxes().size(), boxes + 2);
    EXPECT_TRUE(h.boxes()[boxes].question);
    EXPECT_EQ(h.boxes()[boxes].text, "Only bone name?");
    EXPECT_EQ(h.boxes()[boxes + 1].text, "No motion to this scene");
    const std::vector<std::string> texts = h.message_texts();
    const std::vector<std::string> dump(texts.begin() + static_cast<std::ptrdiff_t>(lines), texts.end());
    EXPECT_THAT(dump, Contains("Bone name:center (     1)")) << names_only;
    // With names only, the camera keys are summed up in one line; otherwise the section that lists
    // them is opened. Each line must be missing from the other kind of dump.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), "This have camera frame"), names_only ? 1 : 0) << names_only;
    EXPECT_EQ(std::count(dump.begin(), dump.end(), "Start camera frame"), names_only ? 0 : 1) << names_only;
  }
  EXPECT_EQ(frames_of(*center), std::vector<float>{3});
  EXPECT_EQ(scene().frame_rate, 24);
  EXPECT_FALSE(scene().sequence_length);
  // At least one option was never set, while a normal import has set all three by the time its
  // dialog opens.
  EXPECT_THAT(scene().animation_options, Contains(std::nullopt));

  // A file the reader refuses is not dumped and asks nothing.
  const std::size_t boxes = h.boxes().size();
  // The dump key is still held, but no answer is scripted: a file that cannot be read must end the
  // import before the question.
  h.run_import(*importer, bytes_of("short"), "/m/bad.vmd");
  EXPECT_EQ(h.boxes().size(), boxes);
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(import_call, ACancelDuringTheBoneTracksLeavesTheMorphsAndStillSetsTheLength) {
  shape_node& m = model();
  shape_node& smile = b.part("smile", &m, qzsdk::part_type::morph);
  auto f = file();
  f.bones.push_back({"center", 7, bone_frame({0, 1, 0})});
  // A second bone track, so that there is still work left when the cancel comes after center's.
  f.bones.push_back({"zz_last", 9, bone_frame({0, 1, 0})});
  f.morphs.push_back({"smile", 50, 1.0f});
  vmd_writer::CameraKey view{};
  view.frame = 12;
  f.cameras.push_back(view);
  shape_node& cam = b.part("cam", &m, qzsdk::part_type::camera);
  // The cancel strikes at step 2 of the bone progress, after center's keys have been written.
  // Those stay; nothing is rolled back.
  h.cancel_progress_at(2);
  run(f);
  EXPECT_EQ(frames_of(*center), (std::vector<float>{0, 17}));
  EXPECT_TRUE(smile.motion->keys.empty());
  EXPECT_THAT(h.message_texts(), ElementsAre("canceled"));
  EXPECT_EQ(frames_of(cam), std::vector<float>{22}) << "the camera keys are still written";
  // The camera's frame, 12 + 10 = 22, is past the bone's 17 and sets the length: 22 + 3 = 25. The
  // morph's 60 would have given 63 and does not count, as its track was not reached.
  EXPECT_EQ(scene().sequence_length, std::make_pair(25, 0));
  EXPECT_EQ(box_texts().back(), "Finished load motion");
  // A single progress shows that the morphs were skipped as a whole, without opening one of their
  // own.
  ASSERT_EQ(h.progresses().size(), 1u);
  EXPECT_EQ(h.progresses()[0].title, "Bone");
  EXPECT_EQ(h.progresses()[0].range, std::make_pair(0, 3));
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(import_call, AModelNameThatDiffersIsOneBoxAndTheTracksStillMatch) {
  model();
  // The name in the file differs from the scene's model, which is called model. That only informs
  // the user: bones are matched by their own names.
  auto f = file("someone else");
  f.bones.push_back({"center", 0, bone_frame({0, 1, 0})});
  run(f);
  EXPECT_THAT(box_texts(), ElementsAre("Diffrent motion name:someone else and model name:model\n"
                                       "motion set only to matched name",
                                       "Finished load motion"));
  EXPECT_EQ(frames_of(*center), (std::vector<float>{0, 10}));
}

// A text table whose entry is no format for the names it is given fails inside the plug-in's own code: the
// import ends with one message line and the host gets no exception, which a host of another compiler's
// runtime could not catch. What the import holds is released.
TEST(motion_import_text_table, AnEntryThatIsNoFormatEndsTheImportWithAMessage) {
  const std::filesystem::path tables = std::filesystem::path(::testing::TempDir()) / "ormo_bad_format_table";
  std::filesystem::create_directories(tables);
  // The file name carries the same number as the host options below, so the host takes this table.
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the host is made.
  std::ofstream(tables / "strings_1033.xml")
      << R"(<?xml version="1.0" encoding="UTF-8"?><strings>)"
      << R"(<string id="Diffrent motion name:%s and model name:%s" value="%s and %s and %s"/></strings>)";
  kavri::host_options options = test_options(1033);
  options.resources_dir = tables;
  kavri::host h(options);
  kavri_test::scene_builder b{h};
  b.bone_joint("center", {0, 10, 0}, &b.part("model"));
  qzsdk::ref_ptr<vmd_importer> importer{new vmd_importer(false)};
  importer->AddRef();
  vmd_writer::File f;
  // The differing name is what makes the import use the broken entry, whose three places are given
  // only two names.
  f.model_name = "someone else";
  f.bones.push_back({"center", 0, bone_frame({0, 1, 0})});
  h.script_dialog(kavri::dialog_answer::accept());
  EXPECT_NO_THROW(h.run_import(*importer, vmd_writer::write(f), "/motions/dance.vmd"));
  EXPECT_THAT(h.message_texts(), ElementsAre(bad_text_format_text));
  // The failure comes while the box about the names is being put together, so neither that box nor
  // the closing one appears.
  EXPECT_TRUE(h.boxes().empty());
  EXPECT_TRUE(ledger_balanced(h));
}

// Frames whose host frame a 32-bit frame (or a float) cannot hold.
TEST_F(import_call, FramesBeyondTheHostRangeArePassedOver) {
  shape_node& m = model();
  shape_node& smile = b.part("smile", &m, qzsdk::part_type::morph);
  shape_node& wink = b.part("wink", &m, qzsdk::part_type::morph);
  // At 120 the factor is 4, which takes 600000000 to 2400000000, past the largest 32-bit value of
  // 2147483647; its negative falls out of range the same way. Frames 2 and 3 become 2 * 4 + 10 =
  // 18 and 3 * 4 + 10 = 22.
  scene().frame_rate = 120;
  auto f = file();
  f.bones.push_back({"center", 600000000, bone_frame({0, 1, 0})});
  f.bones.push_back({"center", -600000000, bone_frame({0, 1, 0})});
  f.bones.push_back({"center", 2, bone_frame({0, 1, 0})});
  f.morphs.push_back({"smile", 600000000, 1.0f});
  f.morphs.push_back({"smile", 3, 0.5f});
  run(f);
  EXPECT_EQ(frames_of(*center), (std::vector<float>{0, 18}));
  EXPECT_EQ(frames_of(smile), std::vector<float>{22}) << "a passed-over frame takes no index";
  // The largest frame comes from the keys written, so a frame passed over does not raise it.
  EXPECT_EQ(importer->max_frame, 22);

  // At factor 1 the frames 2^24 and 2^24 + 1 give one float host frame.
  scene().frame_rate = 30;
  auto g = file();
  g.morphs.push_back({"smile", 16777216, 0.25f});
  // 16777217 has no float of its own and rounds to 16777216, so with the offset both frames give
  // 16777226. Adding the offset first would give 16777227, which rounds to 16777228, and the two
  // would stay apart.
  g.morphs.push_back({"smile", 16777217, 0.75f});
  g.morphs.push_back({"wink", 1, 1.0f});
  run(g);
  EXPECT_EQ(frames_of(smile), std::vector<float>{16777226});
  // Of two keys that fall on one host frame the first keeps its value; the second is dropped and
  // does not overwrite it.
  EXPECT_EQ(smile.motion->keys[0]->value, 0.25f);
  EXPECT_EQ(frames_of(wink), std::vector<float>{11}) << "later tracks are still written";
  EXPECT_EQ(importer->max_frame, 16777226);
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace
