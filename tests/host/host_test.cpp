// The stand-in host's own rules where they are not obvious: reads past the end, the CP932 conversion, the
// reference ledger, the call gate's faults, dialog and yes/no scripts, text streams and progress cancels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/loader.h"
#include "host/memory_stream.h"
#include "host/peers.h"
#include "host/text_conversion.h"
#include "host/text_stream.h"
#include "tests/support/allocation_meter.h"
#include "tests/support/host_fixture.h"

using ::testing::ElementsAre;

namespace {

TEST_F(host_test, ReadsAreLittleEndianAndAReadPastTheEndTakesTheRestThenThrows) {
  // int32 0x04030201, float 1.0, then two bytes of a cut vec3.
  auto* s = h.open_file(std::string_view("\x01\x02\x03\x04\x00\x00\x80\x3f\xAA\xBB", 10), "/m/a.pmd");
  std::int32_t i = 0;
  float f = 0;
  s->read_int(i);
  s->read_float(f);
  EXPECT_EQ(i, 0x04030201);
  EXPECT_EQ(f, 1.0f);
  qz::vec3 v{7, 8, 9};
  EXPECT_THROW(s->read_vec3(v), qzsdk::stream_error);
  EXPECT_EQ(v, (qz::vec3{7, 8, 9})) << "a failed read leaves its output alone";
  EXPECT_EQ(s->tell(), 10);
  EXPECT_TRUE(s->is_end());
  std::uint8_t b = 0;
  EXPECT_THROW(s->read_byte(b), qzsdk::stream_error);
  EXPECT_EQ(s->get_size(), 10);
  EXPECT_STREQ(s->get_file_path(), "/m/a.pmd");
  s->reset(0);
  EXPECT_EQ(s->tell(), 0);
}

TEST_F(host_test, AWritePastTheEndZeroFillsTheGap) {
  auto* s = static_cast<kavri::memory_stream*>(h.open_file(std::string_view(), ""));
  s->seek(3);
  s->write_int(-2);
  s->write_text("ab");
  EXPECT_THAT(std::vector<std::uint8_t>(s->buffer().bytes().begin(), s->buffer().bytes().end()),
              ElementsAre(0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b', 0));
  s->seek(20);
  EXPECT_TRUE(s->is_end());
  EXPECT_EQ(s->tell(), 20);
  std::int32_t i = 0;
  EXPECT_THROW(s->read_int(i), qzsdk::stream_error);
  EXPECT_THROW(s->seek(-1), qzsdk::stream_error);
}

struct conversion_case {
  std::string in, out;
};
// The last case is cut at the end: the others read the same wherever they stand in a text.
const conversion_case conversion_cases[] = {
    {"\x83\x5A\x83\x93\x83\x5E\x81\x5B", "センター"},
    {"abc", "abc"},
    {"a\x80z", "a\xEF\xBF\xBDz"},                              // no character in CP932
    {"\xA0\xFD\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // nor these single bytes
    {"\x83\x20z", "\xEF\xBF\xBD z"},                           // a bad trail byte is read again on its own
    {"\xB1\xDD", "ｱﾝ"},                                        // half-width katakana are single bytes
    {"\x81\x5F\x87\x40", "＼①"},                               // the code page's own rows
    {"\x83\x5A\x83", "セ\xEF\xBF\xBD"},                        // cut on the first byte of a double-byte character
};

TEST(host_conversion, Cp932BecomesUtf8AndBadOrCutSequencesBecomeReplacementCharacters) {
  kavri::host h(test_options());
  auto* s = h.host_interface();
  const std::string center = conversion_cases[0].in;
  const auto& cases = conversion_cases;
  for (const auto& c : cases) {
    const char* out = s->convert_text(c.in.c_str(), 3);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), c.out) << "input of " << c.in.size() << " bytes";
  }
  EXPECT_EQ(h.conversion_codes().size(), std::size(cases));

  kavri::host_options o = test_options();
  o.conversion = kavri::text_conversion::identity;
  kavri::host identity(o);
  EXPECT_STREQ(identity.host_interface()->convert_text(center.c_str(), 3), center.c_str());
  o.conversion = kavri::text_conversion::none;
  kavri::host none(o);
  EXPECT_EQ(none.host_interface()->convert_text("a", 3), nullptr);
}

// A text far longer than a part of the conversion reads as its pieces do, every piece met at every place of a
// part, and takes one block of its converted size: no room for three bytes of UTF-8 per byte read.
TEST(host_conversion, ALongTextConvertsAsItsPiecesAndTakesItsSizeOnce) {
  std::string in, expected;
  for (std::size_t i = 0; expected.size() < (1u << 20); ++i) {
    // Pieces of 1 to 8 bytes (an extra "z" every eighth), so that the pieces fall at every offset of a part.
    const conversion_case& c = conversion_cases[i % (std::size(conversion_cases) - 1)];
    in += c.in;
    expected += c.out;
    if (i % 8 == 0) in += "z", expected += "z";
  }
  in += conversion_cases[std::size(conversion_cases) - 1].in;
  expected += conversion_cases[std::size(conversion_cases) - 1].out;
  kavri::cp932_converter converter;
  std::string out;
  {
    const test_support::allocation_meter meter;
    converter.convert(in, out);
    EXPECT_LE(meter.largest(), expected.size() + 1);
  }
  EXPECT_TRUE(out == expected) << out.size() << " bytes for " << expected.size();
  // Converted again into the same text, which holds it: no allocation.
  {
    const test_support::allocation_meter meter;
    converter.convert(in, out);
    EXPECT_EQ(meter.allocations(), 0u);
  }
  EXPECT_TRUE(out == expected);
}

TEST_F(host_test, LedgerCatchesALeakAndADoubleRelease) {
  qzsdk::kavri_interface* hp = h.host_interface();
  EXPECT_TRUE(ledger_balanced(h));
  qzsdk::scene_interface* scene = hp->get_scene();
  qzsdk::dialog_interface* d = hp->create_plugin_dialog({1, 2, 3, 4});
  EXPECT_FALSE(ledger_balanced(h));
  EXPECT_THAT(h.references().report(), ::testing::HasSubstr("outstanding: dialog x1"));
  scene->Release();
  d->AddRef();
  d->Release();
  d->Release();
  EXPECT_TRUE(ledger_balanced(h));
  d->Release();  // once too often: recorded, and the object is still there
  EXPECT_THAT(h.references().errors(), ElementsAre("released below zero: dialog"));
  EXPECT_FALSE(ledger_balanced(h));
  // The import call's streams and the host pointer are lent: releasing one is an error too.
  kavri::host lent(test_options());
  lent.open_file(std::string_view("x"), "/f")->Release();
  lent.host_interface()->Release();
  EXPECT_EQ(lent.references().errors().size(), 2u);
}

TEST_F(host_test, GateCountsAuxArgumentsAndFiresScriptedFaultsAtTheirCall) {
  int aux_target = 0;
  h.host_interface()->message("one", &aux_target);
  EXPECT_THAT(h.gate().aux_operations(), ElementsAre("kavri_interface::message"));

  kavri::fault f;
  f.operation = "kavri_interface::message";
  f.nth = 2;
  h.gate().add_fault(f);
  f.operation = "kavri_interface::find_plugin";
  f.nth = 1;
  f.action = kavri::fault_action::give_null;
  f.key = qz::uuid_class{9, 9, 9, 9};
  const std::size_t null_fault = h.gate().add_fault(f);

  h.host_interface()->message("two");
  EXPECT_THROW(h.host_interface()->message("three"), kavri::injected_fault);
  h.host_interface()->message("four");
  EXPECT_THAT(h.message_texts(), ElementsAre("one", "two", "four"));

  kavri::host_options o = test_options();
  const qz::uuid_class bullet = kavri::parse_uuid(kavri::find_known_peer("bullet")->identifier);
  o.installed_plugins = {bullet, {9, 9, 9, 9}};
  kavri::host with_peers(o);
  with_peers.gate().add_fault(h.gate().faults()[null_fault]);
  EXPECT_NE(with_peers.host_interface()->find_plugin(bullet), nullptr) << "another key is not hit";
  EXPECT_EQ(with_peers.host_interface()->find_plugin({9, 9, 9, 9}), nullptr);
  EXPECT_NE(with_peers.host_interface()->find_plugin({9, 9, 9, 9}), nullptr) << "only the first call is hit";
  EXPECT_EQ(with_peers.gate().fired(0), 1);
  EXPECT_THAT(
      with_peers.gate().journal_names("kavri_interface::"),
      ElementsAre("kavri_interface::find_plugin", "kavri_interface::find_plugin", "kavri_interface::find_plugin"));

  // A fault without an operation counts the calls of every operation and keeps the call it hit.
  kavri::host any(test_options());
  kavri::fault every;
  every.nth = 2;
  any.gate().add_fault(every);
  any.host_interface()->message("counted");
  EXPECT_THROW(any.application()->get_key_state(0x802), kavri::injected_fault);
  EXPECT_EQ(any.gate().faults()[0].hit_operation, "application_interface::get_key_state");
  EXPECT_EQ(any.gate().faults()[0].hit_index, 0x802);
  EXPECT_FALSE(any.application()->get_key_state(0x802)) << "only the second call is hit";
}

TEST_F(host_test, DialogShowsValuesOverDefaultsAndTakesScriptedAnswers) {
  auto* d = h.host_interface()->create_plugin_dialog({1, 2, 3, 4});
  d->set_title("t");
  const int flag = d->append_bool_item("Use it", 0, 0, 0, 0);
  const int choice = d->append_selection_item("モーフ/頂点モーフを実現/モーフ形状を作る/何もしない", 0, 0, 0, 0);
  const int scale = d->append_float_item("スケールファクター", 0, 0, 0, 0);
  EXPECT_NE(flag, 0) << "ids are not append positions";
  d->set_default_bool(flag, true);
  d->set_default_selection(choice, 0);
  d->set_default_float(scale, 78.29f);
  d->set_float_value(scale, 2.5f);

  // By position, by caption, by the English key of a localised label, and a choice by its text.
  h.script_dialog(kavri::dialog_answer::accept(
      {{0, false}, {std::string("モーフ"), std::string("何もしない")}, {std::string("Scale factor"), 3.0f}}));
  h.script_dialog(kavri::dialog_answer::cancel());
  EXPECT_TRUE(d->ask());
  EXPECT_FALSE(d->get_bool_value(flag));
  EXPECT_EQ(d->get_selection_value(choice), 2);
  EXPECT_EQ(d->get_float_value(scale), 3.0f);
  ASSERT_EQ(h.dialogs().size(), 1u);
  EXPECT_EQ(std::get<float>(h.dialogs()[0].items[2].shown()), 2.5f) << "shown with its value, not its default";

  EXPECT_FALSE(d->ask());
  EXPECT_EQ(d->get_float_value(scale), 3.0f) << "cancel keeps the values";
  EXPECT_THROW(d->ask(), kavri::script_error);
  EXPECT_THROW(d->get_int_value(scale), kavri::protocol_error);
  EXPECT_THROW(d->get_bool_value(0), kavri::protocol_error);
  EXPECT_EQ(h.protocol_errors().size(), 2u);
  d->Release();

  h.script_dialog(kavri::dialog_answer::accept({{std::string("no such item"), 1}}));
  auto* e = h.host_interface()->create_plugin_dialog({1, 2, 3, 4});
  e->append_int_item("n", 0, 0, 0, 0);
  EXPECT_THROW(e->ask(), kavri::script_error);
  e->Release();
  EXPECT_TRUE(ledger_balanced(h));
}

// A user's answer names an item by its label, its key or the part of either before "/", and takes a value
// the item can hold; the item's key gives its choices a second spelling.
TEST_F(host_test, AnAnswerNamesItsItemByLabelOrKeyAndIsHeldToWhatTheItemTakes) {
  kavri::dialog_record shown;
  const std::pair<kavri::dialog_item_kind, const char*> items[] = {
      {kavri::dialog_item_kind::selection, "モーフ/頂点モーフを実現/モーフ形状を作る/何もしない"},
      {kavri::dialog_item_kind::selection, "フレーム レイト/30/60/120"},
      {kavri::dialog_item_kind::integer, "シーケンス オフセット"},
      {kavri::dialog_item_kind::real, "スケールファクター"}};
  for (const auto& [kind, label] : items) {
    kavri::dialog_item& it = shown.items.emplace_back();
    it.kind = kind, it.label = label, it.position = static_cast<int>(shown.items.size() - 1);
  }
  kavri::answer_rules users;
  users.choices_only = true;
  struct answer_case {
    std::string name, value;
    int item;
    kavri::dialog_value expected;
  };
  const answer_case taken[] = {
      {"Frame Rate", "2", 1, 2},       {"Frame Rate/30/60/120", "60", 1, 1}, {"フレーム レイト", "1", 1, 1},
      {"Vertices Morph", "Non", 0, 2}, {"モーフ", "モーフ形状を作る", 0, 1}, {"Sequence Offset", "-5", 2, -5},
      {"Scale factor", "2.5", 3, 2.5f}};
  for (const answer_case& c : taken) {
    kavri::dialog_record answered = shown;
    kavri::apply_dialog_answer(h, answered, kavri::dialog_answer::accept({{c.name, c.value}}), users);
    EXPECT_EQ(answered.items[static_cast<std::size_t>(c.item)].value, c.expected) << c.name << "=" << c.value;
  }
  struct refused_case {
    std::string name, value, says;
  };
  const refused_case refused[] = {
      {"Vertices Morph", "7",
       "\"モーフ/頂点モーフを実現/モーフ形状を作る/何もしない\" takes a choice: 頂点モーフを実現, "
       "モーフ形状を作る or 何もしない (Create, crate shape or Non), or its index, 0 to 2, not \"7\""},
      {"Frame Rate", "-1", "\"フレーム レイト/30/60/120\" takes a choice: 30, 60 or 120, or its index, 0 to 2"},
      {"Sequence Offset", "99999999999", "takes a whole number from -2147483648 to 2147483647"},
      {"Scale factor", "1e39", "\"スケールファクター\" takes a number within the range of a float, not \"1e39\""}};
  for (const refused_case& c : refused) {
    kavri::dialog_record answered = shown;
    try {
      kavri::apply_dialog_answer(h, answered, kavri::dialog_answer::accept({{c.name, c.value}}), users);
      ADD_FAILURE() << c.name << "=" << c.value << " was taken";
    } catch (const kavri::script_error& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.says));
    }
  }
  // A script may give any index, to see what the plug-in makes of one out of range.
  kavri::dialog_record scripted = shown;
  kavri::apply_dialog_answer(h, scripted, kavri::dialog_answer::accept({{std::string("Frame Rate"), 7}}), {});
  EXPECT_EQ(scripted.items[1].value, kavri::dialog_value(7));
}

