// Images are decoded from the file; whatever is no readable image gives none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/scene.h"
#include "qzsdk/scene_interface.h"
#include "tests/support/host_fixture.h"

namespace {

namespace fs = std::filesystem;

// A 2 x 1 24-bit uncompressed bitmap.
std::vector<std::uint8_t> tiny_bitmap() {
  std::vector<std::uint8_t> b = {'B', 'M'};
  auto u32 = [&b](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&b](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  u32(14 + 40 + 8), u32(0), u32(14 + 40);            // file size, reserved, pixel offset
  u32(40), u32(2), u32(1), u16(1), u16(24), u32(0);  // header size, width, height, planes, bits, no compression
  u32(8), u32(2835), u32(2835), u32(0), u32(0);      // image size, resolution, palette
  for (std::uint8_t v : {0, 0, 255, 0, 255, 0, 0, 0}) b.push_back(v);  // two pixels and row padding
  return b;
}

class images : public host_test {
 protected:
  fs::path dir = fs::path(testing::TempDir()) / "scene_images";
  void SetUp() override { fs::create_directories(dir); }
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
};

TEST_F(images, AReadableFileGivesAnImageAndEveryPathIsRecorded) {
  const std::string good = write("tex.bmp", tiny_bitmap());
  const std::string bad = write("not.bmp", {'B', 'M', 1, 2, 3});
  qzsdk::application_interface* app = h.host_interface()->get_application();

  qzsdk::ref_ptr<qzsdk::image_interface> image(app->load_image(good.c_str()));
  ASSERT_TRUE(image);
  auto* decoded = dynamic_cast<kavri::image_object*>(image.get());
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->width, 2);
  EXPECT_EQ(decoded->height, 1);
  image->prepare_image();
  EXPECT_EQ(decoded->prepare_calls, 1);

  EXPECT_EQ(app->load_image(bad.c_str()), nullptr);
  EXPECT_EQ(app->load_image((dir / "missing.png").string().c_str()), nullptr);
  EXPECT_EQ(app->load_image(dir.string().c_str()), nullptr);
  EXPECT_EQ(h.image_paths_asked(),
            (std::vector<std::string>{good, bad, (dir / "missing.png").string(), dir.string()}));

  // A layer keeps its own hold: the plug-in's reference goes back and the layer still names the image.
  qzsdk::scene_interface* scene = h.scene();
  qzsdk::surface_class* surface = scene->get_surface(scene->create_master_surface("m"));
  surface->append_mapping_layer();
  surface->get_mapping_layer(0)->set_image(image.get());
  image.reset();
  EXPECT_EQ(kavri::scene_of(h).master_surfaces()[0]->surface->layers[0].image, decoded);
  EXPECT_THROW(surface->get_mapping_layer(1), std::out_of_range);
  EXPECT_TRUE(ledger_balanced(h));
}

// Opened by the host itself: a path of more than 1,024 UTF-16 units, not all of them ASCII, loads as any other.
TEST_F(images, AVeryLongPathLoads) {
  const std::u8string folder = u8"テクスチャ" + std::u8string(200, u8'x');
  const fs::path file = dir / "long" / folder / folder / folder / folder / folder / "tex.bmp";
  ASSERT_GT(file.u16string().size(), 1024u);
  fs::create_directories(file.parent_path());
  const std::vector<std::uint8_t> bytes = tiny_bitmap();
  ASSERT_TRUE(std::ofstream(file, std::ios::binary)
                  .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
  const std::u8string path = file.u8string();
  qzsdk::ref_ptr<qzsdk::image_interface> image(
      h.host_interface()->get_application()->load_image(reinterpret_cast<const char*>(path.c_str())));
  EXPECT_TRUE(image);
  image.reset();
  // Deepest first: the system's folder walk may not reach that deep.
  for (fs::path p = file; p != dir; p = p.parent_path()) fs::remove(p);
}

}  // namespace
