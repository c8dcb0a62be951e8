// Replays the language-file seed corpus and a few thousand deterministic mutations of it
// through the fuzz entry point; a crash, hang or sanitizer report fails the test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// Fragments that steer mutations toward the interesting parts of the format.
const char* const kTokens[] = {"[",
                               "]",
                               "=",
                               "'",
                               ".",
                               "\\n",
                               "\r\n",
                               "\n",
                               "Columns[",
                               "Font.",
                               "$",
                               "#",
                               "Form1.",
                               "lng]",
                               "Caption",
                               "Items",
                               "crHandPoint",
                               "clBtnFace",
                               "True",
                               "[fsBold]",
                               "Multilanguage1",
                               "frmFrameOpt.",
                               ";",
                               "\xC3",
                               "\x80",
                               "[Language]",
                               "Plural = '",
                               "n % 10",
                               "?",
                               "|",
                               "((((",
                               "[tr]"};

// Reads in binary mode so that line breaks and bytes that are not valid text reach the parser
// unchanged.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Changes data in place by one to eight random edits, each working on the result of the one
// before. The seeds must not be empty, because the splice case indexes them; main returns early
// when the folder has none.
void Mutate(Bytes& data, const std::vector<Bytes>& seeds, std::mt19937& rng) {
  // Gives an index below n, and 0 for n == 0, where the modulo would divide by zero. Insertions
  // pass size() + 1 so that the end is a possible position too.
  const auto pick = [&](size_t n) { return n == 0 ? size_t{0} : size_t(rng() % n); };
  const int steps = 1 + int(rng() % 8);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 6) {
      case 0:
        if (!data.empty()) data[pick(data.size())] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:
        data.insert(data.begin() + long(pick(data.size() + 1)), uint8_t(rng()));
        break;
      case 2: {
        const std::string token = kTokens[pick(std::size(kTokens))];
        data.insert(data.begin() + long(pick(data.size() + 1)), token.begin(), token.end());
        break;
      }
      case 3:
        if (!data.empty()) {
          const size_t at = pick(data.size());
          // Removes 1 to 16 bytes, cut off at the end of the data: with 10 bytes, at = 8 and a
          // draw of 5, min(10, 14) leaves two bytes to erase.
          data.erase(data.begin() + long(at),
                     data.begin() + long(std::min(data.size(), at + 1 + pick(16))));
        }
        break;
      case 4:
        if (!data.empty()) {  // repeat a piece, growing lines and paths
          const size_t at = pick(data.size());
          // The piece must be a copy, because inserting into data may move its storage and would
          // invalidate iterators into it.
          const Bytes piece(data.begin() + long(at),
                            data.begin() + long(std::min(data.size(), at + 1 + pick(32))));
          // Counts down to 0 inclusive, so the piece is inserted one to eight times.
          for (int r = int(rng() % 8); r >= 0; --r)
            data.insert(data.begin() + long(at), piece.begin(), piece.end());
        }
        break;
      default: {
        const Bytes& other = seeds[pick(seeds.size())];
        // Splices in the tail of another seed. For an empty seed from is 0 and the inserted range
        // is empty.
        const size_t from = pick(other.size());
        data.insert(data.begin() + long(pick(data.size() + 1)), other.begin() + long(from),
                    other.end());
        break;
      }
    }
  }
  // Bounds the input again after the edits, since a tail from one of the long seeds can add far
  // more than this.
  if (data.size() > 8192) data.resize(8192);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : LNG_CORPUS_DIR;
  std::vector<Bytes> seeds;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files.push_back(entry.path());
  // The order of a directory listing is unspecified. Sorting gives each seed a fixed index, so the
  // same random draws pick the same files.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) seeds.push_back(ReadFile(file));
  if (seeds.empty()) {
    std::fprintf(stderr, "no seed files in %s\n", folder.string().c_str());
    return 1;
  }
  // Long lines and deep paths, beyond what mutation reaches quickly.
  seeds.push_back(Bytes(200000, 'a'));
  std::string deep = "[Form1.lng]\n";
  // Repeats a 19-character step 20000 times without a line break, which makes one path of 380000
  // characters.
  for (int i = 0; i < 20000; ++i) deep += "lvFiles.Columns[0].";
  deep += "Caption = x\n";
  seeds.emplace_back(deep.begin(), deep.end());

  int runs = 0;
  // The seeds go through unchanged first, the two long ones at full length, which the mutated runs
  // below never reach.
  for (const Bytes& seed : seeds) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    ++runs;
  }
  // The constant start value makes a failing mutation come back on the next run.
  std::mt19937 rng(20240611);
  const int mutations = 3000;
  for (int i = 0; i < mutations; ++i) {
    Bytes data = seeds[rng() % seeds.size()];
    // Cuts a long seed to a random length below 8192, so the edits fall on different prefixes of
    // it.
    if (data.size() > 8192) data.resize(rng() % 8192);
    Mutate(data, seeds, rng);
    LLVMFuzzerTestOneInput(data.data(), data.size());
    ++runs;
  }
  // Reached only if no input ended the process, which is why the message needs no count of
  // failures.
  std::printf("lng_fuzz_replay: %d inputs, none crashed\n", runs);
  return 0;
}
