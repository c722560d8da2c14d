// Advice to the operating system about a large buffer that is about to be
// written from end to end.
#pragma once

#include <cstddef>

namespace skrib {

// Asks for the pages of `[data, data + size)` to be backed by huge pages
// where the system offers them on request. A text of tens of megabytes
// otherwise takes a page fault for every 4 KB it writes, and on a virtual
// machine those faults cost as much as the work. Only whole huge pages
// inside the range are advised; a small range, or a system without the
// advice, is left as it is. Nothing about the memory's contents changes.
void PreferHugePages(const void* data, size_t size);

// Gives every large block back to the system when it is freed, for a
// process that holds a few texts of megabytes at a time for a moment and
// then idles. glibc's allocator otherwise raises the size it maps afresh to
// the largest block freed so far, and later blocks of that size are carved
// from a heap that keeps its pages: whether a peak is paid twice then
// depends on the order a run happens to free its texts (a daemon with a
// 5 MB pair peaked at 44 or 52 MB from one run to the next). Elsewhere
// large blocks are returned already, and this does nothing.
void ReturnLargeBlocksOnFree();

}  // namespace skrib
