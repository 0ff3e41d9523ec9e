// What a component is to a walk over the scene (the UI walks, the renderer's collector), learned once per
// concrete type: a dynamic cast per component and walk costs more than the rest of the walk.
#pragma once
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/component.h"

namespace sw {

template <class Kind>
class TypeKindCache {
 public:
  // The kind of c's concrete type; `classify(c)` tells it the first time the type is met.
  template <class Classify>
  Kind of(const Component& c, Classify&& classify) {
    // The name's address identifies the concrete type within this program.
    const char* type = typeid(c).name();
    for (const auto& [name, kind] : kinds_)
      if (name == type) return kind;
    const Kind kind = classify(c);
    kinds_.emplace_back(type, kind);
    return kind;
  }

 private:
  std::vector<std::pair<const char*, Kind>> kinds_;
};

}  // namespace sw
