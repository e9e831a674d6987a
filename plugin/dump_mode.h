#pragma once
// Whether the user asked for a text dump instead of an import: one key-state query at the start of an import.
#include "qzsdk/kavri_interface.h"

// The key-state code of the dump-mode query differs between the host's platforms.
#ifdef _WIN32
inline constexpr int dump_mode_key_code = 0x804;
#else
inline constexpr int dump_mode_key_code = 0x802;
#endif

bool dump_mode_requested(qzsdk::kavri_interface* host);
