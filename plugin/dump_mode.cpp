/*
 * Reports the state of one platform-dependent key as the dump request.
 */
#include "plugin/dump_mode.h"

bool dump_mode_requested(qzsdk::kavri_interface* host) {
  return host->get_application()->get_key_state(dump_mode_key_code);
}
