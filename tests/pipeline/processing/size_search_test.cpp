#include "pipeline/processing/size_search.h"

#include <gtest/gtest.h>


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
// last final step that fitted was at that quality.
TEST(SizeSearch, TrialStepsThenFinalSteps) {
  struct Case {
    const char* name;
    SizeLimit limit;
    std::function<std::int64_t(int)> finalSize;
    double trialFactor;
    std::vector<int> trials;
    std::vector<int> finals;
    int result;
  };
  const auto linear = [](int q) { return std::int64_t{q} * 1024; };
  const Case cases[] = {
      {"same sizes: one final step more", {true, 92, 90}, linear, 1.0,
       {95, 90, 91, 92, 93, 92}, {92, 93}, 92},
      {"trials 5 % larger: final steps climb", {true, 92, 90}, linear, 1.05,
       {95, 90, 85, 86, 87, 88, 87}, {87, 88, 89, 90, 91, 92, 93}, 92},
      {"generous limit", {true, 500, 90}, linear, 1.05, {95, 96, 97, 98, 99, 100}, {100}, 100},
      {"impossible limit",
       {true, 1, 90},
       linear,
       1.05,
       {95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25, 20, 15, 10, 11, 10},
       {10, 10},
       10},
      {"final larger than trial: steps down", {true, 80, 90}, linear, 0.95,
       {95, 90, 85, 80, 81, 82, 83, 84, 85, 84}, {84, 83, 82, 81, 80}, 80},
      {"no limit: one final step", {false, 0, 77}, linear, 1.05, {}, {77}, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> trials, finals;
    std::vector<std::pair<int, bool>> fitted;
    const EncodeStep trial = [&](int q) {
      trials.push_back(q);
      return static_cast<std::int64_t>(c.finalSize(q) * c.trialFactor);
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
