/*
 * Checks JPEG writing and reading: pictures survive a round trip, encoded files have the expected
 * markers and channels, and broken files end in a described error. Synthetic pictures are encoded
 * through WriteJpegFile, WriteJpegStream, TJPEGImage or libjpeg directly, then decoded and
 * compared at a few pixels within a tolerance, since JPEG is lossy. Damaged input is made by
 * cutting or patching a good stream at marker positions. With TJPEGImage the order is Assign,
 * CompressionQuality, Compress, save for writing, and LoadFromFile, DecodeTo for reading. Loops
 * over cases reuse one file name in a temporary folder, so each case overwrites the one before.
 */
#include "pipeline/formats/jpeg_codec.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "test_folder.h"
#include "../jpeg_fixtures.h"
#include "base/error.h"
#include "pipeline/formats/jpeg_image.h"
#include "pipeline/formats/jpeg_lib.h"
#include "pipeline/formats/metadata.h"

namespace sw {
namespace {

using test::Bytes;

const std::string kData = std::string(SHRINKWELL_TEST_DATA) + "/jpeg/";

// The tolerance allows for coding loss in the three colours only; alpha has to match exactly.
bool Near(TColor32 a, TColor32 b, int tolerance) {
  return std::abs(RedOf(a) - RedOf(b)) <= tolerance &&
         std::abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
         std::abs(BlueOf(a) - BlueOf(b)) <= tolerance && AlphaOf(a) == AlphaOf(b);
}

// Turns an Error into its text so that tests can compare it. Other exception types pass through
// and fail the test, and an action that throws nothing gives a fixed marker text.
std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

bool StartsWith(const Bytes& bytes, const Bytes& prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Looks at every byte pair without parsing segments. Coded picture data cannot fake a frame
// marker, because there a 0xFF is followed by a stuffed zero or a restart number.
bool HasMarker(const Bytes& bytes, std::uint8_t marker) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) return true;
  }
  return false;
}

TEST(JpegCodec, RoundTripKeepsTheTopRowOnTop) {
  test::TempFolder folder;
  const TBitmap32 picture = test::TwoBandPicture(64, 48);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
    std::function<void(const std::string&, TBitmap32&)> read;
  };
  const auto plainRead = [](const std::string& f, TBitmap32& b) { ReadJpegFile(&b, f); };
  const auto internalRead = [](const std::string& f, TBitmap32& b) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(f);
    EXPECT_EQ(jpeg.Width(), 64);
    EXPECT_EQ(jpeg.Height(), 48);
    jpeg.DecodeTo(b);
  };
  const auto internalWrite = [&](const std::string& f) {
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.CompressionQuality = 90;
    // Encodes the assigned picture at the quality set above; SaveToFile afterwards only has to
    // write the result.
    jpeg.Compress();
    jpeg.SaveToFile(f);
  };
  const Case cases[] = {
      {"plain writer", [&](const std::string& f) { WriteJpegFile(picture, f, 90); }, plainRead},
      {"stream writer",
       [&](const std::string& f) {
         Bytes stream;
         WriteJpegStream(picture, stream, 90);
         test::WriteBytes(f, stream);
       },
       plainRead},
      {"TJPEGImage", internalWrite, internalRead},
      {"TJPEGImage read by the plain reader", internalWrite, plainRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.File("round.jpg");
    c.write(file);
    TBitmap32 back;
    c.read(file, back);
    ASSERT_EQ(back.Width(), 64);
    ASSERT_EQ(back.Height(), 48);
    // Row 2 lies in the red band and row 45 in the blue one, both well away from the border
    // between them. A writer or reader that took rows bottom up would swap the two colours.
    EXPECT_TRUE(Near(back.Pixel(32, 2), Color32(230, 30, 20), 12)) << std::hex << back.Pixel(32, 2);
    EXPECT_TRUE(Near(back.Pixel(32, 45), Color32(20, 40, 230), 12))
        << std::hex << back.Pixel(32, 45);
  }
}

