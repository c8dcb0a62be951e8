/*
 * Gives widgets, actions, fonts, string lists and tree columns named properties that can be read
 * and written at run time. FindProperty lowers the name, picks a lookup by the reference's type
 * and returns a TProperty whose accessors are closures over the live Qt object. Values are read or
 * written only when an accessor runs, so the object has to outlive the TProperty. An unknown name
 * gives no property, while a value that cannot be converted throws through Fail. Colours pass as
 * integers with red in the low byte and are translated to and from QColor at the end.
 */
#include "app/property_adapter.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

#include "base/error.h"

namespace sw {
namespace {

using Getter = std::function<QString()>;
using Setter = std::function<void(const QString&)>;

// Being noreturn, it can end a function such as ParseBool that has no value left to return.
[[noreturn]] void Fail(const QString& text) {
  throw Error(text.toStdString());
}

// Only the accessors that belong to the kind are filled, here and in the two factories below, so a
// caller has to look at kind before choosing one.
TProperty TextProperty(const QString& name, Getter get, Setter set) {
  TProperty p;
  p.name = name;
  p.kind = TPropertyKind::Other;
  p.getText = std::move(get);
  p.setText = std::move(set);
  return p;
}

TProperty IntegerProperty(const QString& name, std::function<int()> get,
                          std::function<void(int)> set) {
  TProperty p;
  p.name = name;
  p.kind = TPropertyKind::Integer;
  p.getInteger = std::move(get);
  p.setInteger = std::move(set);
  return p;
}

// An object property that accepts only another object of the same class.
TProperty ObjectProperty(const QString& name, TObjectRef value,
                         std::function<void(const TObjectRef&)> assign) {
  TProperty p;
  p.name = name;
  p.kind = TPropertyKind::Object;
  // The captured value refers to a part of its owner and copies no content, so it stays current
  // when the font or the items change later.
  p.getObject = [value] { return value; };
  p.setObject = [value, assign = std::move(assign)](const TObjectRef& source) {
    // The kinds of reference are compared, not the Qt classes: the items of a list may go to a
    // combo box, as both are Strings, but a font may not. This match is also what lets the assign
    // closures cast source.owner() without a check.
    if (source.IsNull() || source.type() != value.type()) {
      Fail("Cannot assign a " + (source.IsNull() ? QStringLiteral("nil") : source.ClassName()) +
           " to a " + value.ClassName());
    }
    assign(source);
  };
  return p;
}

// The whole text has to match, in whatever case: "true" is accepted, "1" and "True " with a
// trailing blank throw. property serves the message only.
bool ParseBool(const QString& text, const QString& property) {
  if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  Fail("Invalid property value \"" + text + "\" for " + property);
}

QTabWidget* TabsOf(QWidget* page) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
  // grandparent. The indexOf test rules out a widget that sits there without being a page.
  auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

template <typename T, typename Get, typename Set>
std::optional<std::pair<Getter, Setter>> Access(QObject* o, Get get, Set set) {
  // The cast is made once and the closures keep the typed pointer. An object of another class
  // gives nullopt, which lets the callers try one class after the other.
  T* t = qobject_cast<T*>(o);
  if (t == nullptr) return std::nullopt;
  return std::make_pair(Getter([t, get] { return (t->*get)(); }),
                        Setter([t, set](const QString& s) { (t->*set)(s); }));
}

std::optional<std::pair<Getter, Setter>> CaptionOf(QObject* o) {
  if (auto a = Access<QAction>(o, &QAction::text, &QAction::setText)) return a;
  if (auto a = Access<QAbstractButton>(o, &QAbstractButton::text, &QAbstractButton::setText)) {
    return a;
  }
  if (auto a = Access<QLabel>(o, &QLabel::text, &QLabel::setText)) return a;
  if (auto a = Access<QGroupBox>(o, &QGroupBox::title, &QGroupBox::setTitle)) return a;
  // Has to come before the isWindow test: a menu is a popup window, and its window title is not
  // the text a menu bar shows.
  if (auto a = Access<QMenu>(o, &QMenu::title, &QMenu::setTitle)) return a;
  auto* w = qobject_cast<QWidget*>(o);
  if (w == nullptr) return std::nullopt;
  if (QTabWidget* tabs = TabsOf(w)) {
    // The index is looked up at each call, because tabs inserted or moved in the meantime would
    // make a stored one point to another page.
    return std::make_pair(
        Getter([tabs, w] { return tabs->tabText(tabs->indexOf(w)); }),
        Setter([tabs, w](const QString& s) { tabs->setTabText(tabs->indexOf(w), s); }));
  }
  if (w->isWindow()) return Access<QWidget>(o, &QWidget::windowTitle, &QWidget::setWindowTitle);
  return std::nullopt;
}

std::optional<std::pair<Getter, Setter>> TextOf(QObject* o) {
  if (auto a = Access<QLineEdit>(o, &QLineEdit::text, &QLineEdit::setText)) return a;
  if (auto a =
          Access<QPlainTextEdit>(o, &QPlainTextEdit::toPlainText, &QPlainTextEdit::setPlainText)) {
    return a;
  }
  if (auto a = Access<QTextEdit>(o, &QTextEdit::toPlainText, &QTextEdit::setPlainText)) return a;
  // When the combo box is not editable, Qt only selects an entry with exactly this text, so the
  // items have to be filled before Text is set.
  if (auto a = Access<QComboBox>(o, &QComboBox::currentText, &QComboBox::setCurrentText)) {
    return a;
  }
  return std::nullopt;
}

QPalette::ColorRole BackgroundRole(const QWidget* w) {
  // QAbstractScrollArea covers lists, trees and multi-line editors. The getter and the setter of
  // Color both ask here, so they work on the same role.
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
      qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
    return QPalette::Base;
  }
  if (qobject_cast<const QAbstractButton*>(w)) return QPalette::Button;
  return QPalette::Window;
}

// clNone and clDefault give the colour the control would have without a colour of its own.
void SetRoleColors(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, int color) {
  const QColor wanted = ColorFromTColor(color);
  // Taken from the parent, since the palette of w may still hold a colour set here earlier. A
  // widget without a parent gets the application's palette for its class.
  const QPalette inherited =
      w->parentWidget() ? w->parentWidget()->palette() : QApplication::palette(w);
  QPalette palette = w->palette();
  for (const QPalette::ColorRole role : roles) {
    // Without a colour group setColor writes the active, inactive and disabled groups alike, so a
    // disabled control shows this colour too.
    palette.setColor(role, wanted.isValid() ? wanted : inherited.color(role));
  }
  w->setPalette(palette);
}

struct CursorShape {
  int cursor;
  Qt::CursorShape shape;
};
// Some shapes stand for two numbers, and CursorOf returns the first match: a cursor set as -17
// reads back as -11, and -18 as -13.
constexpr CursorShape kCursorShapes[] = {
    {-1, Qt::BlankCursor},      {-2, Qt::ArrowCursor},         {-3, Qt::CrossCursor},
    {-4, Qt::IBeamCursor},      {-6, Qt::SizeBDiagCursor},     {-7, Qt::SizeVerCursor},
    {-8, Qt::SizeFDiagCursor},  {-9, Qt::SizeHorCursor},       {-10, Qt::UpArrowCursor},
    {-11, Qt::WaitCursor},      {-12, Qt::DragMoveCursor},     {-13, Qt::ForbiddenCursor},
    {-14, Qt::SplitHCursor},    {-15, Qt::SplitVCursor},       {-16, Qt::DragCopyCursor},
    {-17, Qt::WaitCursor},      {-18, Qt::ForbiddenCursor},    {-19, Qt::BusyCursor},
    {-20, Qt::WhatsThisCursor}, {-21, Qt::PointingHandCursor}, {-22, Qt::SizeAllCursor},
};

void SetCursor(QWidget* w, int cursor) {
  for (const CursorShape& c : kCursorShapes) {
    if (c.cursor == cursor) return w->setCursor(c.shape);
  }
  w->unsetCursor();  // crDefault and cursors of our own that do not exist
}

int CursorOf(const QWidget* w) {
  // Without a cursor of its own a widget reports the one it inherits, which must not be read as
  // its property. A shape outside the table gives 0 as well.
  if (!w->testAttribute(Qt::WA_SetCursor)) return 0;
  for (const CursorShape& c : kCursorShapes) {
    if (c.shape == w->cursor().shape()) return c.cursor;
  }
  return 0;
}

std::optional<TProperty> GeometryProperty(QWidget* w, const QString& key) {
  // Numbers out of range are clamped, not refused: a width of -5 becomes 0. Each setter reads the
  // other coordinate when it runs, so setting Left and then Top keeps both.
  const auto position = [](int v) {
    return std::clamp(v, -kMaxControlPosition, kMaxControlPosition);
  };
  const auto extent = [](int v) { return std::clamp(v, 0, kMaxControlExtent); };
  if (key == u"left") {
    return IntegerProperty(
        "Left", [w] { return w->x(); }, [w, position](int v) { w->move(position(v), w->y()); });
  }
  if (key == u"top") {
    return IntegerProperty(
        "Top", [w] { return w->y(); }, [w, position](int v) { w->move(w->x(), position(v)); });
  }
  if (key == u"width") {
    return IntegerProperty(
        "Width", [w] { return w->width(); },
        [w, extent](int v) { w->resize(extent(v), w->height()); });
  }
  if (key == u"height") {
    return IntegerProperty(
        "Height", [w] { return w->height(); },
        [w, extent](int v) { w->resize(w->width(), extent(v)); });
  }
  return std::nullopt;
}

std::optional<TProperty> VisibilityProperty(QObject* o, const QString& key) {
  const bool visible = key == u"visible";
  if (!visible && key != u"enabled") return std::nullopt;
  const QString name = visible ? QStringLiteral("Visible") : QStringLiteral("Enabled");
  if (auto* a = qobject_cast<QAction*>(o)) {
    return TextProperty(
        name,
        [a, visible] { return (visible ? a->isVisible() : a->isEnabled()) ? "True" : "False"; },
        [a, visible, name](const QString& s) {
          // ParseBool runs before the setter is called, so a text it refuses leaves the action
          // unchanged.
          visible ? a->setVisible(ParseBool(s, name)) : a->setEnabled(ParseBool(s, name));
        });
  }
  auto* w = qobject_cast<QWidget*>(o);
  if (w == nullptr) return std::nullopt;
  // isVisible would be false for every control of a window not yet shown, so the control's own
  // hidden state is read. isEnabled does include the parents: a control in a disabled panel reads
  // "False".
  return TextProperty(
      name, [w, visible] { return (visible ? !w->isHidden() : w->isEnabled()) ? "True" : "False"; },
      [w, visible, name](const QString& s) {
        visible ? w->setVisible(ParseBool(s, name)) : w->setEnabled(ParseBool(s, name));
      });
}

std::optional<TProperty> NestedObjectProperty(QObject* o, const QString& key) {
  if (key == u"items" && (qobject_cast<QListWidget*>(o) || qobject_cast<QComboBox*>(o))) {
    return ObjectProperty(
        "Items", TObjectRef::Nested(TObjectRef::Type::Strings, o), [o](const TObjectRef& source) {
          // The source's lines are collected before SetLines clears the target, so assigning a
          // control's items to itself keeps them.
          TObjectRef::Nested(TObjectRef::Type::Strings, o).SetLines(source.Lines());
        });
  }
  if (auto* tree = qobject_cast<QTreeWidget*>(o); tree && key == u"columns") {
    return ObjectProperty("Columns", TObjectRef::Nested(TObjectRef::Type::Columns, o),
                          [tree](const TObjectRef& source) {
                            auto* from = static_cast<QTreeWidget*>(source.owner());
                            // The count comes first, so that the header has exactly the source's
                            // columns when the texts arrive; going from five columns to three
                            // drops the last two. Widths are not copied.
                            tree->setColumnCount(from->columnCount());
                            for (int i = 0; i < from->columnCount(); ++i) {
                              tree->headerItem()->setText(i, from->headerItem()->text(i));
                            }
                          });
  }
  if (auto* w = qobject_cast<QWidget*>(o); w && key == u"font") {
    return ObjectProperty("Font", TObjectRef::Nested(TObjectRef::Type::Font, o),
                          [w](const TObjectRef& source) {
                            // The font's Color lives in the palette, see FontProperty, and is
                            // therefore not carried over by this assignment.
                            w->setFont(static_cast<QWidget*>(source.owner())->font());
                          });
  }
  return std::nullopt;
}

std::optional<TProperty> WidgetProperty(QWidget* w, const QString& key) {
  if (key == u"color") {
    return IntegerProperty(
        "Color", [w] { return TColorFromColor(w->palette().color(BackgroundRole(w))); },
        [w](int v) {
          const QPalette::ColorRole role = BackgroundRole(w);
          // Qt fills the background of a plain child widget only on request, so without this the
          // new colour would not show on a label or panel. Windows paint theirs anyway.
          if (role == QPalette::Window && !w->isWindow()) w->setAutoFillBackground(true);
          SetRoleColors(w, {role}, v);
        });
  }
  if (key == u"cursor") {
    return IntegerProperty(
        "Cursor", [w] { return CursorOf(w); }, [w](int v) { SetCursor(w, v); });
  }
  if (key == u"hint") {
    return TextProperty(
        "Hint", [w] { return w->toolTip(); }, [w](const QString& s) { w->setToolTip(s); });
  }
  // What assistive technology says for a control whose caption does not name it (a swatch, a
  // slider, a button showing "+"), and what it adds where the caption does not say it all.
  if (key == u"accessiblename") {
    return TextProperty(
        "AccessibleName", [w] { return w->accessibleName(); },
        [w](const QString& s) { w->setAccessibleName(s); });
  }
  if (key == u"accessibledescription") {
    return TextProperty(
        "AccessibleDescription", [w] { return w->accessibleDescription(); },
        [w](const QString& s) { w->setAccessibleDescription(s); });
  }
  return GeometryProperty(w, key);
}

std::optional<TProperty> ComponentProperty(QObject* o, const QString& key) {
  // A control without a caption falls through the lookups below and ends as an unknown name, which
  // SetPropertyFromText passes over. Text behaves the same way.
  if (key == u"caption") {
    if (auto access = CaptionOf(o)) return TextProperty("Caption", access->first, access->second);
  }
  if (key == u"text") {
    if (auto access = TextOf(o)) return TextProperty("Text", access->first, access->second);
  }
  if (auto* a = qobject_cast<QAction*>(o); a && key == u"hint") {
    return TextProperty(
        "Hint", [a] { return a->toolTip(); }, [a](const QString& s) { a->setToolTip(s); });
  }
  if (auto p = VisibilityProperty(o, key)) return p;
  if (auto p = NestedObjectProperty(o, key)) return p;
  if (auto* w = qobject_cast<QWidget*>(o)) return WidgetProperty(w, key);
  return std::nullopt;
}

QFont::Style ItalicStyle(bool on) {
  return on ? QFont::StyleItalic : QFont::StyleNormal;
}

QString FontStyleText(const QFont& f) {
  QStringList names;
  if (f.bold()) names << "fsBold";
  // italic() is also true for an oblique font, so writing this text back turns such a font into a
  // true italic one.
  if (f.italic()) names << "fsItalic";
  if (f.underline()) names << "fsUnderline";
  if (f.strikeOut()) names << "fsStrikeOut";
  return "[" + names.join(',') + "]";
}

// A set written as "[fsBold,fsItalic]"; the brackets may be left out.
void SetFontStyle(QWidget* w, const QString& text) {
  QString inner = text.trimmed();
  if (inner.startsWith(u'[')) inner.remove(0, 1);
  if (inner.endsWith(u']')) inner.chop(1);
  QFont f = w->font();
  // The text replaces the whole set: "fsBold" on an underlined font leaves it bold only, and "[]"
  // clears all four styles.
  bool bold = false, italic = false, underline = false, strikeOut = false;
  for (const QString& raw : inner.split(u',')) {
    const QString element = raw.trimmed().toLower();
    // Splitting an empty text still yields one empty element, so "[]" passes through here.
    if (element.isEmpty()) continue;
    bool* flag = element == u"fsbold"        ? &bold
                 : element == u"fsitalic"    ? &italic
                 : element == u"fsunderline" ? &underline
                 : element == u"fsstrikeout" ? &strikeOut
                                             : nullptr;
    // Thrown before setFont, so one unknown element leaves the widget's font as it was.
    if (flag == nullptr) Fail("Invalid property element: " + raw.trimmed());
    *flag = true;
  }
  f.setBold(bold);
  f.setStyle(ItalicStyle(italic));
  f.setUnderline(underline);
  f.setStrikeOut(strikeOut);
  w->setFont(f);
}

std::optional<TProperty> FontProperty(QWidget* w, const QString& key) {
  if (key == u"name") {
    return TextProperty(
        "Name", [w] { return w->font().family(); },
        [w](const QString& s) {
          QFont f = w->font();
          // Replaces the whole family list, fallbacks included; Qt's font matching finds a
          // substitute when the family is not installed.
          f.setFamilies({s});
          w->setFont(f);
        });
  }
  if (key == u"size") {
    return IntegerProperty(
        "Size",
        [w] { return w->font().pointSize() > 0 ? w->font().pointSize() : -w->font().pixelSize(); },
        [w](int v) {
          QFont f = w->font();
          if (v > 0) f.setPointSize(std::min(v, kMaxFontSize));
          // Widened before the sign changes, because the negation of the smallest int, 2147483648,
          // does not fit an int. A size of 0 meets neither test and leaves the font's size alone.
          if (v < 0) f.setPixelSize(std::min(-static_cast<qint64>(v), qint64{kMaxFontSize}));
          w->setFont(f);
        });
  }
  if (key == u"color") {
    return IntegerProperty(
        "Color", [w] { return TColorFromColor(w->palette().color(QPalette::WindowText)); },
        [w](int v) {
          // Labels draw with WindowText, edit fields with Text and buttons with ButtonText, so all
          // three are set to cover each kind of control. The getter can then read just one.
          SetRoleColors(w, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}, v);
        });
  }
  if (key == u"style") {
    return TextProperty(
        "Style", [w] { return FontStyleText(w->font()); },
        [w](const QString& s) { SetFontStyle(w, s); });
  }
  return std::nullopt;
}

