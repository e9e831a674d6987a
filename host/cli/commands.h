#pragma once
// The commands of kavri-host, the command-line stand-in for the Kavri host.
//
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
//   flags: ITEM is an item's label, its part before the first "/", or the English key of either; VALUE is
//   parsed by the item's kind (yes/no, a whole number, a number, or a choice by its text or index). An --answer
//   that names no item of a dialog is passed over there (one set of flags answers the model and the motion
//   dialogs); one that no dialog of the run took, or whose value its item could not take, is a usage error
//   reported after the imports, with the items the dialogs offered.
// - The yes/no box "simple?" is answered by --simple and "Only bone name?" by --names-only; any other
//   question is answered no. --dump holds down the dump-mode key for every import, --dump-motions only for the
//   --motion imports (a motion is dumped onto the model that FILE built; without a model there is nothing to
//   dump it for).
// - --with names the installed peer plug-ins, comma separated: bullet, ik, alternative_bone_joint, morph_base,
//   morph_joint, follow_joint, or "all" (the six).
//   --preferences gives a peer (by name or identifier) the raw bytes of a file as its stored preferences.
// - --frame-rate and --sequence-mode set the open scene's frame rate and sequence mode before the first import.
// - Each file goes to the importer whose file extensions hold the file's extension (letter case ignored):
//   FILE first, then each --motion in order, all into one scene.
// - The exit code is 0 on success, 1 when an import failed (an exception left the import call, the message
//   window or a box shows "Imvalid Model File", "This is not Ormo scene", "Imvalide VPD" or one of the
//   plug-in's error texts of host/import_errors.h, or the reference ledger does not balance) and 2 for a usage
//   error (an --answer no item took among them) or a plug-in that cannot be loaded.
// - --json writes the results (messages, boxes, dialogs, progress, ledger and the scene, see
//   host/scene_json.h) to FILE as they are produced; --geometry adds every mesh's points, faces, UVs, groups
//   and binds.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavri::cli {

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
