// Watch: a pointer to a node or component that reads as null once its target is freed.
#pragma once
#include <memory>

namespace sw {

template <class T>
class Watch {
 public:
  using element_type = T;
  Watch() = default;
  Watch(T* p) : ptr_(p), life_(p ? p->lifetime() : std::weak_ptr<void>()) {}  // NOLINT: implicit on purpose
  T* get() const { return life_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Watch(); }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> life_;
};

}  // namespace sw
