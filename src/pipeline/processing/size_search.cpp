#include "pipeline/processing/size_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace sw {

std::int64_t FileSizeOf(const std::string& fileName) {
  // stat, not open: opening a named pipe would wait for a writer.
  struct stat st {};
  const bool ok = stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  return ok ? static_cast<std::int64_t>(st.st_size) : 0;
}

int SearchQuality(const SizeLimit& limit, const EncodeStep& encode) {
  if (!limit.Applies()) {
    const int q = std::clamp(limit.fixedQuality, 1, 100);
    encode(q);
    return q;
  }
  int q = 100;
  bool fits;
  do {
    q -= 5;
    fits = limit.Fits(encode(q));
  } while (!fits && q > 10);
  do {
    q += 1;
    fits = limit.Fits(encode(q));
  } while (fits && q != 100);
  if (!fits) {
    q -= 1;
    encode(q);
  }
  return q;
}

namespace {

// The log of libjpeg's scaling of its quantisation tables at a quality: the log of a file's
// size falls nearly in a straight line with it (size goes with a power of the scale), far
// more so than with the quality itself.
double QuantScale(double q) {
  const double scale = q < 50 ? 5000.0 / q : std::max(1.0, 200.0 - 2.0 * q);
  return std::log(scale);
}

double QualityOfScale(double logScale) {
  const double scale = std::exp(logScale);
  return scale <= 100 ? (200.0 - scale) / 2.0 : 5000.0 / scale;
}

// Trial sizes by quality, each quality tried once.
class TTrials {
 public:
  explicit TTrials(const EncodeStep& trial) : trial_(trial) {}
  std::int64_t At(int q) {
    const auto known = sizes_.find(q);
    if (known != sizes_.end()) return known->second;
    return sizes_[q] = trial_(q);
  }
  bool Known(int q) const { return sizes_.count(q) != 0; }

  // The highest quality in [lo, hi) whose trial is at most target, where lo fits (or is 9:
  // nothing tried fits) and hi does not (or is 101). Sizes are taken to grow with the quality:
  // the next quality tried is where the line through two tried ones (log size against
  // QuantScale) crosses the target, so that a few trials find what stepping by one would.
  int Crossing(std::int64_t target, int lo, int hi) {
    int slow = 0;  // steps that did not halve the bracket: then the middle is tried
    while (hi - lo > 1) {
      int guess = -1;
      if (slow < 2) guess = Interpolated(target, lo, hi);
      if (guess < 0) guess = (lo + hi) / 2;
      guess = std::clamp(guess, lo + 1, hi - 1);
      const int before = hi - lo;
      if (At(guess) <= target) {
        lo = guess;
      } else {
        hi = guess;
      }
      slow = 2 * (hi - lo) > before ? slow + 1 : 0;
    }
    return lo;
  }

 private:
  // Where the line through the two tried qualities nearest the bracket crosses the target,
  // rounded down (so that the next try usually fits and closes the bracket from below); -1
  // when fewer than two are known.
  int Interpolated(std::int64_t target, int lo, int hi) {
    int a = -1;
    int b = -1;
    if (lo >= 10 && hi <= 100) {
      a = lo;
      b = hi;
    } else if (hi <= 100) {  // nothing fits yet: the two lowest tried above
      a = hi;
      b = NextKnownAbove(hi);
      if (b < 0) return hi - 10;
    } else {  // everything tried fits: the two highest tried below
      a = lo;
      b = NextKnownBelow(lo);
      if (b < 0) return lo + 1;
    }
    const double xa = QuantScale(a);
    const double xb = QuantScale(b);
    if (sizes_.at(a) <= 0 || sizes_.at(b) <= 0 || target <= 0) return -1;
    const double ya = std::log(static_cast<double>(sizes_.at(a)));
    const double yb = std::log(static_cast<double>(sizes_.at(b)));
    if (ya == yb) return -1;
    const double x = xa + (std::log(static_cast<double>(target)) - ya) * (xb - xa) / (yb - ya);
    const double q = QualityOfScale(x);
    if (!std::isfinite(q)) return -1;
    return static_cast<int>(std::floor(std::clamp(q, 0.0, 200.0)));
  }
  int NextKnownAbove(int q) const {
    const auto it = sizes_.upper_bound(q);
    return it == sizes_.end() ? -1 : it->first;
  }
  int NextKnownBelow(int q) const {
    const auto it = sizes_.lower_bound(q);
    return it == sizes_.begin() ? -1 : std::prev(it)->first;
  }

  const EncodeStep& trial_;
  std::map<int, std::int64_t> sizes_;
};

}  // namespace

int SearchQualityWithTrials(const SizeLimit& limit, const EncodeStep& trial,
                            const EncodeStep& final) {
  if (!limit.Applies()) return SearchQuality(limit, final);
  const std::int64_t bytes = std::int64_t{limit.limitKB} * 1024;
  TTrials trials(trial);
  int q = trials.At(95) <= bytes ? trials.Crossing(bytes, 95, 101) : trials.Crossing(bytes, 9, 95);
  q = std::max(q, 10);
  const std::int64_t first = final(q);
  if (q == 10 && !limit.Fits(first)) return 10;  // nothing lower to try
  // Trials and finals differ by a nearly constant factor over a few qualities: the trials,
  // scaled by the factor at q, tell where the finals cross the limit, so that the final steps
  // check that quality and its neighbour instead of walking to it one by one.
  const double factor = trials.At(q) > 0 && first > 0
                            ? static_cast<double>(first) / static_cast<double>(trials.At(q))
                            : 1.0;
  const std::int64_t target = std::llround(static_cast<double>(bytes) / factor);
  if (limit.Fits(first)) {
    int hi = 101;  // the lowest tried quality whose scaled trial does not fit
    for (int k = q + 1; k <= 100 && hi > 100; ++k) {
      if (trials.Known(k) && trials.At(k) > target) hi = k;
    }
    const int guess = trials.Crossing(target, q, hi);
    if (guess > q) {
      if (!limit.Fits(final(guess))) {
        // Too far: down to the first that fits; q fitted.
        for (int down = guess - 1; down > q; --down) {
          if (limit.Fits(final(down))) return down;
        }
        return q;
      }
      q = guess;
    }
    while (q < 100 && limit.Fits(final(q + 1))) ++q;
    return q;
  }
  // Rare: the final file came out larger than the trial. Down to where the scaled trials fit,
  // then as above.
  const int top = q;
  int lo = 9;  // the highest tried quality whose scaled trial fits
  for (int k = q - 1; k >= 10 && lo < 10; --k) {
    if (trials.Known(k) && trials.At(k) <= target) lo = k;
  }
  int guess = std::max(trials.Crossing(target, lo, q), 10);
  if (limit.Fits(final(guess))) {
    while (guess + 1 < top && limit.Fits(final(guess + 1))) ++guess;
    return guess;
  }
  do {
    --guess;
  } while (guess > 10 && !limit.Fits(final(guess)));
  if (guess <= 10) {
    guess = 10;
    final(guess);
  }
  return guess;
}

}  // namespace sw
