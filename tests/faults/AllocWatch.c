/*
 * Replaces malloc, calloc and realloc with versions that pass the size to Note and then hand the
 * request to glibc. Note keeps the maximum in one atomic counter, which callers reset before the
 * work they measure. Sanitized builds get stubs that answer 0.
 */
#include "AllocWatch.h"

#include <stdint.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define ALLOCWATCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ALLOCWATCH_SANITIZED 1
#endif

#ifndef ALLOCWATCH_SANITIZED

/* glibc's own entry points behind the public names. */
extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *p, size_t size);

static size_t g_largest;

static void Note(size_t size) {
    size_t seen = __atomic_load_n(&g_largest, __ATOMIC_RELAXED);
    /* A failed exchange reloads seen, so the loop ends once an equal or larger size is stored. */
    while (size > seen &&
           !__atomic_compare_exchange_n(&g_largest, &seen, size, 1, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

void *malloc(size_t size) {
    Note(size);
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    size_t bytes;
    /* A product that overflows is noted as SIZE_MAX; wrapped, it could look tiny. */
    Note(__builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes);
    return __libc_calloc(count, size);
}

void *realloc(void *p, size_t size) {
    Note(size);
    return __libc_realloc(p, size);
}

int AllocWatch_Available(void) { return 1; }
void AllocWatch_Reset(void) { __atomic_store_n(&g_largest, 0, __ATOMIC_RELAXED); }
size_t AllocWatch_Largest(void) { return __atomic_load_n(&g_largest, __ATOMIC_RELAXED); }

#else

int AllocWatch_Available(void) { return 0; }
void AllocWatch_Reset(void) {}
size_t AllocWatch_Largest(void) { return 0; }

#endif
