#include "pipeline/formats/xmp_edit.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace sw::xmp {
namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Deeper nesting than this is no XMP a camera or editor writes; refusing it bounds the work.
constexpr std::size_t kMaxDepth = 256;

struct TBinding {
  std::string_view prefix;  // "" for the default namespace
  std::string_view uri;
};

struct TAttribute {
  std::string_view qname;
  std::size_t spanStart = 0;  // the blank before the name
  std::size_t spanEnd = 0;    // behind the closing quote
};

// One start tag as scanned: where it stands and what it holds.
struct TStartTag {
  std::string_view qname;
  std::size_t start = 0;    // of '<'
  std::size_t nameEnd = 0;  // behind the name
  bool empty = false;       // closed by "/>"
  std::vector<TAttribute> attributes;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
         u == '-' || u == '_' || u == ':' || u >= 0x80;
}

bool IsNameStart(char c) {
  return IsNameChar(c) && c != '.' && c != '-' && !(c >= '0' && c <= '9');
}

std::pair<std::string_view, std::string_view> Split(std::string_view qname) {
  const std::size_t colon = qname.find(':');
  if (colon == std::string_view::npos) return {{}, qname};
  return {qname.substr(0, colon), qname.substr(colon + 1)};
}

// Walks a packet as XML and keeps the namespace scope. The handlers see each start tag with
// its declarations in force, and each element's end with the position behind its last byte.
class TScanner {
 public:
  using TStartHandler = std::function<void(const TStartTag&)>;
  using TEndHandler = std::function<void(std::size_t start, std::size_t end)>;

  TScanner(std::string_view text, TStartHandler onStart, TEndHandler onEnd)
      : text_(text), onStart_(std::move(onStart)), onEnd_(std::move(onEnd)) {}

  bool Run();
  // The namespace of a prefix in the current scope; nothing when it is unbound.
  std::optional<std::string_view> Resolve(std::string_view prefix) const;
  const std::vector<TBinding>& Bindings() const { return bindings_; }
  // Bindings in force before the innermost open element declared its own.
  std::size_t OuterBindings() const { return open_.empty() ? 0 : open_.back().scopeSize; }

 private:
  struct TOpen {
    std::string_view qname;
    std::size_t start;
    std::size_t scopeSize;
  };

  bool Skip(std::string_view close);
  bool StartTag();
  bool EndTag();
  bool Name(std::string_view& name);
  void Blanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
  }
  bool Declare(const TStartTag& tag);

  std::string_view text_;
  TStartHandler onStart_;
  TEndHandler onEnd_;
  std::size_t at_ = 0;
  std::vector<TOpen> open_;
  std::vector<TBinding> bindings_;
};

bool TScanner::Run() {
  for (char c : text_) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && !IsBlank(c)) return false;  // not XML text (UTF-16, binary)
  }
  while (at_ < text_.size()) {
    const std::size_t lt = text_.find('<', at_);
    if (lt == std::string_view::npos) break;
    at_ = lt;
    const std::string_view rest = text_.substr(at_);
    bool ok;
    if (rest.starts_with("<?")) {
      ok = Skip("?>");
    } else if (rest.starts_with("<!--")) {
      ok = Skip("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      ok = !open_.empty() && Skip("]]>");
    } else if (rest.starts_with("<!")) {
      ok = false;  // a document type declaration
    } else if (rest.starts_with("</")) {
      ok = EndTag();
    } else {
      ok = StartTag();
    }
    if (!ok) return false;
  }
  return open_.empty();
}

bool TScanner::Skip(std::string_view close) {
  const std::size_t end = text_.find(close, at_ + 2);
  if (end == std::string_view::npos) return false;
  at_ = end + close.size();
  return true;
}

bool TScanner::Name(std::string_view& name) {
  const std::size_t start = at_;
  if (at_ >= text_.size() || !IsNameStart(text_[at_])) return false;
  while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
  name = text_.substr(start, at_ - start);
  return true;
}

