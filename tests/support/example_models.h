#pragma once
// The example model of examples/: a small figure with a bone chain and a leg IK, one vertex morph and two
// materials (one textured), as a PMX and a PMD record, plus its texture image as BMP bytes, a short motion
// and a pose for it. The README's main job imports the written files; examples/make_examples writes them, and a
// test keeps them current.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/pmd/pmd_model.h"
#include "formats/pmx/pmx_model.h"

namespace example_models {

inline constexpr const char* texture_file_name = "example_texture.bmp";
inline constexpr const char* pmx_file_name = "example.pmx";
inline constexpr const char* pmd_file_name = "example.pmd";
inline constexpr const char* vmd_file_name = "example.vmd";
inline constexpr const char* vpd_file_name = "example.vpd";

pmx::PmxModel pmx_model();
pmd::PmdModel pmd_model();
// A one-second nod and knee bend with the mouth morph, for the model's bones by their Shift_JIS names and for
// its model name (so no name-mismatch box shows).
std::vector<std::uint8_t> vmd_bytes();
// A pose for the model as a VPD text in Shift_JIS with CRLF line ends, as pose files are written.
std::vector<std::uint8_t> vpd_bytes();

// An 8 x 8 checker board as an uncompressed 24-bit BMP file.
std::vector<std::uint8_t> texture_bmp();

// The five files by name, as the writers make them.
struct example_file {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
std::vector<example_file> files();

// Writes the five files into the directory (made when missing).
void write_files(const std::filesystem::path& directory);

}  // namespace example_models
