// BestTime: the best wall time of a few runs, as every table of the
// window's benchmark reports its times.
#ifndef PELORIN_BENCH_BESTTIME_H
#define PELORIN_BENCH_BESTTIME_H

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <limits>

// The best wall time of rounds runs of body, in seconds; prepare (may be
// empty) runs before each, untimed.
inline double Best(int rounds, const std::function<void()> &prepare, const std::function<void()> &body)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < rounds; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        body();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

#endif
