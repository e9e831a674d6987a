// The in-memory stand-in host.
#include "qzsdk/sdk.h"
