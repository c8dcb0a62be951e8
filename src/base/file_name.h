#pragma once

#include <QString>
#include <string>
#include <string_view>

class QUrl;

namespace sw {

// File names on Linux are bytes, not text. A QString holds a name with every byte that is not
// part of valid UTF-8 kept as the lone surrogate U+DC00 + byte, so that each name converts
// back to exactly the bytes it came from. Names go through these functions wherever they
// cross from the system (command line, drops, folder listings) into the windows and back
// to the files (reading, writing, file dates); Qt's own conversions would turn such bytes
// into U+FFFD for good.

// The name held by the bytes: valid UTF-8 as text, each other byte as U+DC00 + byte.
QString FileNameFromBytes(std::string_view bytes);

// The bytes of a name: the inverse of FileNameFromBytes. Text is written as UTF-8; a lone
// surrogate outside U+DC80..U+DCFF (no name can hold one) as U+FFFD.
std::string FileNameBytes(const QString& name);

// The local file a "file:" URL names, its percent-escapes taken as the name's bytes.
QString FileNameFromUrl(const QUrl& url);

// The name for the eye: the kept bytes shown as U+FFFD.
QString DisplayFileName(const QString& name);

// A line for a stream that is read line by line: each control character becomes a C escape
// ("\n", "\r", "\t", else "\x1b") and so does the backslash ("\\"), so that a line
// break in a file name cannot split the line, and the escape reads back unambiguously.
std::string OneLine(std::string_view line);

}  // namespace sw
