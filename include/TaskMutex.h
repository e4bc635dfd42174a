// Recursive lock used for the process-wide lock and for each connection.
#ifndef BRINDEL_TASKMUTEX_H
#define BRINDEL_TASKMUTEX_H

#include <pthread.h>

class TaskMutex {
public:
    // 0 after a successful creation, otherwise the error code of the creation.
    int _status;

    TaskMutex();
    ~TaskMutex();
    TaskMutex(const TaskMutex&) = delete;
    TaskMutex& operator=(const TaskMutex&) = delete;

    // Take / release the lock; 0 on success.  The holding thread may take
    // the lock again; it is free after as many Unlock as Lock calls.
    int Lock();
    int Unlock();

    // Switched on by the driver configuration; kept for callers that set it.
    static int flActiveMutex;

    // Fault injection for tests: the next `count` calls of Lock (or Unlock),
    // on any instance, fail with a non-zero code without touching the lock.
    static void failNextLocks(int count);
    static void failNextUnlocks(int count);
    // Fault injection for tests: the next `count` constructions fail
    // (non-zero _status).
    static void failNextCreations(int count);

private:
    pthread_mutex_t _mutex;
};

// How a scoped lock takes and gives back the locks it knows; a class of lock
// adds its own pair next to its declaration (Connexion does).
inline bool acquire(TaskMutex& mutex) { return mutex.Lock() == 0; }
inline bool relinquish(TaskMutex& mutex) { return mutex.Unlock() == 0; }

// Holds a lock for a scope: the constructor takes it (a null lock is never
// held), the destructor gives it back unless release() already did, so an
// early return never leaves it held.  release() answers whether the lock was
// held and could be given back, for the operations whose result turns into a
// failure when the unlock fails.
template <typename Lockable>
class ScopedLock {
public:
    explicit ScopedLock(Lockable* lock) : _held(lock && acquire(*lock) ? lock : nullptr) {}
    ~ScopedLock() { release(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    bool locked() const { return _held != nullptr; }
    bool release() {
        Lockable* lock = _held;
        _held = nullptr;
        return lock && relinquish(*lock);
    }

private:
    Lockable* _held;
};

#endif
