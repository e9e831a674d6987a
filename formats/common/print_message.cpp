/*
 * Hands the line over as NUL-terminated text, valid during the call.
 */
#include "formats/common/print_message.h"

void print_message(qzsdk::kavri_interface* target, std::string line) {
  target->message(line.c_str());
}
