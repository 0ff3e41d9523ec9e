// A process-wide count of the changes that rectangle sizes depend on (the hierarchy, components added or
// removed, the screen's size, rectangles' anchors, pivots and sizes): sizes cached under one value are
// valid until it grows.
#pragma once
#include <atomic>
#include <cstdint>

namespace sw {

namespace detail {
inline std::atomic<uint64_t> layoutVersion{1};
}  // namespace detail

inline uint64_t layoutVersion() { return detail::layoutVersion.load(std::memory_order_relaxed); }
inline void layoutChanged() { detail::layoutVersion.fetch_add(1, std::memory_order_relaxed); }

}  // namespace sw
