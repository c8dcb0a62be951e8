#pragma once

#include <QString>
#include <optional>
#include <string_view>

#include "pipeline/processing/output_format.h"

namespace sw {

class TIniFile;

// What happens when a destination file exists already: ask the user, skip the source,
// replace the file, or write under the next free numbered name ("name (2).jpg").
enum class ExistsPolicy { Ask, Skip, Replace, Number };

// "ask", "skip", "replace", "number"; nothing for any other text.
std::optional<ExistsPolicy> ExistsPolicyFromText(std::string_view text);
const char* ExistsPolicyName(ExistsPolicy policy);

// The conversion options of the "Destination" section: where converted pictures go and how
// they are named.
struct DestinationOptions {
  bool dirSource = true;  // into the source's own folder
  bool dirFixed = false;  // into destDir
  QString destDir;
  bool namePrefix = true;  // prefix + source name + suffix
  QString prefix = "comp_";
  QString suffix;
  bool nameCounter = false;  // numbered names from numberName
  QString numberName = "Compressed_####";
  int startCounting = 0;
  bool keepFileDate = false;
  // With a fixed folder: each picture goes into the sub-folder of destDir that it had below
  // the folder it was added with.
  bool keepFolders = false;
  // "IfExists": ask, skip, replace or number; a missing or unknown value reads as ask.
  // Written only once it differs from ask or stands in the file.
  ExistsPolicy ifExists = ExistsPolicy::Ask;

  // Reads the section; radio pairs follow the buttons' rule (checking one unchecks the other,
  // so stored values naming both leave the second checked). "#SP" in the suffix is a blank.
  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;
  bool operator==(const DestinationOptions&) const = default;
};

// The folder the outputs of source go into (below it, the name may hold sub-folders), ending
// with "/". Throws sw::Error when the options give no destination: "no destination folder"
// (an empty fixed folder, no folder button, a source without a folder), or numbered names
// whose counter pattern holds no "#" (every file would get one name; "." a hidden one).
QString DestinationFolder(const DestinationOptions& options, const QString& source);

// The destination path for a source, before the existence check: folder, name by prefix and
// suffix or by counter (which advances counter), extension replaced by the format's (".jpg",
// ".webp", ".avif"). subFolder is the
// source's folder relative to the folder it was added with ("2024/June/", "" for none); with
// keepFolders and a fixed folder it is placed below that folder. The name may hold
// sub-folders; one that is absolute or holds a ".." part throws sw::Error naming the source
// and the name, as does a missing folder (see DestinationFolder).
QString DestinationPath(const DestinationOptions& options, const QString& source, int& counter,
                        const QString& subFolder = QString(),
                        OutputFormat format = OutputFormat::Jpeg);

// path with " (number)" before its extension: "/out/comp_a.jpg", 2 gives
// "/out/comp_a (2).jpg". A dot in a folder name or at the start of the name is no extension.
QString NumberedPath(const QString& path, int number);

// The name the counter pattern gives: the digits of counter, padded or cut to as many digits
// as the pattern has "#", stand where the first "#" stood; the other "#" are dropped.
QString CounterName(const QString& pattern, int counter);

// The sub-folder a listed picture keeps when a folder scan finds it again below another added
// folder: the longer of the two, which is its place below the outer folder ("F/b/x.jpg" is
// "b/" below "F" and "" below "F/b"). So the order in which overlapping folders are added
// does not change where the picture goes, and it stays listed once.
QString OuterSubFolder(const QString& listed, const QString& found);

// The folder part of a path, up to and including its last "/"; "" when it has none.
QString FolderPart(const QString& path);

// Gives dest the modification time of source, rounded down to an even second, as its access
// and modification times. Nothing happens when dest cannot be opened for writing or the time
// lies outside 1980..2107 (the range such file dates can express).
void CopyFileDate(const QString& source, const QString& dest);

// Creates the folder part of path with its parents when it is missing.
void EnsureFileFolder(const QString& path);

// Creates folder and the folder part of path, checking that path's folder, with every link
// resolved, is folder or lies inside it; nothing is created outside it. Throws sw::Error
// naming path when it would lead out, when a file is in the way of a folder to be made
// (naming that file), or when a folder cannot be made.
void PrepareDestinationFolder(const QString& folder, const QString& path);

}  // namespace sw