TEST_F(host_test, YesNoBoxesTakeScriptedAnswersAndPlainBoxesAskNobody) {
  auto* hp = h.host_interface();
  EXPECT_FALSE(hp->show_message_box("done", false));
  h.script_yes_no(true);
  EXPECT_TRUE(hp->show_message_box("simple?", true));
  EXPECT_THROW(hp->show_message_box("again?", true), kavri::script_error);
  ASSERT_EQ(h.boxes().size(), 2u);
  EXPECT_TRUE(h.boxes()[1].question && h.boxes()[1].answer);
}

TEST_F(host_test, TextStreamGivesLinesThenNullThenFailsInsteadOfHanging) {
  auto* t = h.open_text("Vocaloid Pose Data file\r\n\nx;\nlast");
  EXPECT_STREQ(t->read_line(), "Vocaloid Pose Data file");
  EXPECT_STREQ(t->read_line(), "");
  EXPECT_STREQ(t->read_line(), "x;");
  EXPECT_STREQ(t->read_line(), "last");
  for (int i = 0; i < kavri::text_stream::nulls_before_fault; ++i) ASSERT_EQ(t->read_line(), nullptr);
  EXPECT_THROW(t->read_line(), kavri::protocol_error);
}

TEST(text_stream, LinesAreConvertedFromCp932AsTheHostConvertsText) {
  // センター ends in 81 5B: its trail byte is "[" in ASCII.
  const std::string sjis = "\x83\x5A\x83\x93\x83\x5E\x81\x5B{\r\n\x82\xA0";
  kavri::host japanese(test_options());
  auto* t = japanese.open_text(sjis);
  EXPECT_STREQ(t->read_line(), "センター{");
  EXPECT_STREQ(t->read_line(), "あ");
  kavri::host_options o = test_options();
  o.conversion = kavri::text_conversion::identity;
  kavri::host as_given(o);
  EXPECT_STREQ(as_given.open_text(sjis)->read_line(), "\x83\x5A\x83\x93\x83\x5E\x81\x5B{");
}

