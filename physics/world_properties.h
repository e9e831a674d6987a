#pragma once
// The physics world record for the Bullet plug-in, kept on the model root part under kavri_bullet_uuid.
// Layout (version 0), item for item: int32 0; int32 flags (bit 0 active, bit 1 marked); float gravity,
// world_float_a, world_float_b, world_float_c; world_min x, y, z and world_max x, y, z as single floats; int32
// world_int; float world_scale.
#include <cstdint>

#include "qz/vec.h"
#include "qzsdk/shape.h"

struct world_properties {
  qzsdk::shape_class* part = nullptr;  // borrowed
  float gravity = 9.8f;
  float world_float_a = 0;
  qz::vec3 world_min{-1000, -1000, -1000};
  qz::vec3 world_max{1000, 1000, 1000};
  std::int32_t world_int = 0x20000;
  float world_float_b = 1.2f;
  float world_float_c = 60;
  bool active = true;
  float world_scale = 1.0f;
  bool marked = false;

  // Takes the fields of the record stored on part, any version read with the version 0 layout. False without
  // a part, without a record, or when reading failed: the fields read before the failure keep the stored
  // values, the others what they held.
  bool get_properties();
  // Writes the record whole on part; nothing without a part or a stream. A failing host call ends the writing
  // (what was written stays).
  void regist();
};

// The builders' world record on the model root: a stored record's fields kept, the scale of this import.
void register_world(qzsdk::shape_class& model_root, float scale);