TEST(JpegCodec, StreamHoldsExactlyTheEncodedBytes) {
  test::TempFolder folder;
  const TBitmap32 picture = test::TwoBandPicture(40, 30);
  // The old content must be replaced, not appended to: the comparison with the file and the start
  // marker check would both fail if 1, 2, 3 stayed in front.
  Bytes stream{1, 2, 3};
  WriteJpegStream(picture, stream, 80);
  WriteJpegFile(picture, folder.File("same.jpg"), 80);
  EXPECT_EQ(stream, test::ReadBytes(folder.File("same.jpg")));
  ASSERT_GE(stream.size(), 4u);
  EXPECT_TRUE(StartsWith(stream, {0xFF, 0xD8, 0xFF, 0xE0}));  // SOI, JFIF header
  EXPECT_EQ(stream[stream.size() - 2], 0xFF);
  EXPECT_EQ(stream.back(), 0xD9);
}

// A 1 x 1 picture encodes to more bytes than it has pixel bytes; the stream grows to fit.
TEST(JpegCodec, TinyPicturesEncode) {
  test::TempFolder folder;
  // Sides of 1, 2 and 7 are all below the 8-pixel block size, so the encoder has to pad the
  // picture to a full block. For side 1 the stream must exceed 3 bytes, for side 7 it must exceed
  // 147.
  for (int side : {1, 2, 7}) {
    SCOPED_TRACE(side);
    const TBitmap32 picture(side, side, Color32(200, 100, 50));
    Bytes stream;
    WriteJpegStream(picture, stream, 100);
    EXPECT_GT(stream.size(), static_cast<std::size_t>(side * side * 3));
    test::WriteBytes(folder.File("tiny.jpg"), stream);
    TBitmap32 back;
    ReadJpegFile(&back, folder.File("tiny.jpg"));
    ASSERT_EQ(back.Width(), side);
    EXPECT_TRUE(Near(back.Pixel(0, 0), Color32(200, 100, 50), 6)) << std::hex << back.Pixel(0, 0);
  }
}

TEST(JpegCodec, WritesBaselineWithOptimisedTables) {
  const TBitmap32 picture = test::TwoBandPicture(96, 64);
  Bytes optimised;
  WriteJpegStream(picture, optimised, 85);
  TJPEGImage jpeg;
  jpeg.Assign(picture);
  jpeg.CompressionQuality = 85;
  jpeg.Compress();
  Bytes standard;
  jpeg.SaveToStream(standard);
  for (const Bytes* bytes : {&optimised, &standard}) {
    EXPECT_TRUE(HasMarker(*bytes, 0xC0));   // baseline frame
    EXPECT_FALSE(HasMarker(*bytes, 0xC2));  // never progressive
  }
  // Same quantisation, so the optimised Huffman tables alone make the difference.
  EXPECT_LT(optimised.size(), standard.size());
  Bytes low;
  WriteJpegStream(picture, low, 30);
  EXPECT_LT(low.size(), optimised.size());
}

TEST(JpegCodec, EmptyPicturesAreNotSaved) {
  test::TempFolder folder;
  const TBitmap32 empty;
  Bytes stream;
  EXPECT_EQ(ErrorText([&] { WriteJpegFile(empty, folder.File("e.jpg"), 90); }), "No image to save");
  EXPECT_EQ(ErrorText([&] { WriteJpegStream(empty, stream, 90); }), "No image to save");
  TJPEGImage jpeg;
  jpeg.Assign(empty);
  EXPECT_EQ(ErrorText([&] { jpeg.Compress(); }), "No image to save");
  // The failed Compress left nothing encoded, and saving reports this with the same text.
  EXPECT_EQ(ErrorText([&] { jpeg.SaveToStream(stream); }), "No image to save");
}

