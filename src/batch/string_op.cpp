/*
 * Searches, cuts and pads strings for callers that share one object without fields, so calls need
 * no order and leave nothing behind. Results are returned by value; only Split also writes through
 * a parameter. Counts and positions out of range are absorbed, not reported.
 */
#include "batch/string_op.h"

namespace sw {

TStringOp StringOp;

QString TStringOp::ReplaceAll(const QString& text, const QString& oldText,
                              const QString& newText) const {
  // An empty oldText would match at from without moving it on, so the loop below would never end.
  if (oldText.isEmpty()) return text;
  QString result;
  qsizetype from = 0;
  for (qsizetype at = text.indexOf(oldText, from); at >= 0; at = text.indexOf(oldText, from)) {
    result += text.mid(from, at - from);
    result += newText;
    from = at + oldText.size();
  }
  return result + text.mid(from);
}

int TStringOp::Split(const QString& text, const QString& startMarker, const QString& delimiter,
                     QStringList& list) const {
  // This returns before the clear, so list keeps its old strings here, whereas a startMarker that
  // is not found leaves it empty.
  if (text.isEmpty()) return 0;
  list.clear();
  QString work = text;
  if (!startMarker.isEmpty()) {
    const auto at = text.indexOf(startMarker);
    if (at < 0) return 0;
    work = text.mid(at + startMarker.size());
  }
  int added = 0;
  if (!delimiter.isEmpty()) {
    for (auto at = work.indexOf(delimiter); at >= 0; at = work.indexOf(delimiter)) {
      list << work.left(at);
      ++added;
      work = work.mid(at + delimiter.size());
    }
  }
  if (!work.isEmpty()) {
    list << work;
    ++added;
  }
  // "a;b;" split at ";" leaves work empty after "b", so the third, empty string is added here.
  if (delimiter.size() == 1 && text.back() == delimiter.front()) {
    list << QString();
    ++added;
  }
  return added;
}

QString TStringOp::Right(const QString& text, int count) const {
  if (count <= 0) return {};
  return count >= text.size() ? text : text.right(count);
}

QString TStringOp::RepeatString(const QString& text, int count) const {
  return count <= 0 ? QString() : text.repeated(count);
}

QString TStringOp::InsertAt(const QString& inserted, const QString& text, int position) const {
  if (position < 1) return inserted + text;
  QString padded = text;
  // Position 5 in "ab" adds 5 - 1 - 2 = 2 blanks, so inserted starts as the fifth character.
  if (padded.size() < position - 1) padded += QString(position - 1 - padded.size(), ' ');
  return padded.left(position - 1) + inserted + padded.mid(position - 1);
}

QString TStringOp::AddBackslash(const QString& text) const {
  return text.endsWith('/') ? text : text + '/';
}

int TStringOp::CountChar(const QString& text, QChar c) const {
  return static_cast<int>(text.count(c));
}

}  // namespace sw
