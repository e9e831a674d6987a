// Material surfaces of both formats: the shared colour rule and the texture and sphere-map layers.
#include "builder/material_surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"
#include "tests/builder/common/builder_test_support.h"

namespace {

using namespace builder_test;

// Checks how PMX and PMD materials fill a host surface, judged by what the test host recorded. The
// fixture makes a material from fixed numbers; a test may then set texture or sphere fields and
// run it through pmx_surface or pmd_surface, which call the code under test and give back the
// recorded surface. The tests read colours, layers and the order of the setter calls from that
// record. The ledger check comes last, once the images a test holds itself have been let go.
struct colour_case {
  float alpha;
  float transparency;
  bool see_through;  // diffuse black, the material's colour as the transparency colour
};

class material_surface_test : public host_test {
 protected:
  // Needs the inherited host, which exists by now because a base class is constructed before the
  // members of the derived one.
  kavri::scene& scene = kavri::scene_of(h);
  std::string directory = "/models/a/";

  // A PMX material with distinct colours.
  static pmx::PmxMaterial pmx_material(float alpha) {
    pmx::PmxMaterial m;
    m.name = "skin";
    m.e_name = "skin_en";
    m.diffuse[0] = 0.25f, m.diffuse[1] = 0.5f, m.diffuse[2] = 0.75f;
    m.alpha = alpha;
    m.specular[0] = 0.1f, m.specular[1] = 0.2f, m.specular[2] = 0.3f;
    m.specularity = 5;
    m.ambient[0] = 0.4f, m.ambient[1] = 0.6f, m.ambient[2] = 0.8f;
    // Neither index points into an image list, so the material gets no layers until a test sets
    // one.
    m.texture_index = -1;
    m.sphere_index = -1;
    return m;
  }

  // Carries the same numbers as pmx_material in PMD's own fields. One set of expectations serves
  // both formats, so a value changed here must change there too.
  static pmd::PmdMaterial pmd_material(float alpha) {
    pmd::PmdMaterial m;
    m.diffuse = {0.25f, 0.5f, 0.75f};
    m.alpha = alpha;
    m.power = 5;
    m.specular = {0.1f, 0.2f, 0.3f};
    m.ambient = {0.4f, 0.6f, 0.8f};
    return m;
  }

  kavri::surface_data& pmd_surface(pmd::PmdMaterial& m) {
    // set_surface fills a surface that already exists, so the master has to be made first. PMX
    // differs: create makes the surface itself and leaves it in m.surface.
    qzsdk::master_surface_class* master = h.scene()->create_master_surface("m");
    m.set_surface(h.scene(), *h.scene()->get_surface(master), directory);
    return *scene.node_of(master).surface;
  }

