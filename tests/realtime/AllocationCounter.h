#pragma once

// Replaces the global allocation functions with ones that count, on the calling thread only, while
// countedCall runs. Include it in exactly one source file of an executable.
#include <atomic>
#include <cstdlib>
#include <new>

namespace allocationCounter
{
inline thread_local bool counting = false;
inline std::atomic<int> count { 0 };

inline void* allocate (std::size_t size)
{
    if (counting)
        count.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Runs fn and answers how many allocations this thread made meanwhile.
template <typename Fn>
int countedCall (Fn&& fn)
{
    count = 0;
    counting = true;
    fn();
    counting = false;
    return count.load();
}
} // namespace allocationCounter

void* operator new (std::size_t size) { return allocationCounter::allocate (size); }
void* operator new[] (std::size_t size) { return allocationCounter::allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// The nothrow forms too (std::stable_sort's buffer uses them): a replaced delete must never free
// what another allocator's new returned.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocationCounter::allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocationCounter::allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