TEST(JpegCodec, ReadJpegFileChecks) {
  test::TempFolder folder;
  WriteJpegFile(test::TwoBandPicture(8, 8), folder.File("ok.jpg"), 90);
  // The three copies hold the same valid JPEG data, so a different outcome can only come from the
  // file name.
  std::filesystem::copy_file(folder.File("ok.jpg"), folder.File("pic.jpe"));
  std::filesystem::copy_file(folder.File("ok.jpg"), folder.File("CAPS.JPG"));
  std::filesystem::copy_file(folder.File("ok.jpg"), folder.File("Mixed.Jpeg"));
  struct Case {
    TBitmap32* target;
    std::string file;
    std::string error;
  };
  TBitmap32 b;
  const std::string missing = folder.File("missing.jpg");
  const std::string jpe = folder.File("pic.jpe");
  // The second row has two faults at once and fixes the order of the checks: the null target is
  // reported before the missing file. The last two rows show that the extension is compared
  // without regard to case.
  const Case cases[] = {
      {nullptr, folder.File("ok.jpg"), "Bitmap not initialised"},
      {nullptr, missing, "Bitmap not initialised"},
      {&b, missing, missing + "\rdoes not exist"},
      {&b, jpe, jpe + "\ris not a JPEG file"},
      {&b, folder.File("CAPS.JPG"), "(no error)"},
      {&b, folder.File("Mixed.Jpeg"), "(no error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ErrorText([&] { ReadJpegFile(c.target, c.file); }), c.error);
  }
  EXPECT_EQ(b.Width(), 8);
}

TEST(JpegCodec, DamagedFilesGiveLibraryErrors) {
  test::TempFolder folder;
  Bytes good;
  WriteJpegStream(test::TwoBandPicture(16, 16), good, 90);
  // A table with index 15 behind the picture data: read only at the end of decoding.
  Bytes badTail(good.begin(), good.end() - 2);
  // The payload is one byte of precision and table index followed by 64 entries. 0x0F means 8-bit
  // entries and index 15, while JPEG allows only indexes 0 to 3.
  const Bytes dqt = test::Segment(0xDB, Bytes(65, 0x0F));
  badTail.insert(badTail.end(), dqt.begin(), dqt.end());
  badTail.insert(badTail.end(), {0xFF, 0xD9});
  Bytes hugeFrame = good;  // frame header claims 65000 x 65000 pixels
  for (std::size_t i = 0; i + 8 < hugeFrame.size(); ++i) {
    if (hugeFrame[i] == 0xFF && hugeFrame[i + 1] == 0xC0) {
      // Behind the two marker bytes come two of length and one of precision, so the height is at i
      // + 5 and i + 6 and the width at i + 7 and i + 8, high byte first: 0xFDE8 is 65000. The same
      // offsets below take 0x4E20, which is 20000.
      hugeFrame[i + 5] = hugeFrame[i + 7] = 0xFD;
      hugeFrame[i + 6] = hugeFrame[i + 8] = 0xE8;
      break;
    }
  }
  Bytes bigClaim = hugeFrame;  // 20000 x 20000 pixels within the caps, in a few hundred bytes
  for (std::size_t i = 0; i + 8 < bigClaim.size(); ++i) {
    if (bigClaim[i] == 0xFF && bigClaim[i + 1] == 0xC0) {
      bigClaim[i + 5] = bigClaim[i + 7] = 0x4E;
      bigClaim[i + 6] = bigClaim[i + 8] = 0x20;
      break;
    }
  }
  struct Case {
    const char* name;
    Bytes bytes;
    const char* stage;
  };
  const Case cases[] = {
      {"tiny file claiming a big picture", bigClaim, "reading parameters of"},
      {"empty file", {}, "reading parameters of"},
      {"not a JPEG", test::Text("GIF89a and so on"), "reading parameters of"},
      {"no picture after the tables", Bytes(good.begin(), good.begin() + 200),
       "reading parameters of"},
      {"huge frame", hugeFrame, "reading parameters of"},
      {"bad table after the picture", badTail, "reading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.File("damaged.jpg");
    test::WriteBytes(file, c.bytes);
    // An odd size and colour that no case could produce by decoding, so the comparison after the
    // catch shows whether a failed read touched the caller's bitmap.
    TBitmap32 target(3, 3, 0xFF123456);
    try {
      ReadJpegFile(&target, file);
      ADD_FAILURE() << "no error";
    } catch (const EIJLError& e) {
      // The stage names the step that failed: faults found before decoding starts say "reading
      // parameters of", while the bad table behind the picture data is met only during decoding
      // and says "reading".
      const std::string prefix = std::string("Error ") + c.stage + " image:\r" + file + "\r";
      const std::string text = e.what();
      EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
      EXPECT_NE(text.find("\rError: "), std::string::npos) << text;
      EXPECT_NE(text.find("\rIJL Error number: " + std::to_string(e.Code())), std::string::npos);
      EXPECT_NE(e.Code(), 0);
    }
    EXPECT_EQ(target, TBitmap32(3, 3, 0xFF123456));  // left as it was
  }
}

// The library's own text and number stay, and a line before them says in plain words what is
// wrong with the file.
TEST(JpegCodec, DamagedFilesSayWhatIsWrongInPlainWords) {
  test::TempFolder folder;
  Bytes good;
  WriteJpegStream(test::TwoBandPicture(64, 64), good, 90);
  Bytes notJpeg = test::Text("GIF89a and so on");
  Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 3 / 4));
  Bytes twelveBit = good;  // a frame of 12-bit samples, which this build does not decode
  for (std::size_t i = 0; i + 4 < twelveBit.size(); ++i) {
    if (twelveBit[i] == 0xFF && twelveBit[i + 1] == 0xC0) {
      // The precision byte follows the marker and the two length bytes; the sample data itself
      // stays as it was.
      twelveBit[i + 4] = 12;
      break;
    }
  }
  struct Case {
    const char* name;
    Bytes bytes;
    const char* plain;
    const char* library;
  };
  const Case cases[] = {
      {"empty", {}, "The file is empty.", "Empty input file"},
      {"not a JPEG", notJpeg, "The file is not a JPEG picture", "Not a JPEG file"},
      {"cut off", cut, "The file ends before the picture does", "Premature end of JPEG file"},
      {"12-bit", twelveBit, "The picture is stored in a kind of JPEG that cannot be read here",
       "Unsupported JPEG data precision 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.File("damaged.jpg");
    test::WriteBytes(file, c.bytes);
    TBitmap32 target;
    try {
      ReadJpegFile(&target, file);
      ADD_FAILURE() << "no error";
    } catch (const EIJLError& e) {
      const std::string text = e.what();
      const std::string named = file + "\r" + c.plain;
      EXPECT_NE(text.find(named), std::string::npos) << text;
      EXPECT_LT(text.find(named), text.find(std::string("\rError: ") + c.library)) << text;
      EXPECT_NE(text.find("\rIJL Error number: " + std::to_string(e.Code())), std::string::npos);
    }
    // The same words through TJPEGImage.
    TJPEGImage image;
    // Both calls sit in one action because the fault may show up in either of them, depending on
    // whether the headers or the picture data are damaged.
    const std::string text = ErrorText([&] {
      image.LoadFromFile(file);
      image.DecodeTo(target);
    });
    EXPECT_NE(text.find(file + "\r" + c.plain), std::string::npos) << text;
  }
  // Writing is no fault of a file: no such words there.
  const std::string written = FormatIjlMessage("Saving", "x.jpg", "Output file write error", 40);
  EXPECT_EQ(written, "Error Saving image:\rx.jpg\rError: Output file write error\rIJL Error number: 40");
}

TEST(JpegCodec, GreyFilesDecodeToGreyRgb) {
  TBitmap32 picture;
  ReadJpegFile(&picture, kData + "hopper_gray.jpg");
  ASSERT_EQ(picture.Width(), 128);
  ASSERT_EQ(picture.Height(), 128);
  // The pixels are walked as one unbroken run of 128 * 128. ASSERT stops at the first bad pixel
  // instead of reporting thousands.
  for (int i = 0; i < 128 * 128; ++i) {
    const TColor32 c = picture.Bits()[i];
    ASSERT_TRUE(RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c) && AlphaOf(c) == 255) << i;
  }
  // Grey levels of another decoder at a few spots, top rows first.
  const struct {
    int x, y, grey;
  } spots[] = {{0, 0, 26}, {64, 10, 231}, {10, 120, 13}, {100, 60, 139}, {127, 127, 158}};
  for (const auto& s : spots) {
    SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
    // Red alone is enough, as the loop above has proved the three channels equal.
    EXPECT_NEAR(RedOf(picture.Pixel(s.x, s.y)), s.grey, 3);
  }
}

