#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/embedded_data.h"

namespace sw {

// HEIF and AVIF files are decoded by libheif in a child process, the program
// "shrinkwell-heif-decoder" installed beside the executable: an abort, a crash or a hang
// inside libheif or its codecs then fails that one file ("<file>": the HEIF decoder failed
// ...) instead of ending the whole run. The child reads the file from its standard input,
// runs every check of the in-process reader and hands back the picture's size, then its
// pixels and EXIF block over a pipe; the parent holds the size to its own limits first and
// reads no more than that size's pixels, and kills the child when it takes longer than
// HeifDecoderTimeLimit allows.

enum class THeifDecoding {
  kChildProcess,  // the default
  kInProcess,     // libheif in this process: the helper itself, the fuzz targets, benchmarks
};
void SetHeifDecoding(THeifDecoding decoding);
THeifDecoding HeifDecoding();

// The helper's path: "" (the default) for "shrinkwell-heif-decoder" in the folder of the
// running executable.
void SetHeifDecoderProgram(const std::string& path);
std::string HeifDecoderProgram();

// How long the child may take for a picture of the given pixels: base, plus perMegapixel for
// each megapixel once the child said the size. Tests shorten it.
struct THeifTimeLimit {
  std::chrono::milliseconds base{20000};
  std::chrono::milliseconds perMegapixel{1000};
};
void SetHeifDecoderTimeLimit(const THeifTimeLimit& limit);
std::chrono::milliseconds HeifDecoderTimeLimit(std::uint64_t pixels);

// The in-process decoder (heif_reader.cpp), as the child runs it: checks, decodes, and
// calls sized with the picture's width and height after the checks, before decoding.
void DecodeHeifInProcess(const std::uint8_t* data, std::size_t size, const std::string& name,
                         TBitmap32& target, TEmbeddedData* embedded,
                         const std::function<void(int width, int height)>& sized = {});

// Decodes the HEIF file open at fd (size bytes, read from its start) in the child process.
// Throws sw::Error naming the file, as the in-process reader does, or saying that the
// decoder failed. target and embedded are set only on success.
void DecodeHeifInChild(int fd, std::uint64_t size, const std::string& name, TBitmap32& target,
                       TEmbeddedData* embedded);

// The helper program's main: "shrinkwell-heif-decoder --decode <name for errors>" with the
// file on standard input; the answer goes to standard output.
int HeifDecoderMain(int argc, char** argv);

}  // namespace sw
