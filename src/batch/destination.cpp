#include "batch/destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>

#include "base/file_name.h"
#include "base/ini_file.h"
#include "base/error.h"

namespace sw {
namespace {

constexpr const char* kSection = "Destination";

// Every value of this section is part of a path: read whole, since a cut value would name
// another folder or file, and as the name's bytes (base/file_name.h), since a byte that is not
// UTF-8 would else become U+FFFD for good.
QString ReadText(const TIniFile& ini, const char* key, const QString& def) {
  return FileNameFromBytes(ini.ReadWholeString(kSection, key, FileNameBytes(def)));
}

// Radio buttons of one group: checking a button unchecks its partner, unchecking changes
// nothing else; the keys are applied in order.
void ApplyRadio(bool stored, bool& button, bool& partner) {
  button = stored;
  if (stored) partner = false;
}

// The nearest folder of path that exists, links resolved; empty when none does or the
// nearest existing entry is no folder, which then goes to blocking.
std::filesystem::path NearestExistingFolder(std::filesystem::path path,
                                            std::filesystem::path& blocking) {
  std::error_code error;
  for (;;) {
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status)) {
      if (!std::filesystem::is_directory(status)) {
        blocking = path;
        return {};
      }
      auto real = std::filesystem::canonical(path, error);
      return error ? std::filesystem::path() : real;
    }
    if (path == path.parent_path() || path.parent_path().empty()) return {};
    path = path.parent_path();
  }
}

// Whether real is root or lies below it (both without links, "." or "..").
bool Inside(const std::filesystem::path& real, const std::filesystem::path& root) {
  return std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first == root.end();
}

}  // namespace

std::optional<ExistsPolicy> ExistsPolicyFromText(std::string_view text) {
  for (const ExistsPolicy p :
       {ExistsPolicy::Ask, ExistsPolicy::Skip, ExistsPolicy::Replace, ExistsPolicy::Number}) {
    if (text == ExistsPolicyName(p)) return p;
  }
  return std::nullopt;
}

const char* ExistsPolicyName(ExistsPolicy policy) {
  switch (policy) {
    case ExistsPolicy::Skip: return "skip";
    case ExistsPolicy::Replace: return "replace";
    case ExistsPolicy::Number: return "number";
    case ExistsPolicy::Ask: break;
  }
  return "ask";
}

void DestinationOptions::Load(const TIniFile& ini) {
  const DestinationOptions d;
  dirSource = dirFixed = false;
  namePrefix = nameCounter = false;
  ApplyRadio(ini.ReadBool(kSection, "DirSource", d.dirSource), dirSource, dirFixed);
  ApplyRadio(ini.ReadBool(kSection, "DirFixed", d.dirFixed), dirFixed, dirSource);
  destDir = ReadText(ini, "DestDir", d.destDir);
  ApplyRadio(ini.ReadBool(kSection, "NamePrefix", d.namePrefix), namePrefix, nameCounter);
  prefix = ReadText(ini, "Prefix", d.prefix);
  suffix = ReadText(ini, "Suffix", d.suffix).replace("#SP", " ");
  ApplyRadio(ini.ReadBool(kSection, "NameCounter", d.nameCounter), nameCounter, namePrefix);
  numberName = ReadText(ini, "NumberName", d.numberName);
  startCounting = ini.ReadInteger(kSection, "StartCounting", d.startCounting);
  keepFileDate = ini.ReadBool(kSection, "KeepFileDate", d.keepFileDate);
  keepFolders = ini.ReadBool(kSection, "KeepFolders", d.keepFolders);
  ifExists =
      ExistsPolicyFromText(ini.ReadString(kSection, "IfExists", ExistsPolicyName(d.ifExists)))
          .value_or(d.ifExists);
}

void DestinationOptions::Save(TIniFile& ini) const {
  ini.WriteBool(kSection, "DirSource", dirSource);
  ini.WriteBool(kSection, "DirFixed", dirFixed);
  ini.WriteString(kSection, "DestDir", FileNameBytes(destDir));
  ini.WriteBool(kSection, "NamePrefix", namePrefix);
  ini.WriteString(kSection, "Prefix", FileNameBytes(prefix));
  ini.WriteString(kSection, "Suffix", FileNameBytes(QString(suffix).replace(" ", "#SP")));
  ini.WriteBool(kSection, "NameCounter", nameCounter);
  ini.WriteString(kSection, "NumberName", FileNameBytes(numberName));
  ini.WriteInteger(kSection, "StartCounting", startCounting);
  ini.WriteBool(kSection, "KeepFileDate", keepFileDate);
  // Files that never held the key stay as they were while the option is off.
  if (keepFolders || ini.ValueExists(kSection, "KeepFolders")) {
    ini.WriteBool(kSection, "KeepFolders", keepFolders);
  }
  if (ifExists != ExistsPolicy::Ask || ini.ValueExists(kSection, "IfExists")) {
    ini.WriteString(kSection, "IfExists", ExistsPolicyName(ifExists));
  }
}

namespace {

// The folder with its closing "/" ("" gives "/").
QString WithSlash(const QString& folder) { return folder.endsWith('/') ? folder : folder + '/'; }

}  // namespace

QString NumberedPath(const QString& path, int number) {
  const qsizetype nameStart = path.lastIndexOf('/') + 1;
  qsizetype dot = path.lastIndexOf('.');
  if (dot <= nameStart) dot = path.size();
  return path.left(dot) + QString(" (%1)").arg(number) + path.mid(dot);
}

QString FolderPart(const QString& path) { return path.left(path.lastIndexOf('/') + 1); }

