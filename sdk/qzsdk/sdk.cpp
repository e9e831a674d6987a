#include "qzsdk/sdk.h"
