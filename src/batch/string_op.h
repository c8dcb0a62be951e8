#pragma once

#include <QString>
#include <QStringList>

namespace sw {

// String utilities shared by the naming and the option windows. Comparisons are exact and
// case-sensitive; positions count from 1.
class TStringOp {
 public:
  // Every occurrence of oldText, left to right without overlap; inserted text is not searched
  // again. An empty oldText leaves text unchanged.
  QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText) const;
  // Splits the part of text after the first startMarker at delimiter into list; returns how
  // many strings were added. A one-character delimiter at the very end adds an empty string.
  int Split(const QString& text, const QString& startMarker, const QString& delimiter,
            QStringList& list) const;
  QString Right(const QString& text, int count) const;
  QString RepeatString(const QString& text, int count) const;
  // Places inserted so that it begins at position, padding text with blanks when it is short.
  QString InsertAt(const QString& inserted, const QString& text, int position) const;
  // Appends the path separator "/" unless text already ends with one ("" gives "/").
  QString AddBackslash(const QString& text) const;
  int CountChar(const QString& text, QChar c) const;
};

extern TStringOp StringOp;

}  // namespace sw
