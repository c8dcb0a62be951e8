// Inputs that are not regular files: a named pipe would block the open (or, with a writer,
// every read) for good, a device may never end, a folder holds no picture. Each reader must
// refuse them at once with an error that names the file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "pipeline/bitmap32.h"
#include "pipeline/formats/bmp_reader.h"
#include "pipeline/formats/file_bytes.h"
#include "pipeline/formats/jpeg_codec.h"
#include "pipeline/formats/jpeg_image.h"
#include "pipeline/formats/load_picture.h"
#include "pipeline/formats/metadata.h"
#include "pipeline/formats/png_reader.h"
#include "pipeline/formats/psd_reader.h"
#include "pipeline/formats/psp_reader.h"
#include "pipeline/formats/reader_support.h"
#include "pipeline/formats/tiff_reader.h"
#include "pipeline/processing/size_search.h"
#include "test_folder.h"

namespace sw {
namespace {

using Reader = std::function<void(const std::string&)>;

struct ReaderCase {
  const char* extension;
  Reader read;
};

const ReaderCase kReaders[] = {
    {".bmp",
     [](const std::string& f) {
       TBitmap32 b;
       ReadBmpFile(f, b);
     }},
    {".png",
     [](const std::string& f) {
       TBitmap32 b;
       ReadPngFile(f, b);
     }},
    {".tif",
     [](const std::string& f) {
       TBitmap32 b;
       ReadTiffFile(f, b);
     }},
    {".psd",
     [](const std::string& f) {
       TBitmap32 b;
       ReadPsdFile(f, b);
     }},
    {".psp",
     [](const std::string& f) {
       TBitmap32 b;
       ReadPspFile(f, b);
     }},
    {".jpg",
     [](const std::string& f) {
       TBitmap32 b;
       ReadJpegFile(&b, f);
     }},
    {".jpeg",
     [](const std::string& f) {
       TJPEGImage j;
       j.LoadFromFile(f);
     }},
    {".png", [](const std::string& f) { ReadFileBytes(f); }},
    {".png",
     [](const std::string& f) {
       TBitmap32 b;
       TimgData m;
       LoadPicture(f, false, b, m);
     }},
    {".tif",
     [](const std::string& f) {
       TBitmap32 b;
       TimgData m;
       LoadPicture(f, true, b, m);
     }},
};

// Runs read on another thread; a read that has not ended after a few seconds is a hang.
// Returns the error text ("" when nothing was thrown). unblock ends a hanging read.
std::string ReadWithDeadline(const Reader& read, const std::string& file,
                             const std::function<void()>& unblock) {
  auto result = std::async(std::launch::async, [&] {
    try {
      read(file);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  });
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << file << ": the read did not end";
    unblock();
  }
  return result.get();
}

TEST(SpecialFileTest, NamedPipeIsRefusedWithoutWaitingForAWriter) {
  const test::TempFolder folder;
  for (const auto& c : kReaders) {
    const std::string fifo = folder.File(std::string("pipe") + c.extension);
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SCOPED_TRACE(fifo);
    // Opening the pipe ourselves, for reading and writing, lets a reader's open succeed, so a
    // reader that does not check the kind of file waits for data for ever.
    int holder = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    const std::string error = ReadWithDeadline(c.read, fifo, [&] {
      ::close(holder);
      holder = -1;
      // A reader still blocked in open() needs a writer that comes and goes.
      const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) ::close(w);
    });
    if (holder >= 0) ::close(holder);
    EXPECT_NE(error.find(fifo), std::string::npos) << error;
  }
}

TEST(SpecialFileTest, FolderAndDeviceAreRefused) {
  const test::TempFolder folder;
  for (const auto& c : kReaders) {
    const std::string dir = folder.File(std::string("dir") + c.extension);
    std::filesystem::create_directories(dir);
    // A link with the format's extension reaches an endless device.
    const std::string device = folder.File(std::string("zero") + c.extension);
    std::filesystem::remove(device);
    std::filesystem::create_symlink("/dev/zero", device);
    for (const std::string& file : {dir, device}) {
      SCOPED_TRACE(file);
      const std::string error = ReadWithDeadline(c.read, file, [] {});
      EXPECT_NE(error.find(file), std::string::npos) << error;
    }
  }
}

TEST(SpecialFileTest, OpenRegularFileNamesTheKind) {
  const test::TempFolder folder;
  folder.Write("plain.bin", "abc");
  const std::string fifo = folder.File("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string file;
    std::string fault;
  };
  const Case cases[] = {
      {folder.File("missing.png"), "cannot open file"},
      {fifo, "not a regular file (a named pipe)"},
      {folder.Path(), "not a regular file (a folder)"},
      {"/dev/null", "not a regular file (a device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string fault;
    EXPECT_EQ(OpenRegularFile(c.file, fault), -1);
    EXPECT_EQ(fault, c.fault);
  }
  std::string fault;
  const int fd = OpenRegularFile(folder.File("plain.bin"), fault);
  ASSERT_GE(fd, 0) << fault;
  char buffer[4] = {};
  // The descriptor reads normally: the non-blocking mode used for the open is gone.
  EXPECT_EQ(::read(fd, buffer, sizeof buffer), 3);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);

  std::vector<std::uint8_t> bytes;
  std::string why;
  EXPECT_FALSE(ReadFileBytes(fifo, bytes, kMaxWholeFileBytes, &why));
  EXPECT_EQ(why, "not a regular file (a named pipe)");
  EXPECT_EQ(FileSizeOf(fifo), 0);
}

}  // namespace
}  // namespace sw
