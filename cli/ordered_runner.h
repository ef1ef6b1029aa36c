// Runs independent jobs on worker threads and reports them in job order.
#ifndef QDXTOOL_ORDERED_RUNNER_H
#define QDXTOOL_ORDERED_RUNNER_H

#include <cstddef>
#include <functional>

namespace qdxtool {

// Calls work(i) for every i below count on up to `workers` threads (0: one
// per core), the calling thread among them, and report(i) on the calling
// thread in increasing i, once work(i) and every earlier report are done (and
// any job the calling thread took up meanwhile). work must not throw; when
// report throws, the exception leaves once every job is done.
void RunInOrder(std::size_t count, unsigned workers, const std::function<void(std::size_t)> &work,
                const std::function<void(std::size_t)> &report);

}  // namespace qdxtool

#endif
