#pragma once

#include "batch/parameters.h"
#include "pipeline/formats/metadata_filter.h"
#include "pipeline/processing/output_format.h"

namespace sw {

class TIniFile;

// The picture options of the "Main" section: what the main window's option panel shows and
// what every job needs besides the decorations. The defaults are those of a missing key.
struct MainSettings {
  bool resize = parameter::kResize.defaultValue != 0;  // "Resize"
  int resizeWidth = parameter::kResizeWidth.defaultValue;  // "ResizeWidth"
  int resizeHeight = parameter::kResizeHeight.defaultValue;
  // Not stored: the box came from the command line and is meant even below 5 x 5.
  bool exactBox = false;
  int sharpen = parameter::kSharpen.defaultValue;        // "Sharpen": slider position 0..300, the amount is sharpen / 100
  bool reduce = false;     // "Reduce": search the quality for the size limit
  int reduceToKB = parameter::kReduceToKB.defaultValue;     // "ReduceToKB"
  bool frame = false;      // "Frame"
  bool text = false;       // "Text"
  bool exif = parameter::kExif.defaultValue != 0;       // "Exif": keep the metadata segments
  bool internalJpeg = false;  // "InternalJPG": the encoder path with libjpeg's default tables
  // "Downscale": when the size limit cannot be met at downscaleMinQuality or better, the
  // picture is made smaller in steps until it can. Written only once it differs from the
  // default or stands in the file, so files without it stay as they are.
  bool downscale = false;
  int downscaleMinQuality = parameter::kDownscaleMinQuality.defaultValue;  // "DownscaleMinQuality", 1..100
  // "MetadataKeep" (all, no-location, author, none): what of the kept metadata goes into the
  // file (FilterMetadata); an unknown value reads as all. Written like "Downscale".
  MetadataKeep metadataKeep = MetadataKeep::All;
  // "KeepFitting": a JPEG that already fits the size limit and that the job would not change
  // otherwise is written as it is (RunJob says when). Written like "Downscale".
  bool keepFitting = false;
  // "Format": jpeg, webp or avif; an unknown value reads as the default. Written only once it
  // differs from the default or stands in the file.
  OutputFormat format = OutputFormat::Jpeg;
  // "Threads": worker threads of a batch run, 0 for one per processor. Read only: the program
  // never writes it, so files without it stay as they are.
  int threads = 0;
  // "MemoryLimitMB": the memory a batch run's jobs may hold at once, in MB; 0 for a quarter
  // of the physical memory (MemoryBudgetOf). Read only, as "Threads".
  int memoryLimitMB = 0;

  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;
  bool operator==(const MainSettings&) const = default;
};

}  // namespace sw
