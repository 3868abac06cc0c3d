// PictureCost: how much pixel memory converting or measuring one picture
// takes, as the library tells it from the picture's header alone
// (Rastrel_EstimateLoadMemory), so that a run can bound the memory of the
// pictures it handles at once (MemoryLimit in BatchRunner.h).
//
// The figure is an estimate for scheduling, never trusted for pixel work:
// the library checks every size again before it allocates. A file the
// library refuses before reading its pixels (missing, not a regular file,
// unreadable, of an unknown format, past the size limits) costs 0, since
// its load fails at once. Where the library cannot tell (a header it cannot
// read, a library without the estimate) the picture is counted as the
// largest the library loads, kUnknownPictureBytes, never as free.
#ifndef PELORIN_PICTURECOST_H
#define PELORIN_PICTURECOST_H

#include <cstddef>
#include <functional>
#include <string>

#include "AppSettings.h"
#include "ConversionPlan.h"
#include "BatchRunner.h"
#include "RunDefaults.h"

// What a picture counts for when its cost is unknown: the largest pixel
// buffer the library makes for one picture (1 GiB).
constexpr unsigned long long kUnknownPictureBytes = 1ULL << 30;

// Bytes in flight while the batch picture at path is converted by plan:
// the load it takes (PlannedLoad in ConversionPlan.h), the stretch to its
// new size and the copy a turn after it makes. The second form takes the
// plan of a batch picture with settings.
unsigned long long ConversionBytesOf(const std::string &path, const ConversionPlan &plan);
unsigned long long ConversionBytesOf(const std::string &path, const AppSettingsRecord &settings);

// Bytes in flight while the picture at path is measured for the list (its
// size probe).
unsigned long long MeasuringBytesOf(const std::string &path);

// The memory limit of a run over pictures: nBudget bytes, each picture
// costed by cost(index) (ConversionBytesOf or MeasuringBytesOf above), and
// the memory the library keeps on a thread given back after a picture
// larger than a thread's share (Rastrel_ReleaseThreadMemory).
MemoryLimit PictureMemoryLimit(unsigned long long nBudget, std::function<unsigned long long(size_t)> cost);

// Runs attempt (a conversion or a measure of one picture) within what the
// current job of a run holds of the budget (CurrentJobReservation in
// BatchRunner.h): the library is told that the thread's pictures may not
// take more (Rastrel_SetThreadAllowance), so a picture whose header
// promised less than it holds fails instead of passing the budget. Then the
// job reserves what the picture needs beside its estimate and attempt runs
// again, at most a few times; a picture that still does not fit fails.
// Outside such a job, or with a library without the allowance, attempt runs
// once as it is. attempt must leave no picture of its own behind. Returns
// what the last attempt returned.
bool RunWithinReservation(const std::function<bool()> &attempt);

#endif
