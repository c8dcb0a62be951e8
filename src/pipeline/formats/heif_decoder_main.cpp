// shrinkwell-heif-decoder: decodes one HEIF or AVIF file for Shrinkwell in a process of its
// own (see heif_child.h), so that a fault inside libheif or its codecs ends this process
// only.
#include "pipeline/formats/heif_child.h"

int main(int argc, char** argv) { return sw::HeifDecoderMain(argc, argv); }
