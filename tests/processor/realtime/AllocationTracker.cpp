/*
 * Replaces the program's C allocation functions and C++ operators new and delete with versions
 * that note the call, then forward to glibc. A call is counted only while the watch is on and only
 * on the thread that started it. One flag, one thread and one count serve the whole program, so
 * watches do not nest: a second start moves the watch to its caller and zeroes the count.
 */
#include "AllocationTracker.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <pthread.h>

// glibc's own entry points, which the replacements below forward to.
extern "C"
{
    // The replacements need these names because calling plain malloc or free from inside them
    // would lead straight back to the replacement, without end.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
std::atomic<bool> watching { false };
std::atomic<int> calls { 0 };
pthread_t watchedThread;

// Runs inside every replacement, so it must not allocate: while watched, that would call it again
// endlessly.
void noteCall() noexcept
{
    if (watching.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), watchedThread))
        calls.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (std::size_t size)
{
    noteCall();
    // A zero size becomes 1, since malloc (0) may return null, which would be taken here for
    // failure. Going to glibc directly also counts one new once, not again in malloc.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteCall();
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void AllocationTracker::startWatchingThisThread()
{
    // The thread and the zeroed count are in place before the flag goes up, so counting starts
    // from a known state.
    watchedThread = pthread_self();
    calls.store (0);
    watching.store (true);
}

int AllocationTracker::stopWatching()
{
    watching.store (false);
    return calls.load();
}

extern "C"
{
    void* malloc (size_t size)
    {
        noteCall();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteCall();
        return __libc_calloc (count, size);
    }

    // Counts as one call even when glibc moves the block, as that work stays inside glibc.
    void* realloc (void* pointer, size_t size)
    {
        noteCall();
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer)
    {
        if (pointer != nullptr) // freeing nothing is no allocator work (an empty object's destructor)
            noteCall();
        __libc_free (pointer);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteCall();
        return __libc_memalign (alignment, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteCall();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteCall();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
// The nothrow forms hand back null on failure, so they bypass allocateOrThrow.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteCall();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteCall();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

void operator delete (void* pointer) noexcept
{
    if (pointer != nullptr)
        noteCall();
    __libc_free (pointer);
}
void operator delete[] (void* pointer) noexcept
{
    if (pointer != nullptr)
        noteCall();
    __libc_free (pointer);
}
// The size and alignment passed to these forms go unused: glibc finds the block from its pointer
// alone, including blocks from __libc_memalign.
void operator delete (void* pointer, std::size_t) noexcept
{
    if (pointer != nullptr)
        noteCall();
    __libc_free (pointer);
}
void operator delete[] (void* pointer, std::size_t) noexcept
{
    if (pointer != nullptr)
        noteCall();
    __libc_free (pointer);
}
void operator delete (void* pointer, std::align_val_t) noexcept
{
    if (pointer != nullptr)
        noteCall();
    __libc_free (pointer);
}
void operator delete[] (void* pointer, std::align_val_t) noexcept
{
    if (pointer != nullptr)
        noteCall();
    __libc_free (pointer);
}
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept
{
    if (pointer != nullptr)
        noteCall();
    __libc_free (pointer);
}
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept
{
    if (pointer != nullptr)
        noteCall();
    __libc_free (pointer);
}