  kavri::surface_data& pmx_surface(pmx::PmxMaterial& m, std::vector<pmx::PmxImage>& images) {
    // The false selects name rather than e_name, so surfaces made here are called "skin".
    m.create(h.scene(), images, directory, false);
    return *scene.node_of(m.surface).surface;
  }
};

TEST_F(material_surface_test, both_formats_apply_one_colour_rule) {
  // 1 - 0.9 is 0.100000024 in single precision: above the 10% that turns a material see-through.
  const colour_case cases[] = {{1.0f, 0.0f, false}, {0.9f, 1.0f - 0.9f, true}, {0.901f, 1.0f - 0.901f, false}};
  // For 0.901 the transparency is about 0.099, just under the limit: the value is still recorded,
  // but the colour stays in diffuse.
  for (const colour_case& c : cases) {
    pmx::PmxMaterial x = pmx_material(c.alpha);
    std::vector<pmx::PmxImage> no_images;
    pmd::PmdMaterial d = pmd_material(c.alpha);
    for (const kavri::surface_data* s : {&pmx_surface(x, no_images), &pmd_surface(d)}) {
      SCOPED_TRACE(c.alpha);
      // Exact equality works because the expected value is computed by the same single-precision
      // subtraction from 1.
      EXPECT_EQ(s->transparency, c.transparency);
      const qz::vec3 colour{0.25f, 0.5f, 0.75f}, black{0, 0, 0}, white{1, 1, 1};
      // Past the limit the colour changes place: alpha 0.9 expects black here and (0.25, 0.5,
      // 0.75) as the transparency colour, which is otherwise white.
      EXPECT_EQ(s->diffuse, c.see_through ? black : colour);
      EXPECT_EQ(s->transparency_color, c.see_through ? colour : white);
      EXPECT_EQ(s->flag, 1);
      // Both helpers set 5, and 5 / 128 is exactly 0.0390625, so no tolerance is needed.
      EXPECT_EQ(s->specular_power, 0.0390625f);
      EXPECT_EQ(s->specular, (qz::vec3{0.1f, 0.2f, 0.3f}));
      EXPECT_EQ(s->ambient, (qz::vec3{0.4f, 0.6f, 0.8f}));
      EXPECT_EQ(s->ambient_factor, 1.0f);
      EXPECT_TRUE(s->layers.empty());
      // Comparing the whole list fixes the order as well: a missing, extra or swapped setter fails
      // for either format.
      EXPECT_EQ(s->calls,
                (std::vector<std::string>{"set_transparency", "set_diffuse_color", "set_transparency_color",
                                          "set_surface_flag", "set_specular_power", "set_specular_color",
                                          "set_ambient_color", "set_ambient_factor"}));
    }
  }
  EXPECT_TRUE(h.image_paths_asked().empty());
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(material_surface_test, pmx_layers_use_the_model_images_by_index) {
  {
    // The entries hold the references handed out below. The inner scope ends their life before the
    // ledger is checked.
    std::vector<pmx::PmxImage> images(3);
    for (int i = 0; i < 3; ++i) images[static_cast<std::size_t>(i)].image = hand_out_image(h, std::to_string(i));

    pmx::PmxMaterial both = pmx_material(1);
    // The indices run against the layer order on purpose: layer 0 must show image 2 and layer 1
    // image 0, so using the layer's position as the index would fail.
    both.texture_index = 2;
    both.sphere_index = 0;
    const kavri::surface_data& s = pmx_surface(both, images);
    EXPECT_EQ(scene.node_of(both.surface).name, "skin");
    ASSERT_EQ(s.layers.size(), 2u);
    EXPECT_EQ(s.layers[0].type, 14);
    EXPECT_EQ(s.layers[0].mode, 0);
    EXPECT_EQ(s.layers[0].flag, 1);
    EXPECT_EQ(s.layers[0].image, images[2].image);
    EXPECT_EQ(s.layers[0].calls,
              (std::vector<std::string>{"set_layer_type", "set_layer_mode", "set_image", "set_layer_flag"}));
    EXPECT_EQ(s.layers[1].type, 14);
    EXPECT_EQ(s.layers[1].mode, 16);
    // Only the texture layer has its flag set; the sphere layer must leave it alone.
    EXPECT_EQ(s.layers[1].flag, std::nullopt);
    EXPECT_EQ(s.layers[1].image, images[0].image);

    pmx::PmxMaterial sphere_only = pmx_material(1);
    sphere_only.sphere_index = 1;
    sphere_only.sphere_mode = 2;  // every sphere map is mode 16 whatever the file says
    const kavri::surface_data& t = pmx_surface(sphere_only, images);
    // Without a texture the sphere map moves up to position 0; no empty texture layer is kept in
    // front of it.
    ASSERT_EQ(t.layers.size(), 1u);
    EXPECT_EQ(t.layers[0].mode, 16);
    EXPECT_EQ(t.layers[0].image, images[1].image);

    pmx::PmxMaterial out_of_range = pmx_material(1);
    // With three images the valid indices are 0 to 2, so 3 is the first one too high. The -2 shows
    // that negative values other than -1 are refused as well.
    out_of_range.texture_index = 3;
    out_of_range.sphere_index = -2;
    EXPECT_TRUE(pmx_surface(out_of_range, images).layers.empty());

    // An entry the host could not load still gets its layer, without an image.
    images[1].image->Release();
    // Cleared after the manual release so that the entry no longer points at an image whose
    // reference was given back.
    images[1].image = nullptr;
    pmx::PmxMaterial unloaded = pmx_material(1);
    unloaded.texture_index = 1;
    const kavri::surface_data& u = pmx_surface(unloaded, images);
    ASSERT_EQ(u.layers.size(), 1u);
    // Tells a layer given a null image apart from one on which set_image was never called.
    EXPECT_TRUE(u.layers[0].image_set);
    EXPECT_EQ(u.layers[0].image, nullptr);
  }
  EXPECT_TRUE(h.image_paths_asked().empty());  // nothing is loaded again
  EXPECT_TRUE(ledger_balanced(h));
}

TEST_F(material_surface_test, pmx_names_follow_the_english_switch) {
  pmx::PmxMaterial m = pmx_material(1);
  std::vector<pmx::PmxImage> images;
  m.create(h.scene(), images, directory, true);
  EXPECT_EQ(scene.node_of(m.surface).name, "skin_en");
}

TEST_F(material_surface_test, pmd_layers_load_their_own_files_from_the_model_directory) {
  // Each call makes a new image, even for a repeated path, which lets the test tell two loads from
  // one shared image.
  h.set_image_loader([this](const char* path) -> qzsdk::image_interface* {
    return std::string(path) == "/models/a/missing.bmp" ? nullptr : hand_out_image(h, path);
  });
  pmd::PmdMaterial both = pmd_material(1);
  both.texture = "tex.bmp";
  both.sphere = "tex.bmp";
  const kavri::surface_data& s = pmd_surface(both);
  ASSERT_EQ(s.layers.size(), 2u);
  EXPECT_EQ(s.layers[0].mode, 0);
  EXPECT_EQ(s.layers[0].type, 14);
  // PMD sets the mode before the type and sets no flag, unlike the PMX texture layer.
  EXPECT_EQ(s.layers[0].calls, (std::vector<std::string>{"set_layer_mode", "set_layer_type", "set_image"}));
  EXPECT_EQ(s.layers[1].mode, 16);
  EXPECT_EQ(s.layers[1].type, 14);
  ASSERT_NE(s.layers[0].image, nullptr);
  ASSERT_NE(s.layers[1].image, nullptr);
  EXPECT_NE(s.layers[0].image, s.layers[1].image);  // each layer loads its own copy
  // Directory and file name are simply joined, so the directory must already end in a separator.
  EXPECT_EQ(s.layers[0].image->path, "/models/a/tex.bmp");

  pmd::PmdMaterial sphere_only = pmd_material(1);
  sphere_only.sphere = "missing.bmp";
  const kavri::surface_data& t = pmd_surface(sphere_only);
  ASSERT_EQ(t.layers.size(), 1u);
  EXPECT_EQ(t.layers[0].mode, 16);
  EXPECT_TRUE(t.layers[0].image_set);
  EXPECT_EQ(t.layers[0].image, nullptr);

  EXPECT_EQ(h.image_paths_asked(),
            (std::vector<std::string>{"/models/a/tex.bmp", "/models/a/tex.bmp", "/models/a/missing.bmp"}));
  EXPECT_TRUE(ledger_balanced(h));  // the layers hold their own; ours went at once
}

TEST_F(material_surface_test, a_failing_layer_call_passes_out_after_the_image_is_released) {
  h.set_image_loader([this](const char* path) { return hand_out_image(h, path); });
  // The image is already loaded when set_image throws, so the reference is still held at that
  // moment. The balanced ledger shows it is given back while the exception passes out.
  h.gate().add_fault(fault_at("mapping_layer_class::set_image"));
  pmd::PmdMaterial m = pmd_material(1);
  m.texture = "tex.bmp";
  EXPECT_THROW(pmd_surface(m), kavri::injected_fault);
  EXPECT_TRUE(ledger_balanced(h));
}

}  // namespace
