#include "platform/engine/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sw {

void tuneAllocatorForFrames() {
#if defined(__GLIBC__)
  // The driver's vertex and binning buffers (tens to hundreds of KiB, every frame) come from the heap: below
  // this size a block is not a mapping of its own, so freeing it costs no munmap and reusing it no page
  // faults. Larger ones (camera frames, the camera's wall, big pictures) still go back to the system when
  // freed. Measured on the scan page drawing every frame: 9x fewer page faults, a quarter of the kernel
  // time, 15 MB more at the peak than with every block over 64 KiB mapped on its own.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  // The heap's top is given back past 4 MiB free, and grows by 1 MiB more than asked, so that a frame's
  // buffers freed and taken again do not shrink and grow it every frame.
  mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TOP_PAD, 1024 * 1024);
#endif
}

}  // namespace sw
