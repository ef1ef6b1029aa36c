#include "interrupt_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace qdxtool {

namespace {

// Fixed storage: a signal handler may not allocate or take locks. One slot
// per worker is enough; the rest cover a generous -j.
const int SlotCount = 1024;

enum SlotState { Free, Claimed, Ready };  // Claimed: the path is being written

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

Slot slots[SlotCount];
const int CaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void RemoveAndDie(int signalNumber) {
    for (auto &slot : slots)
        if (slot.state.load() == Ready) ::unlink(slot.path);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

}  // namespace

void InstallInterruptCleanup() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : CaughtSignals) sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : CaughtSignals) ::sigaction(signalNumber, &action, nullptr);
}

int RemoveOnInterrupt(const std::string &path) {
    if (path.size() >= PATH_MAX) return -1;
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
