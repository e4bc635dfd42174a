// Recursive lock used for the process-wide lock and for each connection.
#include "TaskMutex.h"

#include <atomic>
#include <cerrno>

int TaskMutex::flActiveMutex = 0;

namespace {

std::atomic<int> failingLocks{0};
std::atomic<int> failingUnlocks{0};
std::atomic<int> failingCreations{0};

// True when a failure is pending on the counter; consumes one.  The common
// case (nothing pending) costs a single relaxed load.
inline bool takeFailure(std::atomic<int>& counter) {
    int n = counter.load(std::memory_order_relaxed);
    while (n > 0) {
        if (counter.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
    }
    return false;
}

}  // namespace

TaskMutex::TaskMutex() : _status(0) {
    if (takeFailure(failingCreations)) {
        _status = EAGAIN;
        return;
    }
    pthread_mutexattr_t attr;
    _status = pthread_mutexattr_init(&attr);
    if (_status != 0) return;
    _status = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (_status == 0) _status = pthread_mutex_init(&_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

TaskMutex::~TaskMutex() {
    if (_status == 0) pthread_mutex_destroy(&_mutex);
}

int TaskMutex::Lock() {
    if (_status != 0) return _status;       // never created: nothing to take
    if (takeFailure(failingLocks)) return EAGAIN;
    return pthread_mutex_lock(&_mutex);
}

int TaskMutex::Unlock() {
    if (_status != 0) return _status;
    if (takeFailure(failingUnlocks)) return EPERM;
    return pthread_mutex_unlock(&_mutex);
}

void TaskMutex::failNextLocks(int count) { failingLocks.store(count > 0 ? count : 0); }
void TaskMutex::failNextUnlocks(int count) { failingUnlocks.store(count > 0 ? count : 0); }
void TaskMutex::failNextCreations(int count) { failingCreations.store(count > 0 ? count : 0); }
