#include "interrupt_cleanup.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace qdxtool {

namespace {

// Fixed storage: the SIGPIPE handler may not allocate or take locks. One slot
// per worker is enough; the rest cover a generous -j.
const int SlotCount = 1024;

enum SlotState { Free, Claimed, Ready };  // Claimed: the path is being written

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

Slot slots[SlotCount];

// Held while a file is being registered and created, and for good by the
// cleanup once a signal has come.
std::mutex creation;

void RemoveRegistered() {
    for (auto &slot : slots)
        if (slot.state.load() == Ready) ::unlink(slot.path);
}

void DieOf(int signalNumber) {
    ::signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

void RemoveAndDie(int signalNumber) {
    RemoveRegistered();
    DieOf(signalNumber);
}

sigset_t AwaitedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signalNumber);
    return set;
}

// Never gives the locks back: the process ends with them held. The standard
// streams are held too, so that no file is reported as failed because its
// temporary went away under it.
void AwaitSignal(sigset_t awaited) {
    int signalNumber = 0;
    while (::sigwait(&awaited, &signalNumber) != 0) {
    }
    creation.lock();
    ::flockfile(stdout);
    ::flockfile(stderr);
    RemoveRegistered();
    DieOf(signalNumber);
}

}  // namespace

void InstallInterruptCleanup() {
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);

    // Blocked here, so in every thread started later: only sigwait takes them.
    const sigset_t awaited = AwaitedSignals();
    ::pthread_sigmask(SIG_BLOCK, &awaited, nullptr);
    std::thread(AwaitSignal, awaited).detach();
}

void CreateRegistered(const std::function<void()> &create) {
    std::lock_guard<std::mutex> lock(creation);
    create();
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
