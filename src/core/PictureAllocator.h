// The allocator settings of a process that decodes one picture after
// another on several threads: pelorin-batch, the window's listing and batch
// run, and their benchmarks.
#ifndef PELORIN_PICTUREALLOCATOR_H
#define PELORIN_PICTUREALLOCATOR_H

// Keeps freed picture buffers (up to 32 MiB each) in the freeing thread's
// arena instead of handing them back to the system. Call once, early in
// main, before any thread starts. Does nothing where the C library offers
// no such setting.
void KeepPictureBuffersInArenas();

#endif