std::optional<TProperty> ColumnProperty(QTreeWidget* tree, int index, const QString& key) {
  if (key == u"caption") {
    // Relies on the index check in TObjectRef::Item; none is made here.
    return TextProperty(
        "Caption", [tree, index] { return tree->headerItem()->text(index); },
        [tree, index](const QString& s) { tree->headerItem()->setText(index, s); });
  }
  if (key == u"width") {
    return IntegerProperty(
        "Width", [tree, index] { return tree->columnWidth(index); },
        [tree, index](int v) { tree->setColumnWidth(index, std::clamp(v, 0, kMaxControlExtent)); });
  }
  return std::nullopt;
}

// Palette roles for the system colours, by their index in the low byte.
QPalette::ColorRole SystemColorRole(int index) {
  switch (index) {
    case 2:
    case 13:
    case 27:
    case 29:
      return QPalette::Highlight;
    case 5:
      return QPalette::Base;
    case 6:
    case 21:
      return QPalette::Shadow;
    case 7:
    case 19:
      return QPalette::WindowText;
    case 8:
      return QPalette::Text;
    case 9:
    case 14:
      return QPalette::HighlightedText;
    case 12:
    case 16:
      return QPalette::Dark;
    case 15:
      return QPalette::Button;
    case 17:
      return QPalette::PlaceholderText;
    case 18:
      return QPalette::ButtonText;
    case 20:
      return QPalette::Light;
    case 22:
      return QPalette::Midlight;
    case 23:
      return QPalette::ToolTipText;
    case 24:
      return QPalette::ToolTipBase;
    case 26:
      return QPalette::Link;
    case 3:
    case 28:
      return QPalette::Mid;
    // An index without a case, 4 for instance, gets the plain window colour instead of an error.
    default:
      return QPalette::Window;
  }
}

}  // namespace

