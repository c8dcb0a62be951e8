#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/bitmap32.h"
#include "base/error.h"
#include "pipeline/formats/jpeg_lib.h"

namespace sw {

// A failure reported by the JPEG library, with the library's message number.
class EIJLError : public Error {
 public:
  EIJLError(const std::string& message, int code) : Error(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// "Error <stage> image:\r<file>\rError: <library text>\rIJL Error number: <code>"; with
// plainWords (what is wrong with the file, jpeg::PlainFault) a line of them after the file's:
// "Error reading parameters of image:\r<file>\rThe file is empty.\rError: Empty input
// file\rIJL Error number: 42".
std::string FormatIjlMessage(const std::string& stage, const std::string& fileName,
                             const std::string& libraryText, int code,
                             const std::string& plainWords = {});

// Decodes a ".jpg"/".jpeg" file into target (opaque pixels). target may be nullptr, which
// fails with "Bitmap not initialised". On failure target is left as it was.
void ReadJpegFile(TBitmap32* target, const std::string& fileName);
// As ReadJpegFile for a file of any name whose content is JPEG data.
void ReadJpegData(TBitmap32* target, const std::string& fileName);
// As above, decoded smaller (1/8, 1/4, 1/2 or 3/4) when that still covers what request asks for.
// rows: called with each batch of decoded rows while they are in the cache (see DecodeScaled).
void ReadJpegData(TBitmap32* target, const std::string& fileName,
                  const jpeg::TSizeRequest& request, const jpeg::TRowHook& rows = {});
// As ReadJpegFile for data in memory; nameForErrors stands for the file in the messages.
void ReadJpegMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    TBitmap32& target);

// Encodes picture at quality (1 to 100) and creates or overwrites the file.
void WriteJpegFile(const TBitmap32& picture, const std::string& fileName, int quality);

// stream receives exactly the encoded bytes (emptied first).
// Without optimizeCoding the standard Huffman tables are used: a few percent larger, about
// twice as fast (the size search's trial steps).
void WriteJpegStream(const TBitmap32& picture, std::vector<std::uint8_t>& stream, int quality,
                     bool optimizeCoding = true);

}  // namespace sw