// Adobe CMYK with inverted values: red letters on black, as another decoder shows it.
TEST(JpegCodec, AdobeCmykDecodesToRgb) {
  TBitmap32 picture;
  ReadJpegFile(&picture, kData + "pil_sample_cmyk.jpg");
  ASSERT_EQ(picture.Width(), 100);
  ASSERT_EQ(picture.Height(), 100);
  const struct {
    int x, y;
    TColor32 colour;
  } spots[] = {{10, 10, Color32(1, 4, 4)},
               {30, 40, Color32(255, 12, 25)},
               {50, 50, Color32(1, 4, 4)},
               {85, 50, Color32(255, 15, 26)},
               {20, 80, Color32(1, 4, 4)}};
  for (const auto& s : spots) {
    SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
    EXPECT_TRUE(Near(picture.Pixel(s.x, s.y), s.colour, 6)) << std::hex << picture.Pixel(s.x, s.y);
  }
}

TEST(JpegCodec, TJPEGImageStreamAndFileAgree) {
  test::TempFolder folder;
  TJPEGImage jpeg;
  // Neither 33 nor 17 is a multiple of the block size, so the checks below also show that the
  // reported size is that of the picture and not of the padded blocks.
  jpeg.Assign(test::TwoBandPicture(33, 17));
  jpeg.CompressionQuality = 70;
  jpeg.Compress();
  Bytes stream;
  jpeg.SaveToStream(stream);
  jpeg.SaveToFile(folder.File("j.jpg"));
  EXPECT_EQ(stream, test::ReadBytes(folder.File("j.jpg")));
  EXPECT_TRUE(StartsWith(stream, {0xFF, 0xD8, 0xFF, 0xE0}));
  EXPECT_EQ(jpeg.Width(), 33);
  EXPECT_EQ(jpeg.Height(), 17);
}

