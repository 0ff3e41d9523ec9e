/*
 * Turns nodes into slash-separated addresses and resolves text back to a node. Text that reads as
 * a field address, and whose type is present, goes through a field visitor on that component;
 * other text is compared with the address of each live node below the scene root. Both lookups
 * answer with a NodeLookup: error is set for unknown or ambiguous text, empty for a reference that
 * is null. Nothing is cached, so a lookup reflects the scene at the moment of the call.
 */
#include "app/node_address.h"

#include <cctype>
#include <optional>

#include "platform/engine/node.h"

namespace sw::app {
namespace {

bool isIdentifier(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  // The cast matters: the ctype functions are undefined for negative values, which a plain char
  // can hold for non-ASCII bytes.
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

std::optional<size_t> index(std::string_view s) {
  // At most nine digits keep n below 10^9, so the sum below cannot overflow even where size_t has
  // 32 bits.
  if (s.empty() || s.size() > 9) return std::nullopt;
  size_t n = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + size_t(c - '0');
  }
  return n;
}

// Counts the live siblings of the same name standing before the node: the first keeps its bare
// name, the third becomes "Row#3". Destroying an earlier one therefore renumbers those after it.
std::string segment(const Node& node) {
  const Node* parent = node.parent();
  if (!parent) return node.name();
  int same = 0;
  for (size_t i = 0; i < parent->childCount(); ++i) {
    const Node* sibling = parent->child(i);
    if (sibling == &node) break;
    if (!sibling->destroyed() && sibling->name() == node.name()) ++same;
  }
  return same == 0 ? node.name() : node.name() + "#" + std::to_string(same + 1);
}

// Goes depth first, parent before children, and leaves out the starting node. A destroyed child
// hides its whole subtree.
template <class F>
void eachNode(const Node& from, F&& f) {
  for (size_t i = 0; i < from.childCount(); ++i) {
    const Node* child = from.child(i);
    if (child->destroyed()) continue;
    f(*child);
    eachNode(*child, f);
  }
}

// The views point into the parsed text, so this must not outlive it.
struct FieldAddress {
  std::string_view type;
  std::string_view field;
  std::optional<size_t> element;
};

std::optional<FieldAddress> parseFieldAddress(std::string_view text) {
  size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  FieldAddress a{text.substr(0, dot), text.substr(dot + 1), std::nullopt};
  // "List.items.2" gives type List, field items, element 2. In "List.items.1.2" the rest is "1.2",
  // which index() refuses because of the dot.
  size_t second = a.field.find('.');
  if (second != std::string_view::npos) {
    a.element = index(a.field.substr(second + 1));
    if (!a.element) return std::nullopt;
    a.field = a.field.substr(0, second);
  }
  if (!isIdentifier(a.type) || !isIdentifier(a.field)) return std::nullopt;
  return a;
}

// Finds one field by name: the node a reference points at, or the node of one element of a list.
class FindReference : public FieldVisitor {
 public:
  FindReference(std::string_view name, std::optional<size_t> element) : name_(name), element_(element) {}
  using FieldVisitor::visit;
  void visit(std::string_view name, bool&) override { other(name); }
  void visit(std::string_view name, int&) override { other(name); }
  void visit(std::string_view name, int64_t&) override { other(name); }
  void visit(std::string_view name, float&) override { other(name); }
  void visit(std::string_view name, double&) override { other(name); }
  void visit(std::string_view name, std::string&) override { other(name); }
  void visit(std::string_view name, Vec2&) override { other(name); }
  void visit(std::string_view name, Vec3&) override { other(name); }
  void visit(std::string_view name, Color&) override { other(name); }
  void visit(std::string_view name, ReferenceSlot& ref) override {
    // Inside a list element the name is ignored: the caller has already chosen the element by its
    // index.
    if (nested_) {
      node = ref.node();
      kind = Kind::Reference;
      return;
    }
    if (name != name_) return;
    kind = Kind::Reference;
    node = ref.node();
  }
  void visit(std::string_view name, ListSlot& list) override {
    if (nested_ || name != name_) return;
    kind = Kind::List;
    size = list.size();
    // Out of range leaves node null and nothing visited; size is already set, so the caller can
    // report it.
    if (!element_ || *element_ >= size) return;
    // A second visitor takes whatever the element reports, and its kind then tells a reference
    // from a plain value.
    FindReference inner(name_, std::nullopt);
    inner.nested_ = true;
    list.element(*element_, inner);
    elementIsReference = inner.kind == Kind::Reference;
    node = inner.node;
  }

  enum class Kind { None, Value, Reference, List };
  Kind kind = Kind::None;
  Node* node = nullptr;
  size_t size = 0;
  bool elementIsReference = false;

