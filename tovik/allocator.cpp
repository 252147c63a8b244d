/*
 * Keeps one process-wide pointer to the allocator in use and sends static allocate and free calls
 * through it. The default one, over the global operator new, installs itself when first asked for.
 */
#include "tovik/allocator.h"

#include <new>

#include "tovik/exception.h"

namespace tovik {

namespace {

Allocator* g_current = nullptr;

class DefaultAllocator final : public Allocator {
public:
    DefaultAllocator() : m_previous(g_current) { g_current = this; }
    ~DefaultAllocator() override {
        if (g_current == this) g_current = m_previous;
    }
    void* allocate_raw(std::size_t size) override { return ::operator new(size, std::nothrow); }
    void free_raw(void* pointer) override { ::operator delete(pointer); }

private:
    Allocator* m_previous;
};

}  // namespace

Allocator& Allocator::current() {
    // Never destroyed: streams may free blocks from other globals' destructors.
    static DefaultAllocator* default_allocator = new DefaultAllocator;
    // Reached with null only after a caller has set null as current; that brings the default back.
    if (!g_current) g_current = default_allocator;
    return *g_current;
}

// Asking for the current one first means the result is never null and can be handed back later to
// restore it.
Allocator* Allocator::current(Allocator* allocator) {
    Allocator* previous = &current();
    g_current = allocator;
    return previous;
}

void* Allocator::allocate(std::size_t size) {
    if (void* p = current().allocate_raw(size)) return p;
    // The location is fixed, as the log has always shown it.
    report_and_throw(SourceLocation{"tovik/allocator.cpp", 25, "tovik::Allocator::allocate"},
          Exception("Allocator: Memory allocation failed."));
}

void Allocator::free(void* pointer) { current().free_raw(pointer); }

}  // namespace tovik
