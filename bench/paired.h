#pragma once
// The sides of a ratio measured in turns, round after round.
//
// A ratio of two totals moves with whatever else the machine did while one
// side ran: a build starting, a page cache emptied, a frequency step.  Here
// each round (a benchmark iteration) measures every side once, one after
// the other, the side that runs first moving on by one each round; each
// side's figure is then its best round.  What the machine adds only ever
// makes a round slower, so the fastest round is the closest a run comes to
// the side's own cost, and the ratio of the two bests is the same from one
// run to the next where the ratio of totals swung.  Each round keeps both
// the elapsed time and the calling thread's CPU time: on a machine busy with
// other programs a round's elapsed time stretches with every one of them the
// processor runs meanwhile, and few rounds of some milliseconds are ever left
// alone, while the thread's CPU time counts only its own work; so where both
// sides run on the calling thread, the ratio a benchmark calls its own is in
// CPU time, and the elapsed one stands beside it.  The median of the rounds'
// own ratios is kept too, for a benchmark that wants the typical round.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

#include <ctime>

namespace kv::bench {

// What one side took in one round, in seconds: elapsed, and the CPU time of
// the calling thread (zero when only the elapsed time was taken).
struct Took {
    double wall = 0, cpu = 0;

    Took& operator+=(const Took& o) {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
    friend Took operator+(Took a, const Took& b) { return a += b; }
    friend Took operator-(Took a, const Took& b) { return {a.wall - b.wall, a.cpu - b.cpu}; }
};

// The calling thread's CPU time so far, in seconds.
inline double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A point to measure from: elapsed and CPU time together.
class Stopwatch {
public:
    Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(threadSeconds()) {}
    Took took() const {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(),
                threadSeconds() - cpu_};
    }

private:
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

// What `work` took on this thread.
template <typename Work>
Took timed(Work&& work) {
    const Stopwatch since;
    work();
    return since.took();
}

// An elapsed time alone.
inline Took elapsed(std::chrono::steady_clock::duration d) { return {std::chrono::duration<double>(d).count(), 0}; }

// What `work` took, elapsed time alone (for work of some microseconds, where
// reading the thread's CPU clock would weigh in).
template <typename Work>
Took elapsedOf(Work&& work) {
    const auto since = std::chrono::steady_clock::now();
    work();
    return elapsed(std::chrono::steady_clock::now() - since);
}

class Rounds {
public:
    explicit Rounds(std::size_t sides) : wall_(sides), cpu_(sides) {}

    // Runs one round: each side once, the first of them moving on by one
    // side every round, and keeps what each took (in the order the sides
    // are given, whichever ran first).
    void run(const std::vector<std::function<Took()>>& sides) {
        std::vector<Took> took(sides.size());
        const std::size_t first = count() % std::max<std::size_t>(1, sides.size());
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const std::size_t side = (first + i) % sides.size();
            took[side] = sides[side]();
        }
        add(took);
    }

    // Runs two sides of a round measured by the caller, the first first in
    // even rounds and the second first in odd ones; add() then keeps them.
    template <typename First, typename Second>
    void inTurn(First&& first, Second&& second) const {
        if (count() % 2 == 0) {
            first();
            second();
        } else {
            second();
            first();
        }
    }

    // Keeps one round measured by the caller: what each side took, in the
    // order of the sides (a side measured in pieces is given their sum).
    void add(const std::vector<Took>& took) {
        for (std::size_t side = 0; side < wall_.size() && side < took.size(); ++side) {
            wall_[side].push_back(took[side].wall);
            cpu_[side].push_back(took[side].cpu);
        }
    }
    void add(std::initializer_list<Took> took) { add(std::vector<Took>(took)); }

    std::size_t count() const { return wall_.empty() ? 0 : wall_.front().size(); }

    // The side's best round, in seconds (zero before any round).
    double bestWall(std::size_t side) const { return best(wall_[side]); }
    double bestCpu(std::size_t side) const { return best(cpu_[side]); }

    // The subject's best round against the baseline's, elapsed or in CPU
    // time (zero when the baseline took nothing).
    double wallRatio(std::size_t subject, std::size_t baseline) const {
        return ratioOf(bestWall(subject), bestWall(baseline));
    }
    double cpuRatio(std::size_t subject, std::size_t baseline) const {
        return ratioOf(bestCpu(subject), bestCpu(baseline));
    }

    // The median of the rounds' own ratios, elapsed.
    double medianWallRatio(std::size_t subject, std::size_t baseline) const {
        return medianRatio(wall_[subject], wall_[baseline]);
    }
    double medianCpuRatio(std::size_t subject, std::size_t baseline) const {
        return medianRatio(cpu_[subject], cpu_[baseline]);
    }

private:
    static double best(const std::vector<double>& rounds) {
        return rounds.empty() ? 0 : *std::min_element(rounds.begin(), rounds.end());
    }
    static double ratioOf(double subject, double baseline) { return baseline > 0 ? subject / baseline : 0; }
    static double medianRatio(const std::vector<double>& subject, const std::vector<double>& baseline) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < subject.size() && i < baseline.size(); ++i)
            if (baseline[i] > 0) ratios.push_back(subject[i] / baseline[i]);
        if (ratios.empty()) return 0;
        const auto mid = ratios.begin() + std::ptrdiff_t(ratios.size() / 2);
        std::nth_element(ratios.begin(), mid, ratios.end());
        if (ratios.size() % 2 == 1) return *mid;
        return (*mid + *std::max_element(ratios.begin(), mid)) / 2;
    }

    std::vector<std::vector<double>> wall_, cpu_;
};

}  // namespace kv::bench
