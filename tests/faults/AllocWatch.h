/*
 * AllocWatch: the largest single heap request since the last reset, seen by
 * wrapping malloc, calloc and realloc (C++ new goes through malloc). Only in
 * builds without a sanitizer: the sanitizers bring their own allocator, and
 * there AllocWatch_Available() is 0.
 */
#ifndef PELORIN_ALLOCWATCH_H
#define PELORIN_ALLOCWATCH_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int AllocWatch_Available(void);
void AllocWatch_Reset(void);
size_t AllocWatch_Largest(void);

#ifdef __cplusplus
}
#endif

#endif
