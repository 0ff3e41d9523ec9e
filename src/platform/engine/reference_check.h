// Checks, when a page starts, that the references its scene was meant to set are there: each one left
// empty is one error line naming the page and the field, and the caller skips what needs it.
//
//   void onStart() override {
//     checkReferences(*this).require("cadre", cadre).require("close", close).require("btns", btns);
//     // or every reference field the component lists in visitFields, but those that may stay empty:
//     checkReferences(*this).requireAll({"tmp"});
//     if (cadre) cadre->...;  // a missing one is skipped, never dereferenced
//   }
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/field_visitor.h"
#include "platform/engine/log.h"
#include "platform/engine/node.h"
#include "platform/engine/scene.h"

namespace sw {

class ReferenceCheck {
 public:
  explicit ReferenceCheck(const Component& owner) : owner_(owner) {}

  // One field: an error line when it is empty.
  template <class T>
  ReferenceCheck& require(std::string_view field, const Watch<T>& ref) {
    if (!ref) missing(field, -1);
    return *this;
  }
  template <class T>
  ReferenceCheck& require(std::string_view field, T* ref) {
    if (!ref) missing(field, -1);
    return *this;
  }
  // A list field: an error line for each empty element (an empty list is allowed).
  template <class T>
  ReferenceCheck& require(std::string_view field, const std::vector<Watch<T>>& refs) {
    for (size_t i = 0; i < refs.size(); ++i)
      if (!refs[i]) missing(field, int(i));
    return *this;
  }
  // A list that must hold at least `count` elements, none empty.
  template <class T>
  ReferenceCheck& require(std::string_view field, const std::vector<Watch<T>>& refs, size_t count) {
    if (refs.size() < count) {
      log::error(pageName(), ": ", owner_.typeName(), ".", field, " has ", refs.size(), " of ", count,
                 " elements (", owner_.node().path(), ")");
      missingFields_.emplace_back(field);
    }
    return require(field, refs);
  }

  // Every reference field of the component's visitFields, and every element of its lists of references,
  // except the fields named in optional (which may stay empty).
  ReferenceCheck& requireAll(std::initializer_list<std::string_view> optional = {}) {
    struct Walker : FieldVisitor {
      ReferenceCheck* check;
      std::vector<std::string_view> skip;
      std::string prefix;
      int depth = 0;
      bool skipped(std::string_view name) const {
        for (auto s : skip)
          if (s == name) return true;
        return false;
      }
      void visit(std::string_view name, ReferenceSlot& ref) override {
        if (depth == 0 && skipped(name)) return;
        if (!ref.node())
          check->missing(prefix.empty() ? std::string(name) : prefix + "." + std::string(name), -1);
      }
      void visit(std::string_view name, ListSlot& list) override {
        if (depth == 0 && skipped(name)) return;
        std::string saved = prefix;
        prefix = saved.empty() ? std::string(name) : saved + "." + std::string(name);
        ++depth;
        for (size_t i = 0; i < list.size(); ++i) list.element(i, *this);
        --depth;
        prefix = saved;
      }
    } walker;
    walker.check = this;
    walker.skip.assign(optional.begin(), optional.end());
    // Visiting reads only: the walker never writes a field.
    const_cast<Component&>(owner_).visitFields(walker);
    return *this;
  }

  // Whether every required field was set.
  bool ok() const { return missingFields_.empty(); }
  const std::vector<std::string>& missingFields() const { return missingFields_; }

 private:
  std::string pageName() const {
    Scene& s = owner_.scene();
    return "page " + std::to_string(s.buildIndex()) + " (" + s.name() + ")";
  }
  void missing(std::string_view field, int index) {
    std::string name(field);
    if (index >= 0) name += "." + std::to_string(index);
    log::error(pageName(), ": ", owner_.typeName(), ".", name, " is not set (", owner_.node().path(), ")");
    missingFields_.push_back(std::move(name));
  }

  const Component& owner_;
  std::vector<std::string> missingFields_;
};

inline ReferenceCheck checkReferences(const Component& owner) { return ReferenceCheck(owner); }

}  // namespace sw
