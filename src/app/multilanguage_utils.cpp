/*
 * Turns lines such as "Label1.Caption = Open" into changes on a window's objects. ApplyLines
 * splits each name at its last dot, ResolvePath finds the object in front of it, and
 * SetPropertyFromText writes the value by the kind FindProperty reports. An object value other
 * than a string list is itself a path and goes back through ResolvePath with the same root.
 */
#include "app/multilanguage_utils.h"

#include "app/component_tree.h"

namespace sw {
namespace {

// "Columns[1]" gives "Columns" and, when the text in brackets is a decimal integer, 1.
QString SplitIndex(const QString& segment, std::optional<int>& index) {
  index.reset();
  const qsizetype open = segment.indexOf(u'[');
  if (open < 0) return segment;
  const qsizetype close = segment.indexOf(u']', open + 1);
  if (close > open) {
    const QString digits = segment.mid(open + 1, close - open - 1);
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    // toInt ignores surrounding blanks, so "[ 1]" is refused here and yields the name without an
    // index.
    if (ok && !digits.contains(u' ')) index = value;
  }
  return segment.left(open);
}

}  // namespace

QObject* ResolveComponents(QObject* start, const QString& path, QString& rest) {
  rest = path;
  QObject* current = start;
  while (!rest.isEmpty()) {
    const qsizetype dot = rest.indexOf(u'.');
    // For "Label1.Font" the first round reaches Label1; "Font" names no component, so it stays in
    // rest for ResolvePath to try as a property.
    QObject* next = FindOwnedComponent(current, dot < 0 ? rest : rest.left(dot));
    if (next == nullptr) break;
    current = next;
    rest = dot < 0 ? QString() : rest.mid(dot + 1);
  }
  return current;
}

TObjectRef ResolvePath(QObject* root, const QString& path) {
  if (root == nullptr) return {};
  QString rest;
  TObjectRef current = TObjectRef::Of(ResolveComponents(root, path, rest));
  if (rest.isEmpty()) return current;
  for (const QString& segment : rest.split(u'.')) {
    std::optional<int> index;
    const QString name = SplitIndex(segment, index);
    const auto property = FindProperty(current, name);
    if (!property || property->kind != TPropertyKind::Object) return {};
    current = property->getObject();
    // An index on anything but a collection is ignored: "Font[2]" means "Font".
    if (index && current.IsCollection()) current = current.Item(*index);
  }
  return current;
}

void SetPropertyFromText(const TObjectRef& object, const QString& property, const QString& value,
                         QObject* root) {
  const auto target = FindProperty(object, property);
  if (!target) return;
  switch (target->kind) {
    case TPropertyKind::Integer:
      if (const auto number = ParseOrdinal(value)) target->setInteger(*number);
      return;
    case TPropertyKind::Object: {
      TObjectRef current = target->getObject();
      if (current.IsStringList()) {
        current.SetLines(SplitTextLines(value));
      } else {
        target->setObject(ResolvePath(root, value));
      }
      return;
    }
    case TPropertyKind::Other:
      target->setText(value);
      return;
  }
}

void ApplyLines(QObject* root, const QStringList& lines) {
  if (root == nullptr) return;
  for (const QString& line : lines) {
    const TAssignment entry = ParseAssignment(line);
    // "Label1.Font.Size" gives the path "Label1.Font" and the property "Size". Without a dot the
    // index is -1, so the path is empty, meaning root, and mid(0) keeps the whole name.
    const qsizetype dot = entry.name.lastIndexOf(u'.');
    const QString path = dot < 0 ? QString() : entry.name.left(dot);
    const QString property = entry.name.mid(dot + 1);
    const TObjectRef target = ResolvePath(root, path);
    if (!target.IsNull()) SetPropertyFromText(target, property, entry.value, root);
  }
}

}  // namespace sw
