// libxml2's memory, taken from free lists. A merge builds and drops hundreds of thousands of nodes,
// attributes and short strings, all of a few sizes; through malloc that was a third of its time.
// Blocks up to kLargest bytes come from lists of freed blocks of their size class, or are carved
// from chunks that are kept for reuse; larger ones go to malloc. Every block starts with a header
// giving its class, so free() and realloc() know what they hold.
//
// The lists are per thread: a block freed by another thread joins that thread's list, which is
// sound because blocks of a class are interchangeable.
#include "ooxml/package/xml_memory.hpp"

#include <libxml/xmlmemory.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace ooxml::xml {

namespace {

constexpr std::size_t kHeader = 16;     // keeps the payload aligned as malloc's is
constexpr std::size_t kGranule = 16;
constexpr std::size_t kLargest = 512;   // bigger blocks (parser buffers, long texts) go to malloc
constexpr std::size_t kClasses = kLargest / kGranule;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kFromMalloc = kClasses;  // the class of a block malloc gave

struct Header {
    std::size_t cls;   // size class, or kFromMalloc
    std::size_t size;  // what a block from malloc holds
};
static_assert(sizeof(Header) <= kHeader);

struct FreeBlock {
    FreeBlock* next;
};

struct Lists {
    FreeBlock* free[kClasses] = {};
    char* chunk = nullptr;  // where the next carved block starts
    std::size_t left = 0;   // bytes left in the chunk
};

thread_local Lists t_lists;

Header* header_of(void* payload) { return reinterpret_cast<Header*>(static_cast<char*>(payload) - kHeader); }

std::size_t capacity(const Header* h) { return h->cls == kFromMalloc ? h->size : (h->cls + 1) * kGranule; }

void* carve(std::size_t cls) {
    Lists& l = t_lists;
    const std::size_t block = kHeader + (cls + 1) * kGranule;
    if (l.left < block) {
        // The rest of the old chunk is too small for this class; it stays unused.
        l.chunk = static_cast<char*>(std::malloc(kChunk));
        if (!l.chunk) {
            l.left = 0;
            return nullptr;
        }
        l.left = kChunk;
    }
    char* start = l.chunk;
    l.chunk += block;
    l.left -= block;
    return start;
}

void* allocate(std::size_t size) {
    if (size == 0) size = 1;
    if (size <= kLargest) {
        const std::size_t cls = (size - 1) / kGranule;
        Lists& l = t_lists;
        if (FreeBlock* b = l.free[cls]) {
            l.free[cls] = b->next;
            return b;
        }
        char* start = static_cast<char*>(carve(cls));
        if (!start) return nullptr;
        reinterpret_cast<Header*>(start)->cls = cls;
        return start + kHeader;
    }
    char* start = static_cast<char*>(std::malloc(kHeader + size));
    if (!start) return nullptr;
    auto* h = reinterpret_cast<Header*>(start);
    h->cls = kFromMalloc;
    h->size = size;
    return start + kHeader;
}

void release(void* payload) {
    if (!payload) return;
    Header* h = header_of(payload);
    if (h->cls == kFromMalloc) {
        std::free(h);
        return;
    }
    // The header stays as it is: the block keeps its class while it waits in the list.
    Lists& l = t_lists;
    auto* b = static_cast<FreeBlock*>(payload);
    b->next = l.free[h->cls];
    l.free[h->cls] = b;
}

void* reallocate(void* payload, std::size_t size) {
    if (!payload) return allocate(size);
    Header* h = header_of(payload);
    const std::size_t have = capacity(h);
    if (h->cls != kFromMalloc && size <= have) return payload;
    if (h->cls == kFromMalloc && size > kLargest) {
        char* start = static_cast<char*>(std::realloc(h, kHeader + size));
        if (!start) return nullptr;
        reinterpret_cast<Header*>(start)->size = size;
        return start + kHeader;
    }
    void* moved = allocate(size);
    if (!moved) return nullptr;
    std::memcpy(moved, payload, have < size ? have : size);
    release(payload);
    return moved;
}

char* duplicate(const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(allocate(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

void install_memory() {
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer libxml2 keeps malloc, so that its blocks stay watched one by one.
    xmlGcMemSetup(release, allocate, allocate, reallocate, duplicate);
#endif
}

}  // namespace ooxml::xml
