#pragma once

#include <QString>

namespace sw {

class TIniFile;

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

  // Reads the section; radio pairs follow the buttons' rule (checking one unchecks the other,
  // so stored values naming both leave the second checked). "#SP" in the suffix is a blank.
  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;
  bool operator==(const DestinationOptions&) const = default;
};

// The destination path for a source, before the existence check: folder, name by prefix and
// suffix or by counter (which advances counter), extension replaced by ".jpg". subFolder is the
// source's folder relative to the folder it was added with ("2024/June/", "" for none); with
// keepFolders and a fixed folder it is placed below that folder.
QString DestinationPath(const DestinationOptions& options, const QString& source, int& counter,
                        const QString& subFolder = QString());

// The name the counter pattern gives: the digits of counter, padded or cut to as many digits
// as the pattern has "#", stand where the first "#" stood; the other "#" are dropped.
QString CounterName(const QString& pattern, int counter);

// The folder part of a path, up to and including its last "/"; "" when it has none.
QString FolderPart(const QString& path);

// Gives dest the modification time of source, rounded down to an even second, as its access
// and modification times. Nothing happens when dest cannot be opened for writing or the time
// lies outside 1980..2107 (the range such file dates can express).
void CopyFileDate(const QString& source, const QString& dest);

// Creates the folder part of path with its parents when it is missing.
void EnsureFileFolder(const QString& path);

}  // namespace sw
