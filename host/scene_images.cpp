// Images: the host decodes every file it is asked for; one that is no readable image gives no image.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#define STBI_WINDOWS_UTF8  // paths are UTF-8 on every platform
#include <stb_image.h>

#include "host/scene.h"

namespace kavri {

qzsdk::image_interface* scene::load_image(const char* path) {
  if (!path || !*path) return nullptr;
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path, &width, &height, &channels, 0);
  if (!pixels) return nullptr;
  stbi_image_free(pixels);
  return host_.make<image_object>(*this, path, width, height, channels)->hand_out();
}

}  // namespace kavri
