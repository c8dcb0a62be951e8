#include "app/component_tree.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace sw {
namespace {

QList<QPointer<QWidget>>& ApplicationWindows() {
  static QList<QPointer<QWidget>> windows;
  return windows;
}

bool IsPassedThrough(const QObject* object) {
  const QString name = object->objectName();
  return name.isEmpty() || name.startsWith(QLatin1String("qt_"));
}

void CollectOwned(const QObject* node, QList<QObject*>& out) {
  for (QObject* child : node->children()) {
    if (IsOwningWindow(child)) {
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
  if (widget == nullptr || !widget->isWindow()) return false;
  const Qt::WindowType type = widget->windowType();
  return type != Qt::Popup && type != Qt::ToolTip;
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
    if (component->objectName().compare(name, Qt::CaseInsensitive) == 0) return component;
  }
  return nullptr;
}

void SetUniqueWindowName(QWidget* window, const QString& name) {
  QString candidate = name;
  for (int suffix = 1; WindowNameTaken(window, candidate); ++suffix) {
    candidate = name + QLatin1Char('_') + QString::number(suffix);
  }
  window->setObjectName(candidate);
}

}  // namespace sw
