#pragma once
// The one line output of every dump and report: a line to the host's message window.
#include <string>

#include "qzsdk/kavri_interface.h"

void print_message(qzsdk::kavri_interface* target, std::string line);
