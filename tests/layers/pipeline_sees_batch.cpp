// Must not compile: the pipeline sees only the base and itself.
#include "batch/job.h"