bool TScanner::StartTag() {
  if (open_.size() >= kMaxDepth) return false;
  TStartTag tag;
  tag.start = at_++;
  if (!Name(tag.qname)) return false;
  tag.nameEnd = at_;
  for (;;) {
    const std::size_t blankStart = at_;
    Blanks();
    if (at_ >= text_.size()) return false;
    if (text_[at_] == '>') break;
    if (text_.substr(at_).starts_with("/>")) {
      tag.empty = true;
      ++at_;
      break;
    }
    if (at_ == blankStart) return false;  // attributes stand apart
    TAttribute attribute;
    attribute.spanStart = blankStart;
    if (!Name(attribute.qname)) return false;
    Blanks();
    if (at_ >= text_.size() || text_[at_] != '=') return false;
    ++at_;
    Blanks();
    if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
    const char quote = text_[at_++];
    const std::size_t close = text_.find(quote, at_);
    if (close == std::string_view::npos) return false;
    if (text_.substr(at_, close - at_).find('<') != std::string_view::npos) return false;
    at_ = close + 1;
    attribute.spanEnd = at_;
    for (const TAttribute& other : tag.attributes) {
      if (other.qname == attribute.qname) return false;
    }
    tag.attributes.push_back(attribute);
  }
  ++at_;  // behind '>'
  open_.push_back({tag.qname, tag.start, bindings_.size()});
  if (!Declare(tag)) return false;
  if (!Resolve(Split(tag.qname).first)) return false;
  for (const TAttribute& a : tag.attributes) {
    const auto [prefix, local] = Split(a.qname);
    if (prefix != "xmlns" && !prefix.empty() && !Resolve(prefix)) return false;
  }
  onStart_(tag);
  if (tag.empty) {
    bindings_.resize(open_.back().scopeSize);
    open_.pop_back();
    onEnd_(tag.start, at_);
  }
  return true;
}

bool TScanner::Declare(const TStartTag& tag) {
  for (const TAttribute& a : tag.attributes) {
    std::string_view prefix;
    if (a.qname == "xmlns") {
      prefix = {};
    } else if (a.qname.starts_with("xmlns:")) {
      prefix = a.qname.substr(6);
      if (prefix.empty() || prefix.find(':') != std::string_view::npos) return false;
    } else {
      continue;
    }
    // The value lies between the quotes that end the span.
    const std::string_view span = text_.substr(a.spanStart, a.spanEnd - a.spanStart);
    const std::size_t open = span.find_first_of("\"'");
    const std::string_view uri = span.substr(open + 1, span.size() - open - 2);
    if (uri.find('&') != std::string_view::npos) return false;  // no entity games in names
    bindings_.push_back({prefix, uri});
  }
  return true;
}

bool TScanner::EndTag() {
  at_ += 2;
  std::string_view name;
  if (!Name(name)) return false;
  Blanks();
  if (at_ >= text_.size() || text_[at_] != '>') return false;
  ++at_;
  if (open_.empty() || open_.back().qname != name) return false;
  const std::size_t start = open_.back().start;
  bindings_.resize(open_.back().scopeSize);
  open_.pop_back();
  onEnd_(start, at_);
  return true;
}

std::optional<std::string_view> TScanner::Resolve(std::string_view prefix) const {
  if (prefix == "xml") return kXmlNamespace;
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->prefix == prefix) return it->uri;
  }
  if (prefix.empty()) return std::string_view{};  // no default namespace
  return std::nullopt;
}

struct TRange {
  std::size_t start;
  std::size_t end;
};

std::string WithoutRanges(std::string_view text, std::vector<TRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const TRange& a, const TRange& b) { return a.start < b.start; });
  std::string out;
  std::size_t at = 0;
  for (const TRange& r : ranges) {
    if (r.start < at) continue;  // inside a range already cut
    out.append(text.substr(at, r.start - at));
    at = r.end;
  }
  out.append(text.substr(at));
  return out;
}

constexpr std::string_view kPacketStart =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\">\n";
constexpr std::string_view kPacketEnd =
    "\n  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

}  // namespace

