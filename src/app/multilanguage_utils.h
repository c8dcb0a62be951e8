#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "run/language_script.h"
#include "app/property_adapter.h"

namespace sw {

// Applying language lines to a window. The parsing half (ParseAssignment, ExtractLanguageLines,
// ListSections, ParseOrdinal) lives in language_script.h and is included here.

// Each entry "path.Property = value" in order, with root (a window) as the start of every path.
// An entry whose path or property does not resolve, or whose integer value does not read, is
// skipped; a value that does not convert, or a collection index outside the collection, throws
// sw::Error and leaves the remaining lines unapplied.
void ApplyLines(QObject* root, const QStringList& lines);

// The component stage of a path alone: owned components from start (nullptr: the application)
// as far as the "." separated segments name them. Gives the component reached (start when the
// first segment names none) and leaves the unconsumed part of the path in rest.
QObject* ResolveComponents(QObject* start, const QString& path, QString& rest);

// A dotted path: first components owned by root, then object properties of the object reached,
// a collection item written as "Columns[1]". The empty path is root; none when it does not
// resolve. Throws sw::Error for an index outside a collection.
TObjectRef ResolvePath(QObject* root, const QString& path);

// Sets one property from its text by the property's kind; nothing when there is no such
// property or an integer does not read. Object values other than string lists are paths from
// root naming the object to assign.
void SetPropertyFromText(const TObjectRef& object, const QString& property, const QString& value,
                         QObject* root);

}  // namespace sw
