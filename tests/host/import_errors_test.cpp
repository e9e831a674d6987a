// The command-line host's own list of the plug-in's failure texts, held against the readers' constants, and
// told apart in the host's language.
#include "host/import_errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"
#include "motion/vmd_motion.h"
#include "tests/support/host_fixture.h"

namespace {

using kavri::import_failure;

// Order does not matter to this comparison but the counts do: a text that is missing, extra or
// listed twice on either side fails it. A new failure text must therefore be added to both the
// host's array and this list. The VPD text is spelled out here as a literal.
TEST(import_errors, TheReaderTextsAreTheReadersConstants) {
  const std::vector<std::string_view> readers = {
      pmd::invalid_version_text,   pmd::unexpected_end_text,   pmd::invalid_face_index_text,
      pmx::invalid_version_text,   pmx::setting_error_text,    pmx::data_size_error_text,
      pmx::weight_type_error_text, pmx::morph_type_error_text, pmx::face_index_error_text,
      vmd::invalid_file_text,      vmd::bone_end_text,         vmd::morph_end_text,
      vmd::camera_end_text,        vmd::camera_error_text,     vmd::light_end_text,
      vmd::unknown_data_text,      "VPD header Error"};
  EXPECT_THAT(std::vector<std::string_view>(std::begin(kavri::reader_error_texts),
                                            std::end(kavri::reader_error_texts)),
              testing::UnorderedElementsAreArray(readers));
}

// Each case asks a fresh host, since the language is fixed when the host is made.
TEST(import_errors, ALineIsAReaderErrorARefusalOrNothingInTheHostsLanguage) {
  struct line_case {
    int language;
    std::string_view line;
    import_failure expected;
  };
  // The VPD line with a bone number and a name is not in the list above, yet it counts as a reader
  // error, so comparing whole lines with that list would not be enough. The misspelt model text
  // shows that the language matters: a refusal under 1033, nothing under 1041. The PMD text for
  // unknown data is likewise absent from the list above and gives none.
  const line_case cases[] = {
      {1041, pmx::data_size_error_text, import_failure::reader_error},
      {1033, vmd::bone_end_text, import_failure::reader_error},
      {1041, "VPD data error at Bone3 name:x", import_failure::reader_error},
      {1041, "Invalid scale factor", import_failure::refusal},
      {1041, "不正なモデルファイルです", import_failure::refusal},
      {1041, "不正な VPDファイルです", import_failure::refusal},
      {1041, "Ormo シーンではありません", import_failure::refusal},
      {1033, "Imvalid Model File", import_failure::refusal},
      {1041, "Imvalid Model File", import_failure::none},  // a Japanese host shows it in Japanese
      {1041, pmd::unknown_data_text, import_failure::none},
      {1041, "No found Bone:x in this scene", import_failure::none},
  };
  for (const line_case& c : cases) {
    const kavri::host h(test_options(c.language));
    EXPECT_EQ(kavri::import_failures(h).of(c.line), c.expected) << c.language << " " << c.line;
  }
}

}  // namespace
