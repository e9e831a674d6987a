#include "plugin/localised_text.h"

const char* localised_text(qzsdk::kavri_interface* host, const char* key) {
  // A host that gives no host interface, application or text leaves an empty text, never a null one.
  qzsdk::application_interface* application = host ? host->get_application() : nullptr;
  const char* text = application ? application->get_text(key) : nullptr;
  return text ? text : "";
}
