#pragma once
// Model units to host units. Set by the model importer's options dialog; the motion importer restores it from
// the record that the builders store on a model root.
inline constexpr float default_scale_factor = 78.29f;
extern float scale_factor;
