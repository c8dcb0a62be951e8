// Must not compile: a run without windows links no widgets, and finds none of their headers.
#include <QWidget>