TObjectRef TObjectRef::Of(QObject* component) {
  return Nested(Type::Component, component);
}

TObjectRef TObjectRef::Nested(Type type, QObject* owner, int index) {
  TObjectRef ref;
  // A null owner turns a reference of whatever type into None, so code that has seen another type,
  // such as ClassName, may count on an owner having been given.
  ref.type_ = owner ? type : Type::None;
  ref.owner_ = owner;
  ref.index_ = index;
  return ref;
}

TObjectRef TObjectRef::Item(int index) const {
  auto* tree = qobject_cast<QTreeWidget*>(owner());
  // Anything but a column collection is returned unchanged, so an index on it has no effect.
  if (type() != Type::Columns || tree == nullptr) return *this;
  // With three columns the indexes 0 to 2 are valid; 3 and -1 throw.
  if (index < 0 || index >= tree->columnCount()) {
    Fail(QStringLiteral("List index out of bounds (%1)").arg(index));
  }
  return Nested(Type::Column, tree, index);
}

// These names appear in ObjectProperty's message: giving a font to a list's items reads "Cannot
// assign a TFont to a TStrings".
QString TObjectRef::ClassName() const {
  switch (type()) {
    case Type::Font:
      return QStringLiteral("TFont");
    case Type::Strings:
      return QStringLiteral("TStrings");
    case Type::Columns:
      return QStringLiteral("TListColumns");
    case Type::Column:
      return QStringLiteral("TListColumn");
    case Type::Component:
      return QString::fromLatin1(owner()->metaObject()->className());
    case Type::None:
      break;
  }
  return QStringLiteral("nil");
}

