// The command-line host's own list of the plug-in's error texts, held against the readers' constants.
#include "host/import_errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"
#include "motion/vmd_motion.h"

namespace {

TEST(ImportErrors, TheHostsListIsTheReadersErrorTextsAndTheRefusedScale) {
  const std::vector<std::string_view> readers = {
      pmd::invalid_version_text,   pmd::unexpected_end_text,   pmd::invalid_face_index_text,
      pmx::invalid_version_text,   pmx::setting_error_text,    pmx::data_size_error_text,
      pmx::weight_type_error_text, pmx::morph_type_error_text, pmx::face_index_error_text,
      vmd::invalid_file_text,      vmd::bone_end_text,         vmd::morph_end_text,
      vmd::camera_end_text,        vmd::camera_error_text,     vmd::light_end_text,
      vmd::unknown_data_text,      "Invalid scale factor",     "VPD header Error"};
  EXPECT_THAT(std::vector<std::string_view>(std::begin(kavri::import_error_texts),
                                            std::end(kavri::import_error_texts)),
              testing::UnorderedElementsAreArray(readers));
  EXPECT_FALSE(kavri::is_import_error_text(pmd::unknown_data_text));
  EXPECT_TRUE(kavri::is_import_error_text(pmx::data_size_error_text));
  EXPECT_TRUE(kavri::is_import_error_text("VPD data error at Bone3 name:x"));
  EXPECT_FALSE(kavri::is_import_error_text("No found Bone:x in this scene"));
}

}  // namespace
