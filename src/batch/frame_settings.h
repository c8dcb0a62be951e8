#pragma once

#include "decorations/frame.h"

namespace sw {

class TIniFile;

// The frame as the sections "FrameMain", "Frame0" (big frame) and "Frame1" (small frame) store
// it. The defaults are those of a missing key, which differ from a new window's controls.
struct FrameSettings {
  bool inside = true;          // "Inside"
  int transValue = 128;        // "TransValue": alpha of the big frame
  int transValueSmall = 128;   // "TransValueSmall"
  bool blur = false;           // "Blur"
  int blurValue = 3;           // "BlurValue"
  bool bigFrame = true;        // "BigFrame"
  bool smallFrame = true;      // "SmallFrame"
  // "InPixel" and "InPercent" are the two unit buttons; a file that sets neither leaves both
  // released, and the widths then keep those of the previous computation.
  bool inPixel = false;
  bool inPercent = true;
  TColor32 bigColor = 0xFF000000;  // "Color" of "Frame0", stored as a signed integer
  double bigTop = 3, bigLeft = 3, bigRight = 3, bigBottom = 3;
  TColor32 smallColor = 0xFFFFFFFF;  // "Color" of "Frame1"
  double smallTop = 0.3, smallLeft = 0.3, smallRight = 0.3, smallBottom = 0.3;
  double smallDistance = 2;  // "Distance" of "Frame1"

  // Reads the keys; both unit keys set leave the percent button checked, as the buttons do.
  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;
  bool operator==(const FrameSettings&) const = default;

  // The plain description that the frame drawing takes.
  FrameOptions Options() const;
  // The settings that describe options (the inverse of Options).
  static FrameSettings From(const FrameOptions& options);
};

// The frame widths in pixels of the last computation, for as long as the program runs (never
// stored). Settings that check neither unit button give no widths of their own: the frame then
// keeps these for every picture. Every computation with a unit replaces them.
class TFrameWidths {
 public:
  TFrameWidths() = default;
  explicit TFrameWidths(const FrameSizes& last) : last_(last) {}

  const FrameSizes& Last() const { return last_; }
  // The widths for a picture of width x height, which then are the last ones.
  const FrameSizes& Compute(const FrameOptions& options, int width, int height);
  // Widths computed from these (by DrawFrameLayers) become the last ones.
  void Remember(const FrameSizes& sizes) { last_ = sizes; }

 private:
  FrameSizes last_;
};

}  // namespace sw
