#include "ordered_runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qdxtool {

namespace {

// One worker per core (at least one).
unsigned DefaultWorkers() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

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
    std::atomic<std::size_t> next{0};
    std::vector<char> done(count, 0);
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < count;) {
                work(i);
                std::lock_guard<std::mutex> lock(mutex);
                done[i] = 1;
                finished.notify_all();
            }
        });
    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return done[i] != 0; });
        }
        report(i);
    }
    for (auto &thread : pool) thread.join();
}

}  // namespace qdxtool
