/*
 * Lists the named objects that belong to a window by walking Qt's child lists, and looks them up
 * by name regardless of case. Docking reparents a form into its site, so DockForm leaves a
 * reference object under the former owner, which CollectOwned follows instead. A property on the
 * form holds that reference and also marks the form as docked. Windows registered through
 * SetApplicationOwned form the list for a null owner.
 */
#include "app/component_tree.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace sw {
namespace {

// Entries turn null when their window is destroyed; readers skip them and the next registration
// removes them.
QList<QPointer<QWidget>>& ApplicationWindows() {
  static QList<QPointer<QWidget>> windows;
  return windows;
}

constexpr const char* kDockedProperty = "sw_docked_form";

// Stands for a docked form at the place among its owner's children where the form was before
// it moved into its site.
class TDockedFormRef : public QObject {
 public:
  TDockedFormRef(QObject* owner, QWidget* form) : QObject(owner), form_(form) {}
  QWidget* Form() const { return form_.data(); }

 private:
  QPointer<QWidget> form_;
};

bool IsDockedForm(const QObject* object) {
  // Tests that the property exists, not what it points to: a form docked without an owner stores a
  // null reference and still counts as docked.
  return object->property(kDockedProperty).isValid();
}

// Such objects are left out of the list, but CollectOwned still descends into them, so named
// widgets inside an unnamed container are found.
bool IsPassedThrough(const QObject* object) {
  const QString name = object->objectName();
  return name.isEmpty() || name.startsWith(QLatin1String("qt_"));
}

void CollectOwned(const QObject* node, QList<QObject*>& out) {
  for (QObject* child : node->children()) {
    if (const auto* ref = dynamic_cast<const TDockedFormRef*>(child)) {
      if (ref->Form() != nullptr && !IsPassedThrough(ref->Form())) out << ref->Form();
      continue;
    }
    if (IsDockedForm(child)) continue;  // reached through its reference at its owner
    if (IsOwningWindow(child)) {
      // A nested window is listed but not entered, since its contents belong to it and not to the
      // outer window.
      if (!IsPassedThrough(child)) out << child;
      continue;
    }
    if (!IsPassedThrough(child)) out << child;
    CollectOwned(child, out);
  }
}

bool WindowNameTaken(const QWidget* window, const QString& name) {
  const QWidgetList windows = QApplication::topLevelWidgets();
  return std::any_of(windows.begin(), windows.end(), [&](const QWidget* other) {
    return other != window && other->objectName().compare(name, Qt::CaseInsensitive) == 0;
  });
}

}  // namespace

bool IsOwningWindow(const QObject* object) {
  const auto* widget = qobject_cast<const QWidget*>(object);
  if (widget == nullptr) return false;
  // Must come before the isWindow test: a docked form is a plain child widget to Qt, yet still
  // owns its components.
  if (IsDockedForm(widget)) return true;
  if (!widget->isWindow()) return false;
  const Qt::WindowType type = widget->windowType();
  return type != Qt::Popup && type != Qt::ToolTip;
}

void DockForm(QWidget* form, QWidget* site) {
  // Docking again at another site keeps the first reference; by then the parent is the old site,
  // not the owner.
  if (!IsDockedForm(form)) {
    QObject* owner = form->parent();
    // The reference dies with its owner (a child) or with the form, whichever goes first.
    QPointer<QObject> ref = owner != nullptr ? new TDockedFormRef(owner, form) : nullptr;
    // The reference is also the connection's context, so if it dies first with its owner, the
    // connection goes too.
    if (ref) QObject::connect(form, &QObject::destroyed, ref, [ref] { delete ref; });
    form->setProperty(kDockedProperty, QVariant::fromValue(ref));
  }
  form->setParent(site, Qt::Widget);
  if (site->layout() != nullptr) {
    site->layout()->setContentsMargins(0, 0, 0, 0);
    site->layout()->addWidget(form);
  }
}

void UndockForm(QWidget* form) {
  if (!IsDockedForm(form)) return;
  delete form->property(kDockedProperty).value<QPointer<QObject>>().data();
  // Setting an invalid value removes the dynamic property, which ends the docked state.
  form->setProperty(kDockedProperty, QVariant());
  form->hide();
  // The form ends up hidden and without a parent, so no parent deletes it from here on.
  form->setParent(nullptr, Qt::Window);
}

void SetApplicationOwned(QWidget* window) {
  auto& windows = ApplicationWindows();
  windows.removeAll(nullptr);
  if (!windows.contains(window)) windows << window;
}

QList<QObject*> OwnedComponents(const QObject* owner) {
  QList<QObject*> out;
  if (owner == nullptr) {
    for (const QPointer<QWidget>& window : ApplicationWindows()) {
      if (window) out << window.data();
    }
  } else if (IsOwningWindow(owner)) {
    CollectOwned(owner, out);
  }
  return out;
}

QObject* FindOwnedComponent(const QObject* owner, const QString& name) {
  if (name.isEmpty()) return nullptr;
  for (QObject* component : OwnedComponents(owner)) {
    // With duplicate names the first in child order wins, a parent before its own children.
    if (component->objectName().compare(name, Qt::CaseInsensitive) == 0) return component;
  }
  return nullptr;
}

void SetUniqueWindowName(QWidget* window, const QString& name) {
  QString candidate = name;
  // The window's own current name does not count as taken. With "Form1" and "Form1_1" in use by
  // others, "Form1" becomes "Form1_2".
  for (int suffix = 1; WindowNameTaken(window, candidate); ++suffix) {
    candidate = name + QLatin1Char('_') + QString::number(suffix);
  }
  window->setObjectName(candidate);
}

}  // namespace sw