TEST_F(host_test, ProgressCancelThrowsOutOfTheScriptedStep) {
  h.cancel_progress_at(3);
  auto* p = h.host_interface()->create_progress("Bone");
  p->set_range(0, 10);
  p->step(1);
  p->step(1);
  EXPECT_THROW(p->step(1), kavri::user_cancel);
  p->Release();
  ASSERT_EQ(h.progresses().size(), 1u);
  EXPECT_EQ(h.progresses()[0].steps, 2);
  EXPECT_TRUE(h.progresses()[0].cancelled);
}

TEST(host_text, LooksUpTheHostLanguageAndGivesAMissingKeyBackAsItself) {
  kavri::host ja(test_options(1041));
  kavri::host en(test_options(1033));
  qzsdk::application_interface* a = ja.host_interface()->get_application();
  EXPECT_STREQ(a->get_text("center"), "センター");
  const char* missing = a->get_text("thumb3_R");
  EXPECT_STREQ(missing, "thumb3_R");
  EXPECT_EQ(a->get_text("thumb3_R"), missing) << "the same text for the host's life";
  EXPECT_STREQ(en.application()->get_text("center"), "center");
  EXPECT_STREQ(en.application()->get_text("product_name"), "Ormo model Importer");
  EXPECT_THAT(ja.texts_asked(), ElementsAre("center", "thumb3_R", "thumb3_R"));
}

