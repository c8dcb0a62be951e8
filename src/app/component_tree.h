#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace sw {

// Ownership as the translation mechanism sees it, laid over Qt's object tree:
// - the application owns the windows registered with SetApplicationOwned (the main window);
// - a window owns every named object below it in Qt's tree, however deeply its controls sit in
//   panels, tab pages and layouts, down to (and including) the next windows, which own their
//   own controls; the main window thus owns the windows created with it as parent;
// - controls and other objects own nothing.
// Objects without a name, and Qt's internal children ("qt_..."), are passed through.
void SetApplicationOwned(QWidget* window);

// The components owned by owner (nullptr: the application), in the order of their creation.
QList<QObject*> OwnedComponents(const QObject* owner);

// The first owned component with that name, compared without regard to case; nullptr if none.
QObject* FindOwnedComponent(const QObject* owner, const QString& name);

// True for a window that owns components: not a popup menu or tool tip; also a docked form.
bool IsOwningWindow(const QObject* object);

// Embeds form into site (border gone, laid out to fill it). For ownership the form stays a
// window of the window that created it (its Qt parent until now), so that its translation
// section and the spreading order do not depend on where it is shown; it takes its place
// among that window's components as they stand when it is docked.
void DockForm(QWidget* form, QWidget* site);
// Takes a docked form out of its site; it becomes a hidden window without a parent.
void UndockForm(QWidget* form);

// Names the window, or, while another window of the application bears that name, the name with
// the first free suffix "_1", "_2", ...
void SetUniqueWindowName(QWidget* window, const QString& name);

}  // namespace sw
