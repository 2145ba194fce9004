/*
 * Trims the heap when `__GLIBC__` is defined, otherwise does nothing.
 */
#include "engine/memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace hr {

void release_free_memory() {
#if defined(__GLIBC__)
    // A pad of 0 keeps no spare space at the heap's top.
    malloc_trim(0);
#endif
}

}  // namespace hr