TEST(host_preferences, GivesAFreshStreamPerCallOrNull) {
  kavri::host h(test_options());
  const qz::uuid_class id{5, 6, 7, 8};
  h.set_preferences(id, {1, 0, 0, 0});
  qzsdk::ref_ptr<qzsdk::preference_interface> prefs(h.host_interface()->get_preferences());
  for (int i = 0; i < 2; ++i) {
    qzsdk::ref_ptr<qzsdk::stream_interface> s(prefs->get_plugin_preferences(id));
    ASSERT_TRUE(s);
    std::int32_t flags = 0;
    s->read_int(flags);
    EXPECT_EQ(flags, 1);
  }
  EXPECT_EQ(prefs->get_plugin_preferences({0, 0, 0, 1}), nullptr);
  prefs.reset();
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace

namespace {

TEST(host_loader, ALibraryThatFailsToLoadOrLacksAnEntryPointGivesAClearError) {
  try {
    kavri::plugin_library missing("/no/such/plugin.so");
    FAIL() << "loaded a missing library";
  } catch (const kavri::loader_error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("/no/such/plugin.so"));
  }
  try {
#ifdef _WIN32
    kavri::plugin_library not_a_plugin("kernel32.dll");
#else
    kavri::plugin_library not_a_plugin("libm.so.6");
#endif
    FAIL() << "took a library without the entry points";
  } catch (const kavri::loader_error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("lacks the entry point has_interface"));
  }
}

}  // namespace
