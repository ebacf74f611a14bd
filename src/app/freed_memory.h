// How the process keeps the memory its threads free. By default the allocator hands a large
// block (an answer's JSON text, a page of rows) back to the kernel when it is freed and takes
// fresh zeroed pages for the next one, so every command paid a page fault for each 4 KiB of its
// answer on the thread that wrote it. Kept, the next answer reuses the same pages.
#pragma once

namespace vemra::app {

// Serves blocks below 8 MiB from the heap and trims a heap only when more than 64 MiB is free at
// its top. Called once at start-up, before the shell's threads run; does nothing when another
// allocator (a sanitizer's) is in place.
void keep_freed_memory();

} // namespace vemra::app