QStringList TObjectRef::Lines() const {
  QStringList lines;
  if (type() != Type::Strings) return lines;
  if (auto* list = qobject_cast<QListWidget*>(owner())) {
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  } else if (auto* combo = qobject_cast<QComboBox*>(owner())) {
    for (int i = 0; i < combo->count(); ++i) lines << combo->itemText(i);
  }
  return lines;
}

void TObjectRef::SetLines(const QStringList& lines) {
  if (type() != Type::Strings) return;
  if (auto* list = qobject_cast<QListWidget*>(owner())) {
    // Clearing drops the selection along with the entries, here and for the combo box below, so a
    // window that wants to keep its choice has to set it again afterwards.
    list->clear();
    list->addItems(lines);
  } else if (auto* combo = qobject_cast<QComboBox*>(owner())) {
    combo->clear();
    combo->addItems(lines);
  }
}

std::optional<TProperty> FindProperty(const TObjectRef& object, const QString& name) {
  // The lookups compare with lower-case literals, so they must be given key, not name.
  const QString key = name.toLower();
  switch (object.type()) {
    case TObjectRef::Type::Component:
      return ComponentProperty(object.owner(), key);
    case TObjectRef::Type::Font:
      return FontProperty(static_cast<QWidget*>(object.owner()), key);
    case TObjectRef::Type::Column:
      return ColumnProperty(static_cast<QTreeWidget*>(object.owner()), object.index(), key);
    // Lists and column collections have no named properties; they are assigned as a whole, or a
    // column is reached through Item.
    case TObjectRef::Type::Strings:
    case TObjectRef::Type::Columns:
    case TObjectRef::Type::None:
      break;
  }
  return std::nullopt;
}

QColor ColorFromTColor(int color) {
  // Unsigned, so that the shift brings in zeros. System colours are negative as int: -16777201 is
  // 0xFF00000F, its top byte compares equal to 0xFF, and index 15 gives the Button role.
  const auto bits = static_cast<quint32>(color);
  // The invalid QColor tells SetRoleColors to use the inherited colour.
  if (bits == 0x1FFFFFFFu || bits == 0x20000000u) return {};
  const quint32 top = bits >> 24;
  if (top == 0xFF || top == 0x80) {
    return QApplication::palette().color(SystemColorRole(static_cast<int>(bits & 0xFF)));
  }
  // Red is in the low byte: 0x00FF8000 gives red 0, green 128 and blue 255. Any other top byte is
  // ignored.
  return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                static_cast<int>((bits >> 16) & 0xFF));
}

int TColorFromColor(const QColor& color) {
  // The inverse for plain colours: red 0, green 128, blue 255 gives 0xFF8000. Alpha is lost, and a
  // system colour comes back as the plain colour it stood for, not as its index.
  return color.red() | (color.green() << 8) | (color.blue() << 16);
}

}  // namespace sw
