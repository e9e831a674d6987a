#include "plugin/localised_text.h"

const char* localised_text(qzsdk::kavri_interface* host, const char* key) {
  return host->get_application()->get_text(key);
}
