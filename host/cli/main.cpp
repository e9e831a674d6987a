// kavri-host: the command-line stand-in for the Kavri host (see commands.h).
// The option parser's inlined string code trips GCC's null-dereference analysis at -O2; the warning is about
// the library's code paths, not ours.
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "host/cli/commands.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The arguments in UTF-8, as paths and every text here are taken: the narrow argv comes in the system's code
// page, which cannot spell most Japanese file names.
std::vector<std::string> utf8_arguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; wide && i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 1 ? static_cast<std::size_t>(size - 1) : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    out.push_back(std::move(text));
  }
  LocalFree(wide);
  return out;
}

}  // namespace
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The output is UTF-8 text with "\n" line ends, as on the other platforms.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments = utf8_arguments();
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  if (!arguments.empty()) {
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
  }
#endif
#ifdef __GLIBC__
  // A big import copies and frees many mesh arrays of a few MB: kept in the heap rather than mapped and
  // unmapped each time, their pages are not faulted in again and again.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
#endif
  CLI::App app{"kavri-host: loads a Kavri import plug-in as the host does, lists its importers and imports files"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "kavri-host " ORMO_VERSION);
  // Options are "--name" on every platform; a path may begin with "/".
  app.allow_windows_style_options(false);

  kavri::cli::list_command list;
  CLI::App* list_app = app.add_subcommand("list", "list the plug-in's importers");
  list_app->add_option("--lang", list.lang, "host language")->check(CLI::IsMember({"ja", "en"}));
  list_app->add_option("PLUGIN", list.plugin, "the plug-in library (default: the one built beside kavri-host)");

  kavri::cli::import_command import;
  CLI::App* import_app = app.add_subcommand("import", "import a model, then motions and poses onto it");
  import_app->add_option("FILE", import.file, "the file to import")->required();
  import_app->add_option("--motion", import.motions, "a motion or pose to import after FILE (repeatable)")
      ->allow_extra_args(false)
      ->take_all();
  import_app->add_flag("--dump", import.dump, "hold down the dump-mode key: print the file instead of building");
  import_app->add_flag("--dump-motions", import.dump_motions,
                       "hold down the dump-mode key for the --motion imports only: print them onto the model");
  import_app->add_flag("--simple", import.simple, "answer yes to \"simple?\"");
  import_app->add_flag("--names-only", import.names_only, "answer yes to \"Only bone name?\"");
  import_app->add_option("--lang", import.lang, "host language")->check(CLI::IsMember({"ja", "en"}));
  import_app->add_option(
      "--with", import.with,
      "installed peer plug-ins, comma separated (bullet, ik, alternative_bone_joint, morph_base, "
      "morph_joint, follow_joint, all)");
  import_app->add_option("--answer", import.answers, "ITEM=VALUE: a dialog answer (repeatable)")
      ->allow_extra_args(false)
      ->take_all();
  import_app->add_option("--frame-rate", import.frame_rate, "the scene's frame rate");
  import_app->add_flag("--sequence-mode", import.sequence_mode, "turn the scene's sequence mode on");
  import_app->add_option("--preferences", import.preferences, "ID=FILE: a peer's stored preferences (repeatable)")
      ->allow_extra_args(false)
      ->take_all();
  import_app->add_option("--json", import.json, "write the results as JSON to this file");
  import_app->add_flag("--geometry", import.geometry, "with --json: every mesh's points, faces, UVs and binds");
  import_app->add_option("--plugin", import.plugin,
                         "the plug-in library (default: the one built beside kavri-host)");

  // The first word that is no option names the subcommand; a mistyped one is said as such.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.starts_with("-")) continue;
    if (word != list_app->get_name() && word != import_app->get_name()) {
      std::cerr << "kavri-host: no subcommand \"" << word << "\": the subcommands are list and import\n"
                << "Run with --help for more information.\n";
      return kavri::cli::exit_usage;
    }
    break;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end well; every refused command line is a usage error.
    return app.exit(e) == 0 ? 0 : kavri::cli::exit_usage;
  }
  if (list_app->parsed()) return kavri::cli::run_list(list);
  return kavri::cli::run_import(import);
}
