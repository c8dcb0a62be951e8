#pragma once

#include <QApplication>

namespace sw {

// The wait cursor for the life of the object, also when the operation ends by an error.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The busy cursor (an arrow with an hourglass) for work that lets the window be used meanwhile.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace sw