// The first byte of entropy-coded data: just behind the start-of-scan segment.
std::size_t ScanData(const Bytes& jpeg) {
  for (std::size_t i = 2; i + 3 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      // The segment length is stored high byte first and counts its own two bytes but not the
      // marker. With three components it is 12, so a marker at 600 puts the data at 614. A result
      // of 0 means that no scan was found.
      return i + 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    }
  }
  return 0;
}

// Photo-like content, so that every block holds coded data.
TBitmap32 Texture(int width, int height) {
  TBitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red wraps round at 256 (x = 37 in row 0 gives 259, stored as 3), and these jumps together
      // with the product in green keep the blocks from becoming flat and nearly free to code.
      picture.Pixel(x, y) = Color32(static_cast<std::uint8_t>(x * 7 + y * 3),
                                    static_cast<std::uint8_t>((x * y) & 255),
                                    static_cast<std::uint8_t>(255 - x * 2));
    }
  }
  return picture;
}

TEST(JpegCodec, TruncatedOrCorruptDataIsAnErrorNamingTheFile) {
  Bytes good;
  WriteJpegStream(Texture(96, 64), good, 90);
  const std::size_t scan = ScanData(good);
  ASSERT_GT(scan, 0u);
  // Guarantees that the patches at scan + 150 and the cut 40 bytes before the end fall inside
  // coded data and not in headers or behind the picture.
  ASSERT_GT(good.size(), scan + 400);
  auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + size); };
  auto patched = [&](std::size_t at, const Bytes& bytes) {
    Bytes out = good;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The headers stay whole in each case, so the fault appears only while decoding. libjpeg by
  // itself merely warns about such data and fills in the missing part; the test demands an error
  // instead. The patches overwrite two bytes in place and keep the file length.
  const Case cases[] = {
      {"cut in the middle of the picture data", cut(scan + (good.size() - scan) / 2)},
      {"cut near the end of the picture data", cut(good.size() - 40)},
      {"cut right behind the frame and scan headers", cut(scan + 4)},
      {"picture data end without the end marker", cut(good.size() - 2)},
      {"a restart marker in a file without restarts", patched(scan + 150, Bytes{0xFF, 0xD3})},
      {"an end marker in the middle of the picture data", patched(scan + 150, Bytes{0xFF, 0xD9})},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    for (const bool internal : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (internal ? ", TJPEGImage" : ""));
      const std::string file = folder.File("damaged.jpg");
      test::WriteBytes(file, c.bytes);
      TBitmap32 target(3, 3, 0xFF123456);
      try {
        if (internal) {
          TJPEGImage jpeg;
          jpeg.LoadFromFile(file);
          jpeg.DecodeTo(target);
        } else {
          ReadJpegFile(&target, file);
        }
        ADD_FAILURE() << "no error";
      } catch (const EIJLError& e) {
        const std::string text = e.what();
        // What is wrong, in plain words, then the library's text.
        EXPECT_EQ(text.rfind("Error reading image:\r" + file + "\rThe ", 0), 0u) << text;
        EXPECT_NE(text.find("\rError: "), std::string::npos) << text;
        EXPECT_NE(e.Code(), 0);
      }
      EXPECT_EQ(target, TBitmap32(3, 3, 0xFF123456));
    }
  }
}

