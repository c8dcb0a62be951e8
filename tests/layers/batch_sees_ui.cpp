// Must not compile: the batch layer sees nothing above it.
#include "ui/main_window.h"
