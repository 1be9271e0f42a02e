// The AddressSanitizer canary of this test program.
#include "tests/common/SanitizerCanary.h"
