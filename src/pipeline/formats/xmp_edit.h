#pragma once

// Edits of an XMP packet as text. XMP is RDF/XML; the packet is scanned as XML (elements,
// attributes, namespace declarations, comments, CDATA, processing instructions) and a
// property is named by its namespace URI and local name, whatever prefix the packet binds.
// What cannot be scanned safely gives no result, and the caller drops the packet: a
// document type declaration (entities could hide text), an unbound prefix, a tag that does
// not close, bytes that are not plain XML text.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace sw::xmp {

// Answers whether a property (element or attribute) goes, by namespace URI and local name.
using TPropertyTest = std::function<bool(std::string_view uri, std::string_view local)>;

// The packet without every element and attribute the test names (an element goes with
// everything inside it); nothing when the packet cannot be scanned.
std::optional<std::string> RemoveProperties(std::string_view packet, const TPropertyTest& drop);

// A new packet holding only the first element of each of the given properties of the
// picture (children of an rdf:Description under rdf:RDF; those of embedded documents do not
// count), copied as they stand with the namespace declarations they rely on; an empty
// string when the source has none of them, nothing when it cannot be scanned.
struct TPropertyName {
  std::string_view uri;
  std::string_view local;
};
std::optional<std::string> PacketWithOnly(std::string_view packet,
                                          std::initializer_list<TPropertyName> properties);

// True when text scans as a whole XML packet.
bool Scans(std::string_view packet);

}  // namespace sw::xmp
