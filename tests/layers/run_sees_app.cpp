// Must not compile: a run without windows sees no application shell.
#include "app/ressource.h"
