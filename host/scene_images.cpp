// Images: the host decodes every file it is asked for; one that is no readable image gives no image.
#include "host/scene_images.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#define STBI_NO_STDIO  // files are opened by the host, by their UTF-8 paths, whatever their length
#include <stb_image.h>

#include <climits>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/scene.h"
#include "host/utf8_path.h"

namespace kavri {

image_object::image_object(scene& owner, std::string p, int w, int h, int c)
    : counted(owner.owner().references(), "image"),
      path(std::move(p)),
      width(w),
      height(h),
      channels(c),
      scene_(owner) {}

void image_object::prepare_image(void* aux) {
  scene_.check("image_interface::prepare_image", aux);
  ++prepare_calls;
}

qzsdk::image_interface* scene::load_image(const char* path) {
  if (!path || !*path) return nullptr;
  std::ifstream file(utf8_path(path), std::ios::binary | std::ios::ate);
  const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : 0;
  if (size <= 0 || size > INT_MAX) return nullptr;  // no file, an empty one, or a folder
  std::vector<stbi_uc> bytes(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return nullptr;
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 0);
  if (!pixels) return nullptr;
  stbi_image_free(pixels);
  return host_.make<image_object>(*this, path, width, height, channels)->hand_out();
}

}  // namespace kavri
