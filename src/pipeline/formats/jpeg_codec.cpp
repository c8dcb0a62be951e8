/*
 * Turns JPEG files and memory blocks into TBitmap32 pictures and back, throwing exceptions for the
 * faults that the jpeg:: functions return. Reading loads the whole file into memory before
 * decoding; writing encodes into memory before the file is touched, so an encoding fault leaves an
 * existing file alone. Problems found outside the library throw Error, while a returned fault goes
 * through ThrowFault and FormatIjlMessage and ends as an EIJLError.
 */
#include "pipeline/formats/jpeg_codec.h"

#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/jpeg_lib.h"

namespace sw {
namespace {

struct TStageTexts {
  const char* init;
  const char* header;
  const char* body;
  bool reading;
};

// The body text is the default and gives way only to the two earlier stages. The code goes into
// both the message and the exception, so a caller can test Code() without parsing text.
[[noreturn]] void ThrowFault(const jpeg::TFault& fault, const TStageTexts& texts,
                             const std::string& fileName) {
  const char* stage = texts.body;
  if (fault.stage == jpeg::TFault::Stage::kInit) stage = texts.init;
  if (fault.stage == jpeg::TFault::Stage::kHeader) stage = texts.header;
  // What is wrong with the file, for faults in reading one (an encoding fault is none).
  const std::string plain = texts.reading ? jpeg::PlainFault(fault) : std::string();
  throw EIJLError(FormatIjlMessage(stage, fileName, fault.text, fault.code, plain), fault.code);
}

constexpr TStageTexts kReadStages{"initialising for", "reading parameters of", "reading", true};
constexpr TStageTexts kFileStages{"initialising for", "Saving", "Saving", false};
constexpr TStageTexts kStreamStages{"initialising Intel JPEG unit", "Saving to stream",
                                    "Saving to stream", false};

}  // namespace

std::string FormatIjlMessage(const std::string& stage, const std::string& fileName,
                             const std::string& libraryText, int code,
                             const std::string& plainWords) {
  // The line break belongs to the plain words, so an empty text leaves no blank line.
  const std::string plain = plainWords.empty() ? std::string() : plainWords + "\r";
  return "Error " + stage + " image:\r" + fileName + "\r" + plain + "Error: " + libraryText +
         "\rIJL Error number: " + std::to_string(code);
}

void ReadJpegFile(TBitmap32* target, const std::string& fileName) {
  if (target == nullptr) throw Error("Bitmap not initialised");
  if (!FileExists(fileName)) throw Error(fileName + "\rdoes not exist");
  const std::string ext = LowerExtension(fileName);
  if (ext != ".jpg" && ext != ".jpeg") throw Error(fileName + "\ris not a JPEG file");
  ReadJpegData(target, fileName);
}

void ReadJpegData(TBitmap32* target, const std::string& fileName) {
  ReadJpegData(target, fileName, {});
}

// For a 4000 x 3000 file and a request for 900 x 600, 1/8 gives 500 x 375 and is too small, so 2/8
// is taken: 1000 x 750.
void ReadJpegData(TBitmap32* target, const std::string& fileName,
                  const jpeg::TSizeRequest& request, const jpeg::TRowHook& rows) {
  if (target == nullptr) throw Error("Bitmap not initialised");
  if (!FileExists(fileName)) throw Error(fileName + "\rdoes not exist");
  std::vector<std::uint8_t> data;
  if (!ReadFileBytes(fileName, data)) throw Error(fileName + "\rcannot be read");
  // The target changes only on success, but rows may already have received batches of a picture
  // that fails further on.
  const jpeg::TFault fault = jpeg::DecodeScaled(data.data(), data.size(), request, *target, rows);
  if (fault.Failed()) ThrowFault(fault, kReadStages, fileName);
}

void ReadJpegMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForErrors,
                    TBitmap32& target) {
  const jpeg::TFault fault = jpeg::Decode(data, size, target);
  if (fault.Failed()) ThrowFault(fault, kReadStages, nameForErrors);
}

void WriteJpegFile(const TBitmap32& picture, const std::string& fileName, int quality) {
  if (picture.Empty()) throw Error("No image to save");
  std::vector<std::uint8_t> bytes;
  const jpeg::TFault fault = jpeg::Encode(jpeg::RowsOf(picture), {quality, true}, bytes);
  if (fault.Failed()) ThrowFault(fault, kFileStages, fileName);
  if (!WriteFileBytes(fileName, bytes.data(), bytes.size())) {
    throw Error(fileName + "\rcannot be written");
  }
}

void WriteJpegStream(const TBitmap32& picture, std::vector<std::uint8_t>& stream, int quality,
                     bool optimizeCoding) {
  // Emptied before the check, so that a caller finds no old bytes after an exception.
  stream.clear();
  if (picture.Empty()) throw Error("No image to save");
  const jpeg::TFault fault =
      jpeg::Encode(jpeg::RowsOf(picture), {quality, optimizeCoding}, stream);
  if (fault.Failed()) ThrowFault(fault, kStreamStages, "");
}

}  // namespace sw
