// Must not compile: the decorations see the pipeline and the base only.
#include "app/run_context.h"
