// The command-line host's import command on the example files: the scene tree, the JSON record, and the exit
// code for a good file, a rejected one and an unknown peer; every peer installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "tests/support/host_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct run_result {
  int exit_code = -1;
  std::string out;
};

// Runs kavri-host with the arguments (stderr joined to stdout).
run_result kavri_host(const std::string& arguments) {
  const std::string command = std::string(ORMO_KAVRI_HOST_PATH) + " " + arguments + " 2>&1";
  run_result r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> chunk;
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) r.out.append(chunk.data(), n);
  const int status = pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

const std::string examples = std::string(ORMO_SOURCE_DIR) + "/examples/";

TEST(import_cli, ImportsTheExampleAndPrintsItsScene) {
  const run_result pmx = kavri_host("import " + examples + "example.pmx");
  EXPECT_EQ(pmx.exit_code, 0) << pmx.out;
  EXPECT_THAT(pmx.out, HasSubstr("[dialog] Ormoインポーター\n"));
  EXPECT_THAT(pmx.out, HasSubstr("found :左ひざ set limits\n")) << "message lines as they happen";
  EXPECT_THAT(pmx.out, HasSubstr("  part \"example\"\n"));
  EXPECT_THAT(pmx.out, HasSubstr("bone \"左ひざ\""));

  const run_result pmd = kavri_host("import " + examples + "example.pmd --with morph_base,morph_joint --lang en");
  EXPECT_EQ(pmd.exit_code, 0) << pmd.out;
  EXPECT_THAT(pmd.out, HasSubstr("morph \"あ\""));
}

TEST(import_cli, DumpAndJson) {
  const std::string json = ::testing::TempDir() + "import_cli.json";
  const run_result r = kavri_host("import " + examples + "example.pmx --dump --simple --json " + json);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("[question] 簡易出力? -> yes\n"));
  EXPECT_THAT(r.out, HasSubstr("Bones size:"));
  std::ifstream in(json);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["ledger"]["balanced"], true);
  EXPECT_TRUE(j["scene"].is_object());
  EXPECT_FALSE(j["messages"].empty());
}

TEST(import_cli, WithAllPeersTheRecordsAreDecodedInTheJson) {
  const std::string json = ::testing::TempDir() + "import_cli_peers.json";
  const run_result r = kavri_host("import " + examples + "example.pmx --with all --json " + json);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("[dialog] Ormoインポーター\n  代替えボーンを使用する = yes\n"));
  EXPECT_THAT(r.out, HasSubstr("= alternative bone joint mode=\"0x000C1007\""));
  EXPECT_THAT(r.out, HasSubstr("= IK chain version=0 flags=1 active=1 mode=0 iterations="));
  std::ifstream in(json);
  const nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["ledger"]["balanced"], true);
  EXPECT_THAT(j.dump(), HasSubstr("\"kind\":\"alternative bone joint\""));
}

TEST(import_cli, FailuresGiveTheirExitCodes) {
  const std::string bad = ::testing::TempDir() + "import_cli_bad.pmx";
  std::ofstream(bad, std::ios::binary) << "PMX";  // too short for the magic
  const run_result rejected = kavri_host("import " + bad);
  EXPECT_EQ(rejected.exit_code, 1) << rejected.out;
  EXPECT_THAT(rejected.out, HasSubstr("不正なモデルファイルです\n"));

  const std::string old = ::testing::TempDir() + "import_cli_v3.pmx";
  std::ofstream(old, std::ios::binary) << "PMX " << std::string("\0\0\x40\x40", 4);  // version 3.0
  const run_result unread = kavri_host("import " + old);
  EXPECT_EQ(unread.exit_code, 1) << unread.out;
  EXPECT_THAT(unread.out, HasSubstr("Invalid version number.\n"));

  const run_result scale = kavri_host("import " + examples + "example.pmx --answer \"Scale factor=0\"");
  EXPECT_EQ(scale.exit_code, 1) << scale.out;
  EXPECT_THAT(scale.out, HasSubstr("Invalid scale factor\n"));
  EXPECT_THAT(scale.out, Not(HasSubstr("bone ")));

  const run_result peer = kavri_host("import " + examples + "example.pmx --with bullet,physics");
  EXPECT_EQ(peer.exit_code, 2) << peer.out;
}

}  // namespace
