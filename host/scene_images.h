#pragma once
// An image decoded from a file; one object per load.
#include <string>

#include "host/counted.h"
#include "qzsdk/kavri_interface.h"

namespace kavri {

class scene;

class image_object final : public counted<qzsdk::image_interface> {
 public:
  image_object(scene& owner, std::string path, int width, int height, int channels);
  void prepare_image(void* aux = nullptr) override;

  std::string path;
  int width = 0, height = 0, channels = 0;
  int prepare_calls = 0;

 private:
  scene& scene_;
};

}  // namespace kavri
