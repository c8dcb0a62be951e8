#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sw {

// Language files are read as UTF-8 when their bytes are valid UTF-8 (a byte-order mark is
// dropped), otherwise as Windows-1252; CR LF, lone CR and lone LF each end a line. A line
// longer than kMaxLanguageLineLength characters is cut there: no caption needs more, and
// windows laid out around a caption of megabytes would take minutes and gigabytes.
QStringList DecodeLanguageBytes(const QByteArray& bytes);

// The lines of a language file; throws sw::Error naming the file when it cannot be read or is
// larger than any language file could sensibly be.
QStringList ReadLanguageFile(const QString& fileName);

// Writes the lines as UTF-8, each ended by CR LF, replacing the file in one step.
void WriteLanguageFile(const QString& fileName, const QStringList& lines);

// The largest language file read.
inline constexpr qint64 kMaxLanguageFileSize = 16 * 1024 * 1024;

// The longest line of a language file that is used whole.
inline constexpr qsizetype kMaxLanguageLineLength = 4096;

}  // namespace sw
