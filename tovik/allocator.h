// The memory interface of the object streams' raw blocks. A failed
// allocation is reported and thrown as a tovik::Exception.
#pragma once

#include <cstddef>

namespace tovik {

class Allocator {
public:
    virtual ~Allocator() = default;
    virtual void* allocate_raw(std::size_t size) = 0;  // null when exhausted
    virtual void free_raw(void* pointer) = 0;

    // The process-wide current allocator (a default one on first use), and
    // making another one current. Gives the one that was current before.
    static Allocator& current();
    static Allocator* current(Allocator* allocator);

    // allocate_raw of the current allocator; a null result throws
    // "Allocator: Memory allocation failed.".
    static void* allocate(std::size_t size);
    static void free(void* pointer);
};

}  // namespace tovik