 private:
  void other(std::string_view name) {
    if (nested_ || name == name_) kind = Kind::Value;
  }
  std::string_view name_;
  std::optional<size_t> element_;
  bool nested_ = false;
};

}  // namespace

std::string addressOf(const Node& node) {
  std::string out;
  // Builds from the leaf upwards, putting each segment in front. The scene root is left out, so
  // its own address is empty.
  for (const Node* n = &node; n && !n->isSceneRoot(); n = n->parent())
    out = segment(*n).append(out.empty() ? "" : "/").append(out);
  return out;
}

NodeLookup findNodeByName(const Scene& scene, std::string_view name) {
  NodeLookup out;
  if (name.empty()) {
    out.error = "an empty node name";
    return out;
  }
  std::vector<Node*> exact, suffix;
  auto endsWith = [&](const std::string& a) {
    // The '/' check makes the suffix start at a segment: "Close" fits "Panel/Close" but not
    // "Panel/PreClose".
    return a.size() > name.size() && a.compare(a.size() - name.size(), name.size(), name) == 0 &&
           a[a.size() - name.size() - 1] == '/';
  };
  // A suffix without "#k" names every one of same-named siblings (and so is ambiguous among them).
  eachNode(scene.root(), [&](const Node& n) {
    std::string a = addressOf(n);
    if (a == name)
      exact.push_back(const_cast<Node*>(&n));
    else if (endsWith(a) || endsWith(n.path()) || n.path() == name)
      suffix.push_back(const_cast<Node*>(&n));
  });
  // A full address beats suffixes. With two Rows in Canvas/List, "Canvas/List/Row" is the first
  // one, while "List/Row" is ambiguous.
  const auto& found = exact.empty() ? suffix : exact;
  if (found.size() == 1) {
    out.node = found[0];
  } else if (found.empty()) {
    out.error = "no node named " + std::string(name);
  } else {
    out.error = "the name " + std::string(name) + " is ambiguous: " + std::to_string(found.size()) +
                " nodes (" + addressOf(*found[0]) + ", " + addressOf(*found[1]) +
                (found.size() > 2 ? ", ..." : "") + ")";
  }
  return out;
}

std::vector<Component*> componentsOfType(const Scene& scene, std::string_view typeName) {
  std::vector<Component*> out;
  // The walk starts below the scene root, so components on the root itself are not found.
  eachNode(scene.root(), [&](const Node& n) {
    for (auto& c : n.components())
      if (!c->destroyed() && typeName == c->typeName()) out.push_back(c.get());
  });
  return out;
}

bool looksLikeField(const Scene& scene, std::string_view text) {
  auto a = parseFieldAddress(text);
  return a && !componentsOfType(scene, a->type).empty();
}

NodeLookup findNodeByField(const Scene& scene, std::string_view text) {
  NodeLookup out;
  auto a = parseFieldAddress(text);
  if (!a) {
    out.error = std::string(text) + " is not Type.field or Type.field.N";
    return out;
  }
  auto found = componentsOfType(scene, a->type);
  if (found.empty()) {
    out.error = "no component " + std::string(a->type) + " in the scene";
    return out;
  }
  if (found.size() > 1) {
    out.error = "the name " + std::string(a->type) + " is ambiguous: " + std::to_string(found.size()) +
                " components of that type (" + addressOf(found[0]->node()) + ", " +
                addressOf(found[1]->node()) + (found.size() > 2 ? ", ..." : "") + ")";
    return out;
  }
  FindReference find(a->field, a->element);
  found[0]->visitFields(find);
  using K = FindReference::Kind;
  std::string name(text);
  switch (find.kind) {
    case K::None:
      out.error = std::string(a->type) + " has no field " + std::string(a->field);
      return out;
    case K::Value:
      out.error = name + " is not a reference to a node";
      return out;
    case K::Reference:
      // An index on a plain reference is refused rather than ignored.
      if (a->element) {
        out.error = std::string(a->type) + "." + std::string(a->field) + " is not a list";
        return out;
      }
      break;
    case K::List:
      if (!a->element) {
        out.error = name + " is a list: name one element (" + name + ".0)";
        return out;
      }
      // This must come before the elementIsReference test: out of range nothing was visited, and
      // that flag would be false for the wrong reason.
      if (*a->element >= find.size) {
        out.error = name + ": the list has " + std::to_string(find.size) + " elements";
        return out;
      }
      if (!find.elementIsReference) {
        out.error = name + " is not a reference to a node";
        return out;
      }
      break;
  }
  out.node = find.node;
  // A null reference is a valid answer, so error stays unset and the caller can tell the two
  // apart.
  out.empty = !find.node;
  return out;
}

NodeLookup findNode(const Scene& scene, std::string_view name) {
  // Once the text counts as a field address there is no falling back to node names, even if a node
  // bears that very name.
  if (looksLikeField(scene, name)) return findNodeByField(scene, name);
  return findNodeByName(scene, name);
}

}  // namespace sw::app
