#include "ordered_runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qdxtool {

namespace {

// One worker per core (at least one).
unsigned DefaultWorkers() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

const std::size_t NoOne = std::numeric_limits<std::size_t>::max();

// The jobs of one run. The calling thread works too, and reports: it takes a
// job whenever the next one to report isn't done, and sleeps only when no job
// is left to take. A worker wakes it only for the job it waits for, so most
// jobs finish without any thread sleeping or waking.
class OrderedRun {
public:
    OrderedRun(std::size_t count, const std::function<void(std::size_t)> &work)
        : count_(count), work_(work), done_(new std::atomic<bool>[count]) {
        for (std::size_t i = 0; i < count; ++i) done_[i] = false;
    }

    // A worker's loop: jobs until none is left.
    void Work() {
        for (std::size_t i; (i = next_.fetch_add(1)) < count_;) Run(i);
    }

    // The calling thread's loop: reports in order, working while it waits.
    void Report(const std::function<void(std::size_t)> &report) {
        for (std::size_t i = 0; i < count_; ++i) {
            while (!done_[i]) {
                const std::size_t job = next_.fetch_add(1);
                if (job < count_)
                    Run(job);
                else
                    Await(i);
            }
            report(i);
        }
    }

private:
    void Run(std::size_t job) {
        work_(job);
        done_[job] = true;
        if (awaited_ == job) {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.notify_one();
        }
    }

    void Await(std::size_t job) {
        std::unique_lock<std::mutex> lock(mutex_);
        awaited_ = job;
        finished_.wait(lock, [&] { return done_[job].load(); });
        awaited_ = NoOne;
    }

    const std::size_t count_;
    const std::function<void(std::size_t)> &work_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> awaited_{NoOne};
    std::mutex mutex_;
    std::condition_variable finished_;
};

// Joined on every way out, so that a report that throws leaves no thread running.
struct Helpers {
    std::vector<std::thread> threads;
    ~Helpers() {
        for (auto &thread : threads) thread.join();
    }
};

}  // namespace

void RunInOrder(std::size_t count, unsigned workers, const std::function<void(std::size_t)> &work,
                const std::function<void(std::size_t)> &report) {
    const std::size_t threads = std::min<std::size_t>(workers ? workers : DefaultWorkers(), count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
            report(i);
        }
        return;
    }
    OrderedRun run(count, work);
    Helpers helpers;
    try {
        helpers.threads.reserve(threads - 1);
        for (std::size_t t = 1; t < threads; ++t) helpers.threads.emplace_back([&run] { run.Work(); });
    } catch (const std::exception &) {
        // No memory or no thread for another helper: those there are, the
        // calling thread among them, take every job.
    }
    run.Report(report);
}

}  // namespace qdxtool
