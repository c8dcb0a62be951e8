#include "pipeline/processing/size_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>


#include "test_folder.h"

namespace sw {
namespace {

// An encoder whose file size is a function of the quality; records the qualities tried.
struct FakeEncoder {
  std::function<std::int64_t(int)> sizeOf;
  std::vector<int> tried;
  EncodeStep Step() {
    return [this](int q) {
      tried.push_back(q);
      return sizeOf(q);
    };
  }
};

TEST(SizeSearch, SequencesOfTriedQualities) {
  struct Case {
    const char* name;
    SizeLimit limit;
    std::function<std::int64_t(int)> sizeOf;
    std::vector<int> tried;
    int result;
  };
  const auto linear = [](int q) { return std::int64_t{q} * 1024; };  // q KB at quality q
  const Case cases[] = {
      {"generous limit", {true, 500, 90}, linear, {95, 96, 97, 98, 99, 100}, 100},
      {"middle limit", {true, 92, 90}, linear, {95, 90, 91, 92, 93, 92}, 92},
      {"limit exactly at 95", {true, 95, 90}, linear, {95, 96, 95}, 95},
      {"impossible limit",
       {true, 1, 90},
       linear,
       {95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25, 20, 15, 10, 11, 10},
       10},
      {"only 10 fits", {true, 10, 90}, linear,
       {95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25, 20, 15, 10, 11, 10}, 10},
      {"unchecked: one step at the fixed quality", {false, 50, 77}, linear, {77}, 77},
      {"limit 0: one step at the fixed quality", {true, 0, 90}, linear, {90}, 90},
      {"fixed quality clamped", {false, 0, 250}, linear, {100}, 100},
      {"unreadable file counts as fitting", {true, 1, 90}, [](int) { return 0; },
       {95, 96, 97, 98, 99, 100}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEncoder encoder{c.sizeOf, {}};
    EXPECT_EQ(SearchQuality(c.limit, encoder.Step()), c.result);
    EXPECT_EQ(encoder.tried, c.tried);
    EXPECT_EQ(encoder.tried.back(), c.result);  // the work file holds the reported quality
  }
}

TEST(SizeSearch, FileOfExactlyTheLimitFits) {
  const SizeLimit limit{true, 200, 90};
  EXPECT_TRUE(limit.Fits(200 * 1024));
  EXPECT_FALSE(limit.Fits(200 * 1024 + 1));
  FakeEncoder encoder{[](int q) { return q <= 97 ? std::int64_t{200} * 1024 : 300 * 1024; }, {}};
  EXPECT_EQ(SearchQuality(limit, encoder.Step()), 97);
}

TEST(SizeSearch, FileSizeOf) {
  test::TempFolder folder;
  folder.Write("a.bin", std::string(1234, 'x'));
  EXPECT_EQ(FileSizeOf(folder.File("a.bin")), 1234);
  EXPECT_EQ(FileSizeOf(folder.File("missing")), 0);
  EXPECT_EQ(FileSizeOf(folder.Path()), 0);  // a folder is no file
}

// Trial steps give files a few percent larger than the final steps (as standard Huffman tables
// do against optimised ones); the result is the highest quality whose final file fits, and the
// last final step that fitted was at that quality. Trials are tried where the line through two
// earlier ones crosses the limit, and the trials, scaled by the difference at the quality they
// found, point the final steps at the crossing; each trial runs once.
TEST(SizeSearch, TrialStepsThenFinalSteps) {
  struct Case {
    const char* name;
    SizeLimit limit;
    std::function<std::int64_t(int)> finalSize;
    std::function<double(int)> trialFactor;
    std::vector<int> trials;
    std::vector<int> finals;
    int result;
  };
  const auto linear = [](int q) { return std::int64_t{q} * 1024; };
  const auto by = [](double f) { return [f](int) { return f; }; };
  // 5 % at 85, shrinking towards high qualities: the scaled trials promise too much.
  const auto drifting = [](int q) { return 1.05 - (q - 85) * 0.004; };
  const Case cases[] = {
      {"same sizes: one final step more", {true, 92, 90}, linear, by(1.0), {95, 85, 93, 92},
       {92, 93}, 92},
      {"trials 5 % larger: finals check the crossing", {true, 92, 90}, linear, by(1.05),
       {95, 85, 88, 87, 92, 93}, {87, 92, 93}, 92},
      {"estimate too high: finals step down", {true, 92, 90}, linear, drifting,
       {95, 85, 90, 89, 88, 94}, {88, 94, 93, 92}, 92},
      {"generous limit", {true, 500, 90}, linear, by(1.05), {95, 96, 100}, {100}, 100},
      {"impossible limit", {true, 1, 90}, linear, by(1.05), {95, 85, 10}, {10}, 10},
      {"final larger than trial: steps down", {true, 80, 90}, linear, by(0.95),
       {95, 85, 83, 84, 79, 80, 81}, {84, 80, 81}, 80},
      {"no limit: one final step", {false, 0, 77}, linear, by(1.05), {}, {77}, 77},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> trials, finals;
    std::vector<std::pair<int, bool>> fitted;
    const EncodeStep trial = [&](int q) {
      trials.push_back(q);
      return static_cast<std::int64_t>(c.finalSize(q) * c.trialFactor(q));
    };
    const EncodeStep final = [&](int q) {
      finals.push_back(q);
      fitted.emplace_back(q, c.limit.Fits(c.finalSize(q)));
      return c.finalSize(q);
    };
    EXPECT_EQ(SearchQualityWithTrials(c.limit, trial, final), c.result);
    EXPECT_EQ(trials, c.trials);
    EXPECT_EQ(finals, c.finals);
    // The result's file is the last final step at that quality that fitted (or the lowest).
    int lastFitting = -1;
    for (const auto& [q, fits] : fitted) {
      if (fits) lastFitting = q;
    }
    if (lastFitting >= 0) EXPECT_EQ(lastFitting, c.result);
  }
}

}  // namespace
}  // namespace sw

namespace sw {
namespace {

// Whatever the shape of the sizes and the difference between trials and finals, the result is
// the quality the plain sequence finds with final steps only, and the trials take fewer steps.
TEST(SizeSearch, TrialsFindWhatTheSequenceFinds) {
  const auto scale = [](int q) { return q < 50 ? 5000.0 / q : std::max(1.0, 200.0 - 2.0 * q); };
  const std::vector<std::function<std::int64_t(int)>> shapes = {
      [](int q) { return std::int64_t{q} * 1024; },
      [&](int q) { return static_cast<std::int64_t>(300000 * std::pow(scale(q), -0.5)); },
      [&](int q) { return static_cast<std::int64_t>(2e6 * std::pow(scale(q), -0.9)); },
      [](int q) { return static_cast<std::int64_t>(40000 + 30 * q * q); },
  };
  int searches = 0;
  int sequenceSteps = 0;
  int trialSteps = 0;
  for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
    for (const double factor : {0.93, 1.0, 1.06}) {
      for (int kb = 1; kb <= 3000; kb = kb * 5 / 4 + 1) {
        SCOPED_TRACE(testing::Message() << "shape " << shape << ", factor " << factor << ", "
                                        << kb << " KB");
        const SizeLimit limit{true, kb, 90};
        const auto& size = shapes[shape];
        int finals = 0;
        const EncodeStep final = [&](int q) {
          ++finals;
          return size(q);
        };
        const EncodeStep trial = [&](int q) {
          ++trialSteps;
          return static_cast<std::int64_t>(static_cast<double>(size(q)) * factor);
        };
        const int sequence = SearchQuality(limit, final);
        sequenceSteps += finals;
        finals = 0;
        EXPECT_EQ(SearchQualityWithTrials(limit, trial, final), sequence);
        EXPECT_LE(finals, 4);
        ++searches;
      }
    }
  }
  EXPECT_LT(trialSteps, sequenceSteps / 2) << searches << " searches";
}

}  // namespace
}  // namespace sw
