#pragma once

namespace corvel {

// How the process's allocator treats big blocks. A synchronisation and a start handle answers, pages and texts of
// a few hundred kilobytes to a few megabytes, one after the other on several threads. By default each is mapped
// afresh and given back when freed, or the heap is grown and shrunk around it, so every one is paid again in page
// faults and zeroed pages: that cost more than reading the data. Kept on the heap, a freed block is reused by the
// next one. Blocks above a few megabytes (the whole catalogue's arrays) are still mapped and given back.
class HeapSettings {
public:
    // Call once at the start of main, before any thread starts.
    static void keepMidSizedBlocks();
};

}  // namespace corvel
