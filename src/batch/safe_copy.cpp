#include "batch/safe_copy.h"

#include <sys/stat.h>

#include <QFile>
#include <QSaveFile>

namespace sw {
namespace {

constexpr qint64 kChunk = 1 << 20;

bool StatFile(const QString& path, struct stat& st) {
  return stat(QFile::encodeName(path).constData(), &st) == 0;
}

// Whether an existing dest may be replaced: a regular file whose owner-write bit is set.
// Checked on the bits rather than with access(), so that root honours "read-only" as well.
// Links are followed, as QSaveFile writes to the file a link names.
bool MayReplace(const QString& dest) {
  struct stat st {};
  if (!StatFile(dest, st)) return true;  // nothing there yet
  return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0;
}

}  // namespace

bool SameFile(const QString& a, const QString& b) {
  struct stat sa {
  }, sb{};
  return StatFile(a, sa) && StatFile(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CopyReplacing(const QString& source, const QString& dest) {
  if (!MayReplace(dest)) return false;
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  // QSaveFile writes beside dest and renames on commit; on any failure the temporary file is
  // removed and dest keeps its old content.
  QSaveFile out(dest);
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) return false;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(kChunk);
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
      out.cancelWriting();
      break;
    }
    if (out.write(chunk) != chunk.size()) {
      out.cancelWriting();
      break;
    }
  }
  return out.commit();
}

}  // namespace sw