QString CounterName(const QString& pattern, int counter) {
  const int first = static_cast<int>(pattern.indexOf('#')) + 1;  // 0 when there is none
  const auto n = pattern.count('#');
  QString bare = QString(pattern).remove('#');
  const QString digits = (QString(n, '0') + QString::number(counter)).right(n);
  // Everything before the first "#" is no "#", so the digits go where it stood.
  return first < 1 ? bare : bare.insert(first - 1, digits);
}

QString OuterSubFolder(const QString& listed, const QString& found) {
  return found.size() > listed.size() ? found : listed;
}

QString DestinationFolder(const DestinationOptions& o, const QString& source) {
  // A pattern without "#" gives every file one name: each output would replace or push aside
  // the one before, and "." would be the hidden ".jpg". No file is named with it.
  if (!o.namePrefix && o.nameCounter && !o.numberName.contains('#')) {
    throw Error("the counter pattern \"" + FileNameBytes(o.numberName) +
                "\" holds no \"#\" (each \"#\" stands for a digit of the number): no file is "
                "named with it");
  }
  QString folder;
  if (o.dirSource) {
    folder = FolderPart(source);
  } else if (o.dirFixed) {
    folder = o.destDir;
  }
  // Without a folder the names would start at the root of the file system.
  if (folder.trimmed().isEmpty()) throw Error("no destination folder");
  return WithSlash(folder);
}

QString DestinationPath(const DestinationOptions& o, const QString& source, int& counter,
                        const QString& subFolder, OutputFormat format) {
  QString folder = DestinationFolder(o, source);
  if (o.dirFixed && !o.dirSource && o.keepFolders) {
    // The sub-folder comes from a folder listing; one that could climb out is not used.
    const bool inside = !subFolder.startsWith('/') && !("/" + subFolder + "/").contains("/../");
    if (inside) folder = WithSlash(folder + subFolder);
  }
  QString name;
  if (o.namePrefix) {
    const QString file = source.mid(source.lastIndexOf('/') + 1);
    const auto dot = file.lastIndexOf('.');
    const QString base = dot < 0 ? file : file.left(dot);
    const QString ext = dot < 0 ? QString() : file.mid(dot);
    name = o.prefix + base + o.suffix + ext;
  } else if (o.nameCounter) {
    name = CounterName(o.numberName, counter);
    // The counter is a 32-bit number: past its largest value it wraps around.
    counter = counter == INT_MAX ? INT_MIN : counter + 1;
  }
  const auto lastSlash = name.lastIndexOf('/');
  const auto dot = name.lastIndexOf('.');
  if (dot > lastSlash) name.truncate(dot);
  name += OutputExtension(format);
  // Prefix, suffix and pattern may name sub-folders, but never a way out of the folder.
  const auto refuse = [&](const char* what) {
    throw Error("\"" + FileNameBytes(source) + "\": the output name \"" + FileNameBytes(name) +
                "\" " + what);
  };
  if (name.startsWith('/')) refuse("is an absolute path");
  if (name.split('/').contains("..")) refuse("leads out of the destination folder");
  return folder + name;
}

void CopyFileDate(const QString& source, const QString& dest) {
  struct stat st {};
  if (stat(FileNameBytes(source).c_str(), &st) != 0) return;
  std::tm local {};
  const time_t t = st.st_mtim.tv_sec;
  if (localtime_r(&t, &local) == nullptr) return;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return;
  // Whole minutes separate local and universal time, so the even second is the same in both.
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = t - (((t % 2) + 2) % 2);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // The file just written: a link put in its place meanwhile is not followed.
  const int fd = open(FileNameBytes(dest).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  futimens(fd, times);
  close(fd);
}

void EnsureFileFolder(const QString& path) {
  const std::string folder = FileNameBytes(FolderPart(path));
  std::error_code ignored;  // the write that follows reports a folder that cannot be made
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
}

void PrepareDestinationFolder(const QString& folder, const QString& path) {
  namespace fs = std::filesystem;
  const auto refuse = [&path](const std::string& what) {
    throw Error("\"" + FileNameBytes(path) + "\": " + what);
  };
  // The destination folder itself may be new: it is the user's choice.
  std::error_code error;
  const fs::path root = fs::path(FileNameBytes(folder));
  const auto inTheWay = [&](const fs::path& file, const std::string& folderText) {
    refuse("the file \"" + file.string() + "\" is in the way of the folder \"" + folderText + "\"");
  };
  fs::create_directories(root, error);
  const fs::path realRoot = fs::canonical(root, error);
  if (!error && !fs::is_directory(realRoot)) inTheWay(root, FileNameBytes(folder));
  if (error) refuse("cannot create the folder");
  // Links inside the destination could lead elsewhere: the part of the path that exists must
  // lie inside the real folder before anything below it is made, and again afterwards.
  const std::string outside = "leads out of the destination folder \"" + FileNameBytes(folder) + "\"";
  const fs::path target = fs::path(FileNameBytes(FolderPart(path)));
  fs::path blocking;
  const fs::path existing = NearestExistingFolder(target, blocking);
  // A regular file (or anything else but a folder) where a folder of the name is to be made.
  if (!blocking.empty()) inTheWay(blocking, target.string());
  if (existing.empty() || !Inside(existing, realRoot)) refuse(outside);
  fs::create_directories(target, error);
  const fs::path real = fs::canonical(target, error);
  if (error) refuse("cannot create the folder");
  if (!Inside(real, realRoot)) refuse(outside);
}

}  // namespace sw
