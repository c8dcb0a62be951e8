#pragma once

// A run, planned once whichever way it came in (the window, the command line): the files in
// list order with their places below the folders they came with, what was named but not
// taken, the job settings and the destination. Every way in lists its names through
// TSourceList and configures its destination policy through ConfigurePolicy, so that the same
// names and settings give the same files and names.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/destination.h"
#include "batch/job.h"

namespace sw {

class TDestinationPolicy;

// The files of a run in list order. A name that is a folder brings every picture below it
// with its sub-folder ("2024/June/"), the excluded folders left out; a name whose extension
// is a picture type is taken as it is; each file is listed once, exactly as named ("a.jpg"
// and "A.jpg" are two), below the outermost folder it was found in, whatever the order. A name relative to the working folder is made absolute, so that its
// output goes beside it whatever the working folder is later. What is not taken is kept with
// its fault and reason: a name that names nothing or no picture type, and what a folder scan
// passed over (an unreadable picture or folder, the scan's limit).
class TSourceList {
 public:
  // Counts a file listed before (the window's list) as listed, with its sub-folder. Found
  // again, it appears in subFolders with the place below the outer of the two folders.
  void Listed(const QString& name, const QString& subFolder) {
    listed_.insert(name);
    earlier_.insert(name, subFolder);
  }
  void Add(const std::string& name, const std::vector<std::string>& excluded);
  // A file as listed elsewhere (the window's list), with its sub-folder, at the end.
  void Append(const QString& name, const QString& subFolder);

  QStringList files;
  QHash<QString, QString> subFolders;
  std::vector<BatchFileResult> notTaken;  // Skipped, with source, fault and reason

 private:
  void Take(const QString& name, const QString& subFolder);
  void NotTaken(const QString& name, const QString& reason, FileFault fault);

  QSet<QString> listed_;
  QHash<QString, QString> earlier_;  // sub-folders of the files listed before
};

// The folders a folder scan leaves out: the fixed destination folder, or each run would take
// the outputs of the last.
std::vector<std::string> ExcludedFolders(const DestinationOptions& destination);

struct RunPlan {
  TSourceList sources;
  JobSettings settings;
  DestinationOptions destination;
  bool dryRun = false;
};

// Gives the policy what the plan says about this run: each file's sub-folder, the format that
// names the outputs' extension, and whether anything is to be stored.
void ConfigurePolicy(TDestinationPolicy& policy, const RunPlan& plan);

}  // namespace sw
