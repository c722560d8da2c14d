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

}  // namespace skrib
