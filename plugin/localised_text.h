#pragma once
// The user's-language text of an English key, as the plug-in's string tables give it through the host.
#include "qzsdk/kavri_interface.h"

// Asks the host's application object afresh for every lookup. The text is the host's: it lives as long as the
// host and is used as it comes; without a host, an application or a text it is empty, never null.
const char* localised_text(qzsdk::kavri_interface* host, const char* key);