std::optional<std::string> RemoveProperties(std::string_view packet, const TPropertyTest& drop) {
  std::vector<TRange> ranges;
  // The start of the outermost element that goes; npos while none is open.
  std::size_t droppedAt = std::string_view::npos;
  TScanner* scanner = nullptr;
  const auto onStart = [&](const TStartTag& tag) {
    if (droppedAt != std::string_view::npos) return;
    const auto [prefix, local] = Split(tag.qname);
    if (drop(*scanner->Resolve(prefix), local)) {
      droppedAt = tag.start;
      return;
    }
    for (const TAttribute& a : tag.attributes) {
      const auto [aPrefix, aLocal] = Split(a.qname);
      // Unprefixed attributes belong to no namespace; declarations are never properties.
      if (aPrefix.empty() || aPrefix == "xmlns") continue;
      if (drop(*scanner->Resolve(aPrefix), aLocal)) ranges.push_back({a.spanStart, a.spanEnd});
    }
  };
  const auto onEnd = [&](std::size_t start, std::size_t end) {
    if (start != droppedAt) return;
    ranges.push_back({start, end});
    droppedAt = std::string_view::npos;
  };
  TScanner walk(packet, onStart, onEnd);
  scanner = &walk;
  if (!walk.Run()) return std::nullopt;
  std::string edited = WithoutRanges(packet, std::move(ranges));
  // What comes out must scan as well as what went in.
  if (!Scans(edited)) return std::nullopt;
  return edited;
}

std::optional<std::string> PacketWithOnly(std::string_view packet,
                                          std::initializer_list<TPropertyName> properties) {
  std::vector<TPropertyName> wanted(properties);
  std::vector<std::string> copies(wanted.size());
  std::vector<bool> taken(wanted.size(), false);
  // The property being copied, its index, and the declarations to give its copy.
  std::size_t copyingAt = std::string_view::npos, copyingIndex = 0, nameEnd = 0;
  std::string declarations;
  // The open elements by namespace and local name: only a property of the picture itself (a
  // child of an rdf:Description under rdf:RDF) counts, not one of a document inside it
  // (xmpMM:Pantry, ingredients).
  std::vector<TPropertyName> path;
  TScanner* scanner = nullptr;
  const auto onStart = [&](const TStartTag& tag) {
    const auto [prefix, local] = Split(tag.qname);
    const std::string_view uri = *scanner->Resolve(prefix);
    const bool topLevel = path.size() >= 2 && path.back().uri == kRdfNamespace &&
                          path.back().local == "Description" &&
                          path[path.size() - 2].uri == kRdfNamespace &&
                          path[path.size() - 2].local == "RDF";
    path.push_back({uri, local});
    if (copyingAt != std::string_view::npos || !topLevel) return;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (taken[i] || wanted[i].uri != uri || wanted[i].local != local) continue;
      copyingAt = tag.start;
      copyingIndex = i;
      nameEnd = tag.nameEnd;
      // Every binding in force outside the element, the innermost of each prefix, unless
      // the element declares that prefix itself.
      declarations.clear();
      const auto& bindings = scanner->Bindings();
      const std::size_t outer = scanner->OuterBindings();
      for (std::size_t b = 0; b < outer; ++b) {
        bool shadowed = false;
        for (std::size_t later = b + 1; later < bindings.size(); ++later) {
          shadowed = shadowed || bindings[later].prefix == bindings[b].prefix;
        }
        if (shadowed) continue;
        declarations += bindings[b].prefix.empty() ? " xmlns=\"" : " xmlns:";
        if (!bindings[b].prefix.empty()) {
          declarations.append(bindings[b].prefix);
          declarations += "=\"";
        }
        declarations.append(bindings[b].uri);
        declarations += '"';
      }
      return;
    }
  };
  const auto onEnd = [&](std::size_t start, std::size_t end) {
    path.pop_back();
    if (start != copyingAt) return;
    std::string& copy = copies[copyingIndex];
    copy.append(packet.substr(start, nameEnd - start));
    copy += declarations;
    copy.append(packet.substr(nameEnd, end - nameEnd));
    taken[copyingIndex] = true;
    copyingAt = std::string_view::npos;
  };
  TScanner walk(packet, onStart, onEnd);
  scanner = &walk;
  if (!walk.Run()) return std::nullopt;
  if (std::none_of(taken.begin(), taken.end(), [](bool t) { return t; })) return std::string();
  std::string out(kPacketStart);
  bool first = true;
  for (const std::string& copy : copies) {
    if (copy.empty()) continue;
    if (!first) out += '\n';
    out += "   ";
    out += copy;
    first = false;
  }
  out += kPacketEnd;
  if (!Scans(out)) return std::nullopt;
  return out;
}

bool Scans(std::string_view packet) {
  TScanner walk(
      packet, [](const TStartTag&) {}, [](std::size_t, std::size_t) {});
  return walk.Run();
}

}  // namespace sw::xmp
