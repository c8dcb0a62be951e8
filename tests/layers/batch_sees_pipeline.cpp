// Compiles: a layer sees the layers below it (the probe of the probes).
#include "pipeline/bitmap32.h"
#include "base/error.h"
