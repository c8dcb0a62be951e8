#pragma once

#include <string>

namespace sw {

// The folder of the running executable, ending with "/". Settings files and the folder
// "Language" live there. Tests point it at a temporary folder with SetProgramFolder.
std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);

// Appends "/" unless text is empty or already ends with one.
std::string WithTrailingSlash(std::string text);

}  // namespace sw