// Arithmetic coding, written with libjpeg itself.
Bytes ArithmeticJpeg(const TBitmap32& picture) {
  struct Trap {
    // Has to stay the first member: error_exit receives a pointer to mgr and casts it back to Trap
    // to find the jump buffer.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
  } trap;
  // Zeroed so that jpeg_destroy_compress below can also run when jpeg_create_compress fails early.
  jpeg_compress_struct info{};
  info.err = jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Trap*>(c->err)->jump, 1); };
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Bytes out;
  if (setjmp(trap.jump) == 0) {
    jpeg_create_compress(&info);
    // With a null buffer and size 0 libjpeg allocates the memory with malloc and enlarges it as
    // needed; the caller owns it, hence the free at the end.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.Width());
    info.image_height = static_cast<JDIMENSION>(picture.Height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    // Picks its defaults from in_color_space, so that must be set before. Quality and arithmetic
    // coding come after it, as the defaults would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    info.arith_code = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      // The libjpeg call takes a pointer to non-const samples although compression only reads
      // them, which is why the const is cast away.
      auto* row = reinterpret_cast<JSAMPROW>(
          const_cast<TColor32*>(picture.ScanLine(static_cast<int>(info.next_scanline))));
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress has flushed the output. After an
    // error this line is skipped and the empty result tells the caller.
    out.assign(buffer, buffer + size);
  }
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

TEST(JpegCodec, ArithmeticCodedFilesDecode) {
  struct Case {
    const char* name;
    TBitmap32 picture;
    int tolerance;
  };
  // The plain picture has 128 x 128 = 16384 blocks per full-size channel in a very small file. It
  // must still decode, unlike the tiny file with a false 20000 x 20000 claim in the damaged-file
  // test, so a limit on pixels per byte cannot be too strict.
  const Case cases[] = {
      // A plain area codes into far less than a bit per block.
      {"plain 1024 x 1024", TBitmap32(1024, 1024, Color32(200, 120, 40)), 2},
      {"two bands", test::TwoBandPicture(64, 48), 12},
  };
  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = ArithmeticJpeg(c.picture);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(HasMarker(jpeg, 0xC9));  // arithmetic-coded baseline frame
    const std::string file = folder.File("arith.jpg");
    test::WriteBytes(file, jpeg);
    for (const bool internal : {false, true}) {
      TBitmap32 decoded;
      if (internal) {
        TJPEGImage image;
        image.LoadFromFile(file);
        image.DecodeTo(decoded);
      } else {
        ReadJpegFile(&decoded, file);
      }
      ASSERT_EQ(decoded.Width(), c.picture.Width());
      ASSERT_EQ(decoded.Height(), c.picture.Height());
      // Steps of 7 and 5 share no factor with the block size of 8, so the samples fall on changing
      // positions within the blocks while far fewer pixels are compared.
      for (int y = 0; y < decoded.Height(); y += 7) {
        for (int x = 0; x < decoded.Width(); x += 5) {
          ASSERT_TRUE(Near(decoded.Pixel(x, y), c.picture.Pixel(x, y), c.tolerance))
              << x << ", " << y << ": " << std::hex << decoded.Pixel(x, y);
        }
      }
    }
    // Cut short, it is refused like any other truncated file.
    test::WriteBytes(file, Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(
                                                             ScanData(jpeg) + 2)));
    TBitmap32 decoded;
    // Only two bytes of coded data are left behind the scan header.
    EXPECT_THROW(ReadJpegFile(&decoded, file), EIJLError);
  }
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

// Components of an encoded JPEG, read back by libjpeg.
int ComponentsOf(const Bytes& jpeg) {
  jpeg::THeader header;
  // A failed header read is recorded but does not stop the test; the count is returned either way.
  EXPECT_FALSE(jpeg::ReadHeader(jpeg.data(), jpeg.size(), header).Failed());
  return header.components;
}

