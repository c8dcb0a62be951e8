// The program's version data, kept in its own section of the executable so that
// GetFileVersionString can read it back from the file: German (0x0407), code page 1252.
__attribute__((used, section(".swversion"))) static const char kVersionData[] =
    "Translation=040704E4\0"
    "StringFileInfo\\040704E4\\FileVersion=0.9.4.0\0"
    "StringFileInfo\\040704E4\\ProductName=Shrinkwell\0";
