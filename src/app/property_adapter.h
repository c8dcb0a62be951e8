#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace sw {

// Language lines name properties the way the original toolkit published them ("Caption",
// "Hint", "Items", "Columns[1].Caption", "Font.Name", ...). This adapter serves those names for
// our Qt controls, matched without regard to case, each with its kind.
enum class TPropertyKind { Integer, Object, Other };

// What a path reaches: a component, or an object nested in one (its font, the string list of
// a list box, the column collection of a list view, one column).
class TObjectRef {
 public:
  enum class Type { None, Component, Font, Strings, Columns, Column };

  TObjectRef() = default;
  static TObjectRef Of(QObject* component);
  static TObjectRef Nested(Type type, QObject* owner, int index = -1);

  Type type() const { return owner_ ? type_ : Type::None; }
  QObject* owner() const { return owner_.data(); }
  int index() const { return index_; }
  bool IsNull() const { return type() == Type::None; }
  bool IsStringList() const { return type() == Type::Strings; }
  bool IsCollection() const { return type() == Type::Columns; }
  // The item of a collection; throws sw::Error when the index lies outside it.
  TObjectRef Item(int index) const;
  // For error texts: "TFont", "TStrings", ..., or the component's class.
  QString ClassName() const;

  QStringList Lines() const;                // a string list's lines
  void SetLines(const QStringList& lines);  // replaces them

  friend bool operator==(const TObjectRef& a, const TObjectRef& b) {
    return a.type() == b.type() && a.owner() == b.owner() && a.index_ == b.index_;
  }

 private:
  Type type_ = Type::None;
  QPointer<QObject> owner_;
  int index_ = -1;
};

// One property of one object. Integer properties take ParseOrdinal's numbers; object
// properties give a nested object and accept another of the same class; other properties take
// text and throw sw::Error when it does not convert (booleans "True"/"False", font styles as a
// bracketed list such as "[fsBold,fsItalic]").
struct TProperty {
  QString name;
  TPropertyKind kind = TPropertyKind::Other;
  std::function<int()> getInteger;
  std::function<void(int)> setInteger;
  std::function<QString()> getText;
  std::function<void(const QString&)> setText;
  std::function<TObjectRef()> getObject;
  std::function<void(const TObjectRef&)> setObject;
};

// The property of that name, or none when the object has no such property.
std::optional<TProperty> FindProperty(const TObjectRef& object, const QString& name);

// Colours of the original toolkit (0x00BBGGRR, or a system colour index with 0xFF in the top
// byte) in Qt terms; an invalid colour for clNone and clDefault, meaning "the palette's own".
QColor ColorFromTColor(int color);
int TColorFromColor(const QColor& color);

// Geometry from a language file is kept within these bounds, so that a hostile file cannot
// make a window larger than any screen.
inline constexpr int kMaxControlExtent = 8192;
inline constexpr int kMaxControlPosition = 32767;
inline constexpr int kMaxFontSize = 1000;

}  // namespace sw
