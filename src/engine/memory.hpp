#pragma once

namespace hr {

// Gives the free pages of the heap back to the system. glibc keeps blocks under its mmap
// threshold resident once freed (a texture's smaller levels, made on worker threads), so after
// a burst of such work the process holds megabytes it no longer uses. This returns them all from
// the main heap, which the game's threads share (main sets that up); a heap of a thread's own
// would keep its top. Worth calling once such a burst is over;
// not every frame (it walks every heap, and the pages it returns fault in again when reused).
// Does nothing where the C library has no such call.
void release_free_memory();

}  // namespace hr
