#include "interrupt_cleanup.h"

#include "system_calls.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace qdxtool {

namespace {

// Fixed storage: the SIGPIPE handler may not allocate or take locks. One slot
// per worker is enough; the rest cover a generous -j.
const int SlotCount = 1024;
// Bytes of a path kept, its final zero included.
const std::size_t PathSpace = 4096;

enum SlotState { Free, Claimed, Ready };  // Claimed: the path is being written

struct Slot {
    std::atomic<int> state{Free};
    char path[PathSpace];
};

Slot slots[SlotCount];

// Held while a file is being registered and created, and for good by the
// cleanup once a signal has come.
std::mutex creation;

// Takes no lock, so that a signal handler may run it.
void RemoveRegistered() {
    for (auto &slot : slots)
        if (slot.state.load() == Ready) qdx_sys::Remove(slot.path);
}

// Never gives the locks back: the process ends with them held. The standard
// streams are held too, so that no file is reported as failed because its
// temporary went away under it.
void StopCreatingAndRemoveRegistered() {
    creation.lock();
    qdx_sys::LockStandardStreams();
    RemoveRegistered();
}

}  // namespace

void InstallInterruptCleanup() {
    qdx_sys::CatchInterruptions(StopCreatingAndRemoveRegistered, RemoveRegistered);
}

void CreateRegistered(const std::function<void()> &create) {
    std::lock_guard<std::mutex> lock(creation);
    create();
}

int RemoveOnInterrupt(const std::string &path) {
    if (path.size() >= PathSpace) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Claimed)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(Ready);
        return i;
    }
    return -1;
}

void ForgetOnInterrupt(int ticket) {
    if (ticket >= 0 && ticket < SlotCount) slots[ticket].state.store(Free);
}

}  // namespace qdxtool
