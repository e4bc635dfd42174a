// The recursive task lock and its failure hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "TaskMutex.h"

namespace {

class TaskMutexTest : public ::testing::Test {
protected:
    void TearDown() override {
        TaskMutex::failNextLocks(0);
        TaskMutex::failNextUnlocks(0);
        TaskMutex::failNextCreations(0);
    }
};

// True when another thread can take and release the lock within a short time.
bool freeForOtherThread(TaskMutex& m) {
    std::atomic<bool> took{false};
    std::thread t([&] {
        if (m.Lock() == 0) {
            took = true;
            m.Unlock();
        }
    });
    for (int i = 0; i < 100 && !took; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    bool result = took;
    if (!result) {
        // Still waiting: the caller must release the lock for the join.
        t.detach();
    } else {
        t.join();
    }
    return result;
}

TEST_F(TaskMutexTest, CreatedWithStatusZeroInItsFirstWord) {
    TaskMutex m;
    EXPECT_EQ(0, m._status);
    EXPECT_EQ(static_cast<void*>(&m), static_cast<void*>(&m._status));
    EXPECT_EQ(0, m.Lock());
    EXPECT_EQ(0, m.Unlock());
}

TEST_F(TaskMutexTest, HoldingThreadTakesItAgainAndReleasesAfterAsManyUnlocks) {
    TaskMutex m;
    ASSERT_EQ(0, m.Lock());
    ASSERT_EQ(0, m.Lock());
    ASSERT_EQ(0, m.Lock());

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        ASSERT_EQ(0, m.Lock());
        acquired = true;
        m.Unlock();
    });
    EXPECT_EQ(0, m.Unlock());
    EXPECT_EQ(0, m.Unlock());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired) << "lock released before the last Unlock";
    EXPECT_EQ(0, m.Unlock());
    other.join();
    EXPECT_TRUE(acquired);
}

TEST_F(TaskMutexTest, ExcludesOtherThreads) {
    TaskMutex m;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                m.Lock();
                long v = counter;
                counter = v + 1;
                m.Unlock();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(8 * 20000, counter);
}

TEST_F(TaskMutexTest, UnlockByThreadNotHoldingItFails) {
    TaskMutex m;
    ASSERT_EQ(0, m.Lock());
    int rc = 0;
    std::thread([&] { rc = m.Unlock(); }).join();
    EXPECT_NE(0, rc);
    EXPECT_EQ(0, m.Unlock());
}

TEST_F(TaskMutexTest, FailedLocksTakeNothingAndCountAcrossInstances) {
    TaskMutex a, b;
    TaskMutex::failNextLocks(2);
    EXPECT_NE(0, a.Lock());
    EXPECT_NE(0, b.Lock());
    // Neither failed call holds its lock.
    EXPECT_TRUE(freeForOtherThread(a));
    EXPECT_TRUE(freeForOtherThread(b));
    // The hook is used up.
    EXPECT_EQ(0, a.Lock());
    EXPECT_EQ(0, a.Unlock());
}

TEST_F(TaskMutexTest, FailedUnlockKeepsTheLockHeld) {
    TaskMutex m;
    ASSERT_EQ(0, m.Lock());
    TaskMutex::failNextUnlocks(1);
    EXPECT_NE(0, m.Unlock());
    EXPECT_EQ(0, m.Unlock());
    EXPECT_TRUE(freeForOtherThread(m));
}

TEST_F(TaskMutexTest, FailedCreationReportsStatusAndRefusesLocking) {
    TaskMutex::failNextCreations(1);
    TaskMutex broken;
    TaskMutex fine;
    EXPECT_NE(0, broken._status);
    EXPECT_NE(0, broken.Lock());
    EXPECT_NE(0, broken.Unlock());
    EXPECT_EQ(0, fine._status);
    EXPECT_EQ(0, fine.Lock());
    EXPECT_EQ(0, fine.Unlock());
}

TEST_F(TaskMutexTest, HookCanBeWithdrawn) {
    TaskMutex m;
    TaskMutex::failNextLocks(3);
    TaskMutex::failNextLocks(0);
    EXPECT_EQ(0, m.Lock());
    EXPECT_EQ(0, m.Unlock());
}

// ---- the scoped lock ---------------------------------------------------------

// One way a scope can go: which lock call fails, whether the scope gives the
// lock back itself, and what the guard must report and leave behind.
struct ScopedCase {
    const char* name;
    int failingLocks;
    int failingUnlocks;
    bool releaseInScope;  // false: the scope ends (early return) without release()
    bool expectLocked;
    bool expectReleased;  // answer of release() (when called)
    bool expectHeldAfter; // the lock is still held by this thread after the scope
};

const ScopedCase scopedCases[] = {
    {"released", 0, 0, true, true, true, false},
    {"early return", 0, 0, false, true, false, false},
    {"lock refused", 1, 0, true, false, false, false},
    {"lock refused, early return", 1, 0, false, false, false, false},
    {"unlock refused", 0, 1, true, true, false, true},
};

TEST_F(TaskMutexTest, ScopedLockHoldsForTheScopeAndReportsTheRelease) {
    for (const ScopedCase& c : scopedCases) {
        SCOPED_TRACE(c.name);
        TaskMutex m;
        TaskMutex::failNextLocks(c.failingLocks);
        TaskMutex::failNextUnlocks(c.failingUnlocks);
        {
            ScopedLock<TaskMutex> lock(&m);
            EXPECT_EQ(c.expectLocked, lock.locked());
            if (c.releaseInScope) {
                EXPECT_EQ(c.expectReleased, lock.release());
                EXPECT_FALSE(lock.locked());
                // A second release gives nothing back and answers false.
                EXPECT_FALSE(lock.release());
            }
        }
        TaskMutex::failNextLocks(0);
        TaskMutex::failNextUnlocks(0);
        // The owner's own Unlock succeeds only while it still holds the lock.
        EXPECT_EQ(c.expectHeldAfter, m.Unlock() == 0);
        EXPECT_TRUE(freeForOtherThread(m));
    }
}

TEST_F(TaskMutexTest, ScopedLockGivesBackOnlyItsOwnLevelOfARecursiveLock) {
    TaskMutex m;
    ASSERT_EQ(0, m.Lock());
    { ScopedLock<TaskMutex> lock(&m); }
    EXPECT_EQ(0, m.Unlock()) << "the outer Lock was given back too";
    EXPECT_NE(0, m.Unlock()) << "the scope's own Lock was kept";
}

TEST_F(TaskMutexTest, ScopedLockOnNoLockHoldsNothing) {
    ScopedLock<TaskMutex> lock(nullptr);
    EXPECT_FALSE(lock.locked());
    EXPECT_FALSE(lock.release());
}

}  // namespace