TEST(JpegCodec, PicturesWithoutColourAreWrittenWithOneChannel) {
  // A grey photo with a grey frame drawn around it, and the same with one red dot of text.
  TBitmap32 grey(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // The largest level is 63 * 3 + 47 = 236, so nothing wraps and the ramp stays smooth.
      const auto level = static_cast<std::uint8_t>(x * 3 + y);
      grey.Pixel(x, y) = Color32(level, level, level);
    }
  grey.FillRectS(0, 0, 64, 4, Color32(200, 200, 200));
  TBitmap32 dotted = grey;
  dotted.Pixel(30, 30) = Color32(200, 20, 20);
  test::TempFolder folder;
  const auto viaStream = [](const TBitmap32& p) {
    Bytes out;
    WriteJpegStream(p, out, 90);
    return out;
  };
  const auto viaInternal = [](const TBitmap32& p) {
    TJPEGImage jpeg;
    jpeg.Assign(p);
    jpeg.CompressionQuality = 90;
    jpeg.Compress();
    Bytes out;
    jpeg.SaveToStream(out);
    return out;
  };
  const auto viaExif = [&](const TBitmap32& p) {
    TimgData store;
    // The metadata comes from a real camera file, but the picture written is p, so the channel
    // count has to follow p and not the source photo.
    EXPECT_TRUE(store.ReadMetadata(kData + "Canon_40D.jpg"));
    store.WriteExifJpeg(p, 90, true, folder.File("exif.jpg"));
    return test::ReadBytes(folder.File("exif.jpg"));
  };
  const struct {
    const char* name;
    std::function<Bytes(const TBitmap32&)> write;
  } writers[] = {{"stream", viaStream}, {"internal", viaInternal}, {"with EXIF", viaExif}};
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    const Bytes greyFile = w.write(grey);
    EXPECT_EQ(ComponentsOf(greyFile), 1);
    EXPECT_EQ(ComponentsOf(w.write(dotted)), 3);
    // Read back as grey RGB, close to what went in.
    TBitmap32 back;
    ASSERT_FALSE(jpeg::Decode(greyFile.data(), greyFile.size(), back).Failed());
    // The level here is 40 * 3 + 20 = 140, in the smooth ramp and clear of the frame at the top.
    EXPECT_TRUE(Near(back.Pixel(40, 20), grey.Pixel(40, 20), 4));
    EXPECT_EQ(RedOf(back.Pixel(40, 20)), BlueOf(back.Pixel(40, 20)));
  }
  // One channel is smaller than three that say the same.
  EXPECT_LT(viaStream(grey).size(), viaStream(dotted).size());
}

// A size request picks the smallest of 1/8, 1/4, 1/2 and 3/4 that covers it, else the full
// size; the decoded picture keeps the content where it was (a band's edge in its column).
TEST(JpegCodec, ScaledDecodeTakesTheSmallestScaleThatCovers) {
  TBitmap32 picture(800, 600);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) picture.Pixel(x, y) = x < 400 ? Color32(0, 0, 0) : Color32(255, 255, 255);
  }
  std::vector<std::uint8_t> stream;
  WriteJpegStream(picture, stream, 95);
  struct Case {
    int needWidth, needHeight;
    int width, height;
  };
  // Both sides must be covered. For a need of 101 x 10, 1/8 gives only 100 x 75 and is one pixel
  // too narrow, so 1/4 is taken; for 10 x 151 the 150 rows of 1/4 fall short and 1/2 is taken. A
  // need beyond the full size does not enlarge the picture.
  const Case cases[] = {
      {0, 0, 800, 600},      // no request: full size
      {100, 75, 100, 75},    // 1/8 covers exactly
      {101, 10, 200, 150},   // one pixel more: 1/4
      {10, 151, 400, 300},   // the height decides
      {400, 300, 400, 300},  // 1/2
      {401, 300, 600, 450},  // 3/4
      {600, 450, 600, 450},
      {601, 450, 800, 600},  // only the full size covers
      {2000, 2000, 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.needWidth) + " x " + std::to_string(c.needHeight));
    TBitmap32 decoded;
    // The callback is given the full picture size and answers with the smallest size it can use,
    // so a caller may derive its need from the real dimensions before the scale is fixed.
    const jpeg::TFault fault = jpeg::DecodeScaled(
        stream.data(), stream.size(),
        [&](int w, int h) {
          EXPECT_EQ(w, 800);
          EXPECT_EQ(h, 600);
          return jpeg::TMinimumSize{c.needWidth, c.needHeight};
        },
        decoded);
    ASSERT_FALSE(fault.Failed());
    ASSERT_EQ(decoded.Width(), c.width);
    ASSERT_EQ(decoded.Height(), c.height);
    // The edge at column 400 of 800 is in the middle at every scale, for example at 50 of 100 or
    // 300 of 600. The samples keep two pixels or more away from it, where scaling and coding may
    // blur the step.
    const int edge = c.width / 2;
    EXPECT_LT(RedOf(decoded.Pixel(edge - 3, c.height / 2)), 40);
    EXPECT_GT(RedOf(decoded.Pixel(edge + 2, c.height / 2)), 215);
  }
}

}  // namespace
}  // namespace sw
