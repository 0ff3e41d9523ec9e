// The C library's allocator set for a program that draws frames: what the GL driver takes and gives back
// every frame stays in the heap instead of being mapped and unmapped each time.
#pragma once

namespace sw {

// Called once, first thing in main(); does nothing where the allocator is not glibc's.
void tuneAllocatorForFrames();

}  // namespace sw
