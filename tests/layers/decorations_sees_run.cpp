// Must not compile: the decorations see the pipeline and the base only.
#include "run/run_context.h"
