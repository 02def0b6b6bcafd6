// The library's allocator. Counted so benchmarks can see allocations in a frame.
#include <flecs.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Counts every ecs_os_malloc, ecs_os_calloc and ecs_os_realloc call with relaxed atomic
// increments, so allocations from several threads are all counted. ecs_os_free never decrements
// it, so a benchmark reads it before and after a frame and takes the difference.
int64_t ecs_os_api_malloc_count = 0;

void *ecs_os_malloc(ecs_size_t size) {
    __atomic_add_fetch(&ecs_os_api_malloc_count, 1, __ATOMIC_RELAXED);
    // A size of zero or less is raised to one byte, so the request never reaches the C allocator
    // as a zero-sized one.
    return std::malloc(size > 0 ? (size_t)size : 1);
}

void *ecs_os_calloc(ecs_size_t size) {
    __atomic_add_fetch(&ecs_os_api_malloc_count, 1, __ATOMIC_RELAXED);
    return std::calloc(1, size > 0 ? (size_t)size : 1);
}

void *ecs_os_realloc(void *ptr, ecs_size_t size) {
    __atomic_add_fetch(&ecs_os_api_malloc_count, 1, __ATOMIC_RELAXED);
    return std::realloc(ptr, size > 0 ? (size_t)size : 1);
}

void ecs_os_free(void *ptr) { std::free(ptr); }

// A null input gives null. Otherwise the copy, including its terminator, comes from ecs_os_malloc,
// so it is counted and is released with ecs_os_free.
char *ecs_os_strdup(const char *str) {
    if (!str) return nullptr;
    size_t len = std::strlen(str);
    char *result = static_cast<char *>(ecs_os_malloc((ecs_size_t)(len + 1)));
    std::memcpy(result, str, len + 1);
    return result;
}

namespace ecs_impl {
// Writes one line to stderr, prefixed with "flecs: " and ended with a newline that the format does
// not need to supply.
void log_error(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::fputs("flecs: ", stderr);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    va_end(args);
}
} // namespace ecs_impl
