// The seven entry points and the two importer objects, as the host sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/errors.h"
#include "host/host.h"
#include "host/loader.h"
#include "plugin/dump_mode.h"
#include "plugin/identifiers.h"
#include "plugin/localised_text.h"
#include "qzsdk/importer_interface.h"
#include "qzsdk/unknown_interface.h"
#include "tests/support/host_fixture.h"

namespace {

using importer_ref = qzsdk::ref_ptr<qzsdk::importer_interface>;

// Calls the plugin's exported functions against a host built from these options, then questions
// the importer objects that create_interface hands back. The language picks the string table,
// Japanese by default, and so decides which names are expected. Output slots are often preset to a
// sentinel, so a refused call that still writes is noticed. Tests that create objects or make
// creation fail mostly finish by checking that the host's references balance, which depends on
// importer_ref releasing the reference each object is born with.
kavri::host_options options(int language = 1041) {
  kavri::host_options o;
  o.language = language;
  o.resources_dir = kavri::string_tables_of(ORMO_PLUGIN_PATH);
  return o;
}

// Identifiers that differ from the importer interface identifier in one word each, and another identifier.
std::vector<qz::uuid_class> wrong_identifiers() {
  // Each pass starts from a fresh copy and flips the lowest bit of one word, so a comparison that
  // skips any of the four words would accept one of these.
  std::vector<qz::uuid_class> ids;
  for (int word = 0; word < 4; ++word) {
    qz::uuid_class id = importer_iid;
    std::uint32_t* words[] = {&id.data1, &id.data2, &id.data3, &id.data4};
    *words[word] ^= 1u;
    ids.push_back(id);
  }
  // The importer's own identifier names the object, not the interface, and must be refused like
  // the zero identifier.
  ids.push_back(ormo_importer_uuid);
  ids.push_back(qz::uuid_class{});
  return ids;
}

// The slot starts as null, so a request that is not answered comes back as an empty reference that
// callers can test.
importer_ref create(int index, qzsdk::kavri_interface* host) {
  void* out = nullptr;
  create_interface(importer_iid, index, &out, host);
  return importer_ref(static_cast<qzsdk::importer_interface*>(out));
}

std::vector<std::string> extensions(qzsdk::importer_interface& importer) {
  std::vector<std::string> list;
  for (int i = 0; i < importer.get_number_of_file_extensions(); ++i) {
    // A null extension is recorded as visible text, because a std::string must not be built from a
    // null pointer.
    const char* extension = importer.get_file_extension(i);
    list.push_back(extension ? extension : "(null)");
  }
  return list;
}

// The stream is released when the helper returns, while the attribute stays on the scene until it
// is deleted. A failed assertion leaves only this helper, not the test that called it.
void put_marker(kavri::host& h) {
  qzsdk::ref_ptr<qzsdk::stream_interface> marker(h.scene()->create_attribute_stream(vmd_importer_uuid));
  ASSERT_TRUE(marker);
}

TEST(exports, AnswerOnlyTheImporterInterfaceAndIndices0And1) {
  kavri::host h(options());
  EXPECT_EQ(has_interface(importer_iid), 2);
  EXPECT_EQ(get_uuid(importer_iid, 0), ormo_importer_uuid);
  EXPECT_EQ(get_uuid(importer_iid, 1), vmd_importer_uuid);
  EXPECT_STREQ(get_name(importer_iid, 0, h.host_interface()), "Ormo モデルインポーター");
  EXPECT_STREQ(get_name(importer_iid, 1, h.host_interface()), "Ormo モーション インポーター");

  // The smallest int is written as a subtraction because 2147483648 does not fit an int before the
  // minus sign is applied.
  for (int index : {2, -1, -2147483647 - 1, 1000}) {
    EXPECT_EQ(get_uuid(importer_iid, index), qz::uuid_class{}) << index;
    EXPECT_EQ(get_name(importer_iid, index, h.host_interface()), nullptr) << index;
  }
  for (const qz::uuid_class& id : wrong_identifiers()) {
    EXPECT_EQ(has_interface(id), 0);
    for (int index : {0, 1}) {
      EXPECT_EQ(get_uuid(id, index), qz::uuid_class{});
      EXPECT_EQ(get_name(id, index, h.host_interface()), nullptr);
    }
  }
  // Only the two answered names were looked up, each through the host's text lookup.
  EXPECT_EQ(h.texts_asked(), (std::vector<std::string>{"Ormo Model importer", "Ormo Motion importer"}));

  // The returned bytes are all zero, not only the compared words.
  const qz::uuid_class none = get_uuid(importer_iid, 2);
  const unsigned char zeros[sizeof(qz::uuid_class)] = {};
  EXPECT_EQ(std::memcmp(&none, zeros, sizeof none), 0);
}

TEST(exports, NamesComeAsTheHostGivesThem) {
  kavri::host h(options(1033));
  // The English table holds no importer names: the host's text for a missing key is handed on unchanged.
  const char* name = get_name(importer_iid, 1, h.host_interface());
  // A missing key gives back the key itself, so the name equals the text that was asked for.
  EXPECT_STREQ(name, "Ormo Motion importer");
  EXPECT_EQ(name, h.get_text("Ormo Motion importer"));
}

TEST(exports, FixedAnswers) {
  qzsdk::plugin_info info;
  // The header and the fields are filled with values that get_info should not produce, so an
  // untouched header and fields really set to 0 can be told from leftovers.
  std::memset(info.header, 0xA5, sizeof info.header);
  for (auto& field : info.fields) field = -7;
  get_info(&info);
  for (unsigned char byte : info.header) EXPECT_EQ(byte, 0xA5);
  EXPECT_EQ(info.fields[0], 1);
  EXPECT_EQ(info.fields[1], 0);
  EXPECT_EQ(info.fields[2], 0);
  EXPECT_EQ(info.fields[3], 1);
  // Neither answer needs the host, so a null host pointer is accepted.
  EXPECT_EQ(get_group_name(nullptr), nullptr);
  EXPECT_FALSE(is_resident(nullptr));
}

TEST(exports, CreateLeavesTheSlotUntouchedWhenNotAnswered) {
  kavri::host h(options());
  // The host's address is a non-null value, so a slot cleared to null shows up just as one given
  // an object does.
  void* const sentinel = &h;
  for (const qz::uuid_class& id : wrong_identifiers()) {
    for (int index : {0, 1}) {
      void* out = sentinel;
      create_interface(id, index, &out, h.host_interface());
      EXPECT_EQ(out, sentinel);
    }
  }
  for (int index : {2, -1, 7}) {
    void* out = sentinel;
    create_interface(importer_iid, index, &out, h.host_interface());
    EXPECT_EQ(out, sentinel) << index;
  }
  EXPECT_TRUE(h.references().balanced()) << h.references().report();
}

TEST(exports, CreatedObjectHoldsOneReferenceAndOneReleaseDestroysIt) {
  kavri::host h(options());
  void* const sentinel = &h;
  for (int index : {0, 1}) {
    void* out = nullptr;
    create_interface(importer_iid, index, &out, h.host_interface());
    ASSERT_NE(out, nullptr);
    auto* importer = static_cast<qzsdk::importer_interface*>(out);
    // The object arrives with a count of 1, and AddRef and Release return the count after the
    // change: 2, then 1.
    EXPECT_EQ(importer->AddRef(), 2u);
    EXPECT_EQ(importer->Release(), 1u);
    // No further interface is offered.
    void* other = sentinel;
    // Even the identifier the object was created under is refused, with a nonzero result and the
    // slot left as it was.
    EXPECT_NE(importer->QueryInterface(importer_iid, &other), 0);
    EXPECT_EQ(other, sentinel);
    // The last reference: the object is destroyed (the sanitizer build reports it otherwise).
    EXPECT_EQ(importer->Release(), 0u);
  }
  EXPECT_TRUE(h.references().balanced()) << h.references().report();
}

TEST(importers, AnswerTheHostsQuestions) {
  kavri::host h(options());
  importer_ref model = create(0, h.host_interface());
  importer_ref motion = create(1, h.host_interface());
  ASSERT_TRUE(model);
  ASSERT_TRUE(motion);

  EXPECT_EQ(model->get_kavri_version(), 463042);
  EXPECT_EQ(motion->get_kavri_version(), 463042);
  EXPECT_EQ(model->get_uuid(), ormo_importer_uuid);
  EXPECT_EQ(motion->get_uuid(), vmd_importer_uuid);
  EXPECT_FALSE(model->accepts_text_stream());
  EXPECT_TRUE(motion->accepts_text_stream());

  EXPECT_EQ(extensions(*model), (std::vector<std::string>{"pmx", "pmd"}));
  EXPECT_EQ(extensions(*motion), (std::vector<std::string>{"vmd", "vpd"}));
  // The model importer answers pmd for the tried indices other than 0, negative ones included,
  // while the motion importer answers null outside 0 and 1.
  for (int index : {1, 5, -1, -2147483647 - 1}) EXPECT_STREQ(model->get_file_extension(index), "pmd") << index;
  for (int index : {2, -1, 100}) EXPECT_EQ(motion->get_file_extension(index), nullptr) << index;
  for (int index : {0, 1, 9, -1}) {
    EXPECT_STREQ(model->get_file_extension_description(index), "Ormo model file");
    EXPECT_STREQ(motion->get_file_extension_description(index), "Ormo motion file");
  }
  // The descriptions are literal, not looked up.
  EXPECT_TRUE(h.texts_asked().empty());
}

TEST(importers, VpdMarkerOnTheSceneDecidesTheOrderOnceWhenTheObjectIsMade) {
  kavri::host h(options());
  importer_ref before = create(1, h.host_interface());
  put_marker(h);
  importer_ref with_marker = create(1, h.host_interface());
  h.scene()->delete_attribute_stream(vmd_importer_uuid);
  importer_ref after = create(1, h.host_interface());

  // The lists are read only after the marker has come and gone. They can differ only because each
  // object settled its order when it was made: the first keeps vmd first although a marker
  // followed, and the second keeps vpd first although its marker is deleted.
  EXPECT_EQ(extensions(*before), (std::vector<std::string>{"vmd", "vpd"}));
  EXPECT_EQ(extensions(*with_marker), (std::vector<std::string>{"vpd", "vmd"}));
  EXPECT_EQ(extensions(*after), (std::vector<std::string>{"vmd", "vpd"}));
  // The scene and the marker stream were released.
  EXPECT_TRUE(h.references().balanced()) << h.references().report();
}

TEST(importers, MotionImporterWithoutAnOpenSceneTakesTheMarkerAsAbsent) {
  kavri::host_options o = options();
  o.open_scene = false;
  kavri::host h(o);
  // The marker does exist on the host's scene here, so the default order comes from having no open
  // scene rather than from a missing marker.
  put_marker(h);
  importer_ref motion = create(1, h.host_interface());
  ASSERT_TRUE(motion);
  EXPECT_EQ(extensions(*motion), (std::vector<std::string>{"vmd", "vpd"}));
  EXPECT_TRUE(h.references().balanced()) << h.references().report();
}

TEST(importers, FailingMarkerLookupPassesToTheHostAndLeavesNothingHeld) {
  kavri::host h(options());
  kavri::fault fault;
  // The operation is the marker lookup, which happens while the motion importer is being made,
  // hence index 1 below.
  fault.operation = "scene_interface::get_attribute_stream";
  h.gate().add_fault(fault);
  void* const sentinel = &h;
  void* out = sentinel;
  // The exception crosses create_interface before the slot is written, and the balance below shows
  // that references taken on the way were given back.
  EXPECT_THROW(create_interface(importer_iid, 1, &out, h.host_interface()), kavri::injected_fault);
  EXPECT_EQ(out, sentinel);
  EXPECT_TRUE(h.references().balanced()) << h.references().report();
}

TEST(host_helpers, DumpModeIsOneKeyStateQueryWithThePlatformsCode) {
  for (const int down : {0x802, 0x804}) {
    kavri::host h(options());
    h.set_key_state(down, true);
    // Each pass holds down one of the two codes, and only the one equal to platform_dump_key may
    // give true.
    EXPECT_EQ(dump_mode_requested(h.host_interface()), down == platform_dump_key) << down;
    // A single entry shows that the other code is not tried as a fallback, even when the answer is
    // false.
    EXPECT_EQ(h.keys_asked(), std::vector<int>{platform_dump_key});
  }
  kavri::host h(options());
  // The lookup is given the scene rather than the host interface, and the text comes from the
  // Japanese table that the default options select.
  EXPECT_STREQ(localised_text(h.scene(), "center"), "センター");
}

}  // namespace
