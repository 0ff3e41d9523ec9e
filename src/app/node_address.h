// How QA scripts and snapshots name nodes and component fields: a node's address is its path with "#k"
// on the k-th of several same-named siblings; `Type.field[.N]` names the node that a field of the scene's
// only component of that type refers to; a path suffix names the one node whose address ends with it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/scene.h"

namespace sw::app {

// "Canvas/List/Row", "Canvas/List/Row#2" for the second live sibling named "Row".
std::string addressOf(const Node& node);

// A lookup that either found something or says why not (unknown or ambiguous name).
struct NodeLookup {
  Node* node = nullptr;
  // Set when the name is unknown or ambiguous: a script error, not a failed expectation.
  std::string error;
  // Set when the name is known but refers to nothing now (an empty reference field).
  bool empty = false;
};

// A node by its full address, or else by a path suffix ("Panel/Close", "Close", "Row#2") that exactly one
// node has; a suffix without "#k" matches every one of same-named siblings.
NodeLookup findNodeByName(const Scene& scene, std::string_view name);

// The components of the scene whose class name is typeName.
std::vector<Component*> componentsOfType(const Scene& scene, std::string_view typeName);

// "Type.field" or "Type.field.N": the node that reference field (element N of a list field) refers to.
NodeLookup findNodeByField(const Scene& scene, std::string_view typeAndField);

// Whether the text has the form of a field address (an identifier, a dot, an identifier, optionally an
// index), and the type names a component present in the scene.
bool looksLikeField(const Scene& scene, std::string_view text);

// `@NAME` of scripts: a field address when it has that form and the type is present, else a node name.
NodeLookup findNode(const Scene& scene, std::string_view name);

}  // namespace sw::app
