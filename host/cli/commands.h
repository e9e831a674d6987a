#pragma once
// The commands of kavri-host, the command-line stand-in for the Kavri host.
//
//   kavri-host --version | --help
//   kavri-host list [--lang ja|en] [PLUGIN]
//   kavri-host import FILE [--motion FILE]... [--dump] [--dump-motions] [--simple] [--names-only] [--lang ja|en]
//                    [--with PEERS]
//                    [--answer ITEM=VALUE]... [--frame-rate N] [--sequence-mode] [--preferences ID=FILE]
//                    [--json FILE [--geometry]] [--plugin PLUGIN]
//
// Rules of the command-line host:
// - The plug-in is the one built beside kavri-host unless PLUGIN names another; its string tables are read
//   from the folder "resources" beside it (on Windows: from the DLL's resources).
// - Dialogs are answered OK with their own defaults (or the values the plug-in set), changed by the --answer
//   flags: ITEM is an item's shown label, its key (the English text the plug-in looked the label up by), or
//   the part of either before the first "/", in either host language; VALUE is parsed by the item's kind
//   (yes/no, a whole number, a number within a float's range, or a choice by its shown or English text or by
//   its index among the choices). An --answer that names no item of a dialog is passed over there (one set
//   of flags answers the model and the motion dialogs); one that no dialog of the run took, or whose value
//   its item cannot take, is a usage error reported after the imports, naming the item and what it takes,
//   with the items the dialogs offered.
// - The yes/no box "simple?" is answered by --simple and "Only bone name?" by --names-only; any other
//   question is answered no. --dump holds down the dump-mode key for every import, --dump-motions only for the
//   --motion imports (a motion is dumped onto the model that FILE built; without a model there is nothing to
//   dump it for).
// - --with names the installed peer plug-ins, comma separated: bullet, ik, alternative_bone_joint, morph_base,
//   morph_joint, follow_joint, or "all" (the six).
//   --preferences gives a peer (by name or identifier) the raw bytes of a file as its stored preferences.
// - --frame-rate and --sequence-mode set the open scene's frame rate and sequence mode before the first import.
// - Each file goes to the importer whose file extensions hold the file's extension (letter case ignored):
//   FILE first, then each --motion in order, all into one scene. Every file is opened (mapped, not read) and
//   the --json file created before the first import, so that a missing or unreadable file, a folder, or an
//   output that cannot be written ends the run before anything is imported, with the system's reason.
// - A failed import is said in one line on stderr: the file and the plug-in's text, a reader's with where its
//   stream stood ("at byte N of M"), or the exception that left the import call. The texts are the one list
//   of host/import_errors.h. After the imports, references the plug-in did not release and host calls given
//   a non-null aux argument are reported as faults of the plug-in.
// - The exit code is 0 on success; 1 when an import failed, the plug-in left a fault of the host's rules
//   (above), or the JSON could not be written in full; 2 for a usage error: every command line the parser
//   refuses, a file that cannot be read, an --answer that no item took, a plug-in that cannot be loaded.
// - --json writes the results (messages, boxes, dialogs, progress, ledger and the scene, see
//   host/scene_json.h) to FILE once the imports are over; --geometry adds every mesh's points, faces, UVs,
//   groups and binds.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavri::cli {

// The exit codes: success, a failed import (or run), a usage error.
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

struct list_command {
  std::string plugin;
  std::string lang = "ja";
};

struct import_command {
  std::string file;
  std::vector<std::string> motions;
  bool dump = false;
  bool dump_motions = false;
  bool simple = false;
  bool names_only = false;
  std::string lang = "ja";
  std::string with;
  std::vector<std::string> answers;  // ITEM=VALUE
  std::optional<int> frame_rate;
  bool sequence_mode = false;
  std::vector<std::string> preferences;  // ID=FILE
  std::string json;
  bool geometry = false;
  std::string plugin;
};

int run_list(const list_command& command);
int run_import(const import_command& command);

}  // namespace kavri::cli
