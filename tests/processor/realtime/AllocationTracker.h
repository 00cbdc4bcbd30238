#pragma once

/** Counts calls to the allocation functions (malloc, calloc, realloc, free, the aligned forms
    and every operator new and delete) made by the current thread while a scope is open. The
    functions are replaced in this test binary only. */
namespace AllocationTracker
{
void startWatchingThisThread();
int stopWatching(); // returns the number of calls seen since start
} // namespace AllocationTracker
