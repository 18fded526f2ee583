#include "tests/support/RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

// Under a sanitizer the C allocator belongs to the sanitizer's runtime: only operator new is
// counted there, and it allocates through the runtime's malloc.
// ThreadSanitizer also owns pthread_mutex_lock.
#if defined(__SANITIZE_THREAD__)
 #define GLOWSTAGE_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define GLOWSTAGE_THREAD_SANITIZER 1
 #endif
#endif

#if defined(__SANITIZE_ADDRESS__) || GLOWSTAGE_THREAD_SANITIZER
 #define GLOWSTAGE_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define GLOWSTAGE_SANITIZED_ALLOCATOR 1
 #endif
#endif

#if GLOWSTAGE_SANITIZED_ALLOCATOR
 #define GLOWSTAGE_RAW_MALLOC(size) std::malloc (size)
 #define GLOWSTAGE_RAW_MEMALIGN(alignment, size) std::aligned_alloc (alignment, ((size) + (alignment) -1) / (alignment) * (alignment))
 #define GLOWSTAGE_RAW_FREE(p) std::free (p)
#else
 #define GLOWSTAGE_RAW_MALLOC(size) __libc_malloc (size)
 #define GLOWSTAGE_RAW_MEMALIGN(alignment, size) __libc_memalign (alignment, size)
 #define GLOWSTAGE_RAW_FREE(p) __libc_free (p)
#endif

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool counting = false;
thread_local size_t allocationCount = 0;
thread_local size_t lockCount = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}

void* allocateOrThrow (size_t size)
{
    noteAllocation();
    if (void* p = GLOWSTAGE_RAW_MALLOC (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, size_t alignment)
{
    noteAllocation();
    if (void* p = GLOWSTAGE_RAW_MEMALIGN (alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
#if ! GLOWSTAGE_SANITIZED_ALLOCATOR
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        __libc_free (p);
    }
#endif

#if ! GLOWSTAGE_THREAD_SANITIZER
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using LockFunction = int (*) (pthread_mutex_t*);
        static const auto next = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        if (counting)
            ++lockCount;
        return next (mutex);
    }
#endif
}

void* operator new (size_t size) { return allocateOrThrow (size); }
void* operator new[] (size_t size) { return allocateOrThrow (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return GLOWSTAGE_RAW_MALLOC (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return GLOWSTAGE_RAW_MALLOC (size == 0 ? 1 : size);
}
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, static_cast<size_t> (a)); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, static_cast<size_t> (a)); }
void operator delete (void* p) noexcept { GLOWSTAGE_RAW_FREE (p); }
void operator delete[] (void* p) noexcept { GLOWSTAGE_RAW_FREE (p); }
void operator delete (void* p, size_t) noexcept { GLOWSTAGE_RAW_FREE (p); }
void operator delete[] (void* p, size_t) noexcept { GLOWSTAGE_RAW_FREE (p); }
void operator delete (void* p, std::align_val_t) noexcept { GLOWSTAGE_RAW_FREE (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { GLOWSTAGE_RAW_FREE (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { GLOWSTAGE_RAW_FREE (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { GLOWSTAGE_RAW_FREE (p); }

namespace testing_support
{
RealtimeGuard::RealtimeGuard() noexcept
    : allocationsAtStart (allocationCount), locksAtStart (lockCount)
{
    counting = true;
}

RealtimeGuard::~RealtimeGuard() noexcept
{
    counting = false;
}

size_t RealtimeGuard::allocations() const noexcept
{
    return allocationCount - allocationsAtStart;
}

size_t RealtimeGuard::locks() const noexcept
{
    return lockCount - locksAtStart;
}
} // namespace testing_support
