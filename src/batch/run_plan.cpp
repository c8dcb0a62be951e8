/*
 * Builds the file list of a run from names and hands the plan to the destination policy. Add sorts
 * each name into a picture, a folder to scan or a refusal; pictures go through Take, which merges
 * repeats, and refusals go to notTaken. What counts as a repeat is decided by listed_, so files of
 * an earlier list must be registered with Listed before Add is called.
 */
#include "batch/run_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/file_name.h"
#include "batch/destination.h"
#include "batch/destination_policy.h"
#include "batch/folder_scan.h"
#include "pipeline/formats/load_picture.h"

namespace sw {

void TSourceList::Add(const std::string& name, const std::vector<std::string>& excluded) {
  std::string bytes = name;
  if (!bytes.starts_with('/')) {
    // With a null buffer getcwd allocates the result, hence the free; if it fails, the name stays
    // relative.
    if (char* here = getcwd(nullptr, 0)) {
      bytes = std::string(here) + "/" + bytes;
      std::free(here);
    }
  }
  struct stat st {};
  if (stat(bytes.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    const std::string extension = UpperExtension(bytes);
    if (IsSupportedExtension(extension)) {
      // Existence is not checked on this branch: a missing a.jpg is listed all the same.
      Take(FileNameFromBytes(bytes), QString());
    } else if (lstat(bytes.c_str(), &st) != 0) {
      NotTaken(FileNameFromBytes(bytes), "no such file or folder", FileFault::NotFound);
    } else {
      NotTaken(FileNameFromBytes(bytes),
               "unknown file extension " + QString::fromStdString(extension),
               FileFault::UnknownExtension);
    }
    return;
  }
  FolderScanRules rules;
  rules.accepted = IsSupportedExtension;
  rules.excluded = excluded;
  const FolderScan scan = ScanFolder(bytes, rules);
  for (const FoundPicture& found : scan.pictures) {
    Take(FileNameFromBytes(found.path), FileNameFromBytes(found.subFolder));
  }
  for (const PassedOver& skipped : scan.passedOver) {
    NotTaken(FileNameFromBytes(skipped.path), FileNameFromBytes(skipped.reason),
             FileFault::PassedOver);
  }
}

void TSourceList::Take(const QString& name, const QString& subFolder) {
  if (!listed_.contains(name)) {
    Append(name, subFolder);
    return;
  }
  // subFolders goes before earlier_ because it may already hold the place merged by a previous
  // repeat.
  const QString had = subFolders.contains(name) ? subFolders.value(name) : earlier_.value(name);
  subFolders[name] = OuterSubFolder(had, subFolder);
}

void TSourceList::Append(const QString& name, const QString& subFolder) {
  listed_.insert(name);
  files << name;
  subFolders.insert(name, subFolder);
}

void TSourceList::NotTaken(const QString& name, const QString& reason, FileFault fault) {
  BatchFileResult r;
  // It has no place in files, so no index.
  r.index = -1;
  r.source = name;
  r.reason = reason;
  r.fault = fault;
  notTaken.push_back(r);
}

std::vector<std::string> ExcludedFolders(const DestinationOptions& destination) {
  if (destination.dirFixed && !destination.dirSource && !destination.destDir.isEmpty()) {
    return {FileNameBytes(destination.destDir)};
  }
  return {};
}

void ConfigurePolicy(TDestinationPolicy& policy, const RunPlan& plan) {
  policy.SetSubFolders(plan.sources.subFolders);
  policy.SetFormat(plan.settings.main.format);
  policy.SetDryRun(plan.dryRun);
}

}  // namespace sw
