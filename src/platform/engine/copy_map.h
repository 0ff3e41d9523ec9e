// CopyMap: the originals of a copied tree to their copies, for pointing references at the copies.
#pragma once
#include <type_traits>
#include <unordered_map>

#include "platform/engine/watch.h"

namespace sw {

class Component;
class Node;

// Anything outside the copied tree maps to itself.
class CopyMap {
 public:
  template <class T>
  T* map(T* original) const {
    if (!original) return nullptr;
    if constexpr (std::is_base_of_v<Component, T>) {
      // Keyed by the component base, whatever T's other bases.
      auto it = map_.find(static_cast<const void*>(static_cast<const Component*>(original)));
      return it == map_.end() ? original : dynamic_cast<T*>(static_cast<Component*>(it->second));
    } else {
      auto it = map_.find(static_cast<const void*>(original));
      return it == map_.end() ? original : static_cast<T*>(it->second);
    }
  }
  template <class T>
  Watch<T> map(const Watch<T>& original) const {
    return Watch<T>(map(original.get()));
  }
  void addNode(const Node* original, Node* copy) { map_[static_cast<const void*>(original)] = copy; }
  void addComponent(const Component* original, Component* copy) {
    map_[static_cast<const void*>(original)] = static_cast<void*>(copy);
  }
  size_t size() const { return map_.size(); }

 private:
  std::unordered_map<const void*, void*> map_;
};

}  // namespace sw
