// HEIF and AVIF decoding in the decoder's own process: a fault there fails the file, never
// the program.
#include "pipeline/formats/heif_child.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "base/error.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/heif_reader.h"
#include "pipeline/formats/picture_header.h"
#include "test_folder.h"

namespace sw {
namespace {

const std::string kDir = std::string(SHRINKWELL_TEST_DATA) + "/heif/";

// Puts the decoder settings back as they were.
struct TRestoreDecoder {
  ~TRestoreDecoder() {
    SetHeifDecoding(THeifDecoding::kChildProcess);
    SetHeifDecoderProgram("");
    SetHeifDecoderTimeLimit({});
  }
};

std::string ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// A 516-byte file found by fuzzing: its primary picture is an identity ("iden") picture made
// from an item libheif does not hold as a picture, and libheif failed an assertion decoding
// it, which aborted the whole program. Through either reader the file fails with a message
// naming it; the files after it are read as ever.
TEST(HeifChild, TheFileThatAbortedLibheifFailsNamingIt) {
  const std::string bad = std::string(SHRINKWELL_TEST_DATA) +
                          "/regress/heif/identity-picture-after-an-iloc-read-two-ways.heic";
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(bad, bytes));
  const std::string fromFile = ErrorOf([&] {
    TBitmap32 picture;
    ReadHeifFile(bad, picture);
  });
  const std::string fromMemory = ErrorOf([&] {
    TBitmap32 picture;
    ReadHeifMemory(bytes.data(), bytes.size(), bad, picture);
  });
  for (const std::string& text : {fromFile, fromMemory}) {
    EXPECT_EQ(text, "\"" + bad + "\": damaged HEIF file (picture 2 is made from item 1, which "
                                 "is not a picture)");
  }
  TBitmap32 next(1, 1);
  ReadHeifFile(kDir + "marker.heic", next);
  EXPECT_EQ(next.Width(), 24);
}

// The pixels and the EXIF block that come from the child are those the reader makes here.
TEST(HeifChild, ChildAndInProcessDecodingAgree) {
  const TRestoreDecoder restore;
  for (const char* file : {"marker.heic", "marker.avif", "exif6.heic", "alpha.avif",
                           "rot_mir.avif"}) {
    SCOPED_TRACE(file);
    TBitmap32 child, here;
    TEmbeddedData childData, hereData;
    SetHeifDecoding(THeifDecoding::kChildProcess);
    ReadHeifFile(kDir + file, child, &childData);
    SetHeifDecoding(THeifDecoding::kInProcess);
    ReadHeifFile(kDir + file, here, &hereData);
    ASSERT_FALSE(child.Empty());
    EXPECT_TRUE(child == here);
    EXPECT_EQ(childData.exif, hereData.exif);
    EXPECT_TRUE(childData.orientationApplied);
  }
}

// Whatever the decoder process does wrong, the file fails with a message naming it and what
// went wrong; a size the process claims is held to this process's limits before anything is
// allocated for it, and a process that takes too long is stopped.
TEST(HeifChild, FaultsOfTheDecoderProcessFailTheFile) {
  const TRestoreDecoder restore;
  test::TempFolder folder;
  const std::string file = kDir + "marker.heic";
  // The answer's words are written in this machine's byte order (little-endian here).
  const std::string sized2x2 = R"(printf 'SWH1\001\0\0\0\002\0\0\0\002\0\0\0')";
  struct Case {
    const char* name;
    std::string script;
    std::string says;
  };
  const Case cases[] = {
      // As libheif fails an assertion: its words on standard error, then abort().
      {"abort", "echo \"decoder: heif_context.cc:1311: Assertion 'imginfo' failed.\" >&2; "
                "kill -ABRT $$",
       "the HEIF decoder failed on this file (it crashed: Aborted (signal 6); it said: decoder: "
       "heif_context.cc:1311: Assertion 'imginfo' failed.)"},
      {"crash", "kill -SEGV $$", "the HEIF decoder failed on this file (it crashed: "
                                 "Segmentation fault (signal 11))"},
      {"hang", "exec sleep 60", "the HEIF decoder failed on this file (it took longer than 1 s "
                                "and was stopped)"},
      {"status", "echo 'out of luck' >&2; exit 3",
       "the HEIF decoder failed on this file (it ended with status 3; it said: out of luck)"},
      {"huge size", R"(printf 'SWH1\001\0\0\0\060\165\0\0\060\165\0\0'; exec sleep 60)",
       "picture size 30000 x 30000 is not supported (900.0 megapixels; the limit is 400 "
       "megapixels)"},
      {"more than said", sized2x2 + R"(; printf '\002\0\0\0\144\0\0\0\144\0\0\0')",
       "the HEIF decoder failed on this file (its answer was damaged)"},
      {"answer cut off", sized2x2 + R"(; printf '\002\0\0\0\002\0\0\0\002\0\0\0\0\0\0\0abcd')",
       "the HEIF decoder failed on this file (it ended with status 0)"},
      {"garbage", "echo hello", "the HEIF decoder failed on this file (its answer was damaged)"},
  };
  SetHeifDecoderTimeLimit({std::chrono::milliseconds(1000), std::chrono::milliseconds(0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = folder.File(std::string(c.name) + ".sh");
    std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    SetHeifDecoderProgram(program);
    TBitmap32 picture(3, 3, 0xFF123456);
    EXPECT_EQ(ErrorOf([&] { ReadHeifFile(file, picture); }), "\"" + file + "\": " + c.says);
    EXPECT_EQ(picture, TBitmap32(3, 3, 0xFF123456));  // left as it was
  }
  SetHeifDecoderProgram(folder.File("no-such-decoder"));
  EXPECT_EQ(ErrorOf([&] {
              TBitmap32 picture;
              ReadHeifFile(file, picture);
            }),
            "\"" + file + "\": the HEIF decoder failed on this file (the decoder program " +
                folder.File("no-such-decoder") + " is missing)");
}

// The header is read without libheif in this process, from the file's own boxes: the size
// the picture has upright.
TEST(HeifChild, HeaderSizesComeFromTheBoxes) {
  for (const char* file : {"marker.heic", "marker.avif", "exif6.heic", "rot_mir.avif"}) {
    SCOPED_TRACE(file);
    const TPictureHeader header = ReadPictureHeader(kDir + file);
    TBitmap32 picture;
    ReadHeifFile(kDir + file, picture);
    EXPECT_EQ(header.width, picture.Width());
    EXPECT_EQ(header.height, picture.Height());
  }
}

}  // namespace
}  // namespace sw
