#include "base/Parallel.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Items taken one by one from a shared counter, as the program's work does;
// Done counts how often each item was done and Calls how often Work ran.
// Nothing here allocates once made, so that it also runs where memory is short.
class Job {
public:
    explicit Job(int Items) : FItems(Items), FDone(new std::atomic<int>[std::size_t(Items)]())
    {
    }

    void Work()
    {
        Calls.fetch_add(1);
        for (;;) {
            const int Item = FNext.fetch_add(1);
            if (Item >= FItems)
                return;
            if (Item == ThrowAt)
                throw std::runtime_error("item " + std::to_string(Item));
            FDone[std::size_t(Item)].fetch_add(1);
        }
    }

    // Items done other than once, ThrowAt aside (not done at all).
    int Mistakes() const
    {
        int Count = 0;
        for (int i = 0; i < FItems; ++i)
            Count += FDone[std::size_t(i)].load() != (i == ThrowAt ? 0 : 1);
        return Count;
    }

    std::atomic<int> Calls{0};
    int ThrowAt = -1;

private:
    const int FItems;
    std::atomic<int> FNext{0};
    std::unique_ptr<std::atomic<int>[]> FDone;
};

TEST(RunOnThreads, CallsWorkOnceOnEachOfTheThreadsAsked)
{
    const int Cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const struct {
        int Asked;
        int Expected;
    } Cases[] = {{1, 1}, {3, 3}, {0, Cores}, {-2, Cores}};
    for (const auto& C : Cases) {
        SCOPED_TRACE("asked for " + std::to_string(C.Asked));
        Job Items(10000);
        std::mutex Guard;
        std::set<std::thread::id> Threads;
        RunOnThreads(C.Asked, [&] {
            {
                const std::lock_guard<std::mutex> Lock(Guard);
                Threads.insert(std::this_thread::get_id());
            }
            Items.Work();
        });
        EXPECT_EQ(Items.Calls.load(), C.Expected);
        EXPECT_EQ(int(Threads.size()), C.Expected);
        EXPECT_EQ(Threads.count(std::this_thread::get_id()), 1u) << "the calling thread is one of them";
        EXPECT_EQ(Items.Mistakes(), 0);
    }
}

TEST(RunOnThreads, AnExceptionReachesTheCallerAfterTheOtherThreadsFinish)
{
    Job Items(10000);
    Items.ThrowAt = 77;
    EXPECT_THROW(RunOnThreads(4, [&] { Items.Work(); }), std::runtime_error);
    // The call that threw stopped; the others took the rest.
    EXPECT_EQ(Items.Calls.load(), 4);
    EXPECT_EQ(Items.Mistakes(), 0);
}

// Limits this process's address space to what it uses now and room for
// Stacks more thread stacks; false if it could not.
bool LeaveRoomForStacks(double Stacks)
{
    pthread_attr_t Attributes;
    std::size_t Stack = 8 << 20;
    if (::pthread_getattr_default_np(&Attributes) == 0) {
        ::pthread_attr_getstacksize(&Attributes, &Stack);
        ::pthread_attr_destroy(&Attributes);
    }
    unsigned long Used = 0;  // KiB
    if (std::FILE* Status = std::fopen("/proc/self/status", "r")) {
        char Line[256];
        while (std::fgets(Line, sizeof Line, Status))
            if (std::sscanf(Line, "VmSize: %lu kB", &Used) == 1)
                break;
        std::fclose(Status);
    }
    const rlimit Limit = {rlim_t(double(Used) * 1024 + Stacks * double(Stack)), RLIM_INFINITY};
    return Used != 0 && ::setrlimit(RLIMIT_AS, &Limit) == 0;
}

// Runs Child in a forked process whose address space has room for Stacks
// more thread stacks; the two numbers it returns, or {-1, -1} when the
// limit could not be set.
template <class TChild>
std::pair<int, int> InLimitedChild(double Stacks, TChild&& Child)
{
    int Ends[2];
    if (::pipe(Ends) != 0)
        return {-1, -1};
    std::fflush(nullptr);
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        ::close(Ends[0]);
        int Result[2] = {-1, -1};
        if (LeaveRoomForStacks(Stacks)) {
            const std::pair<int, int> R = Child();
            Result[0] = R.first;
            Result[1] = R.second;
        }
        if (::write(Ends[1], Result, sizeof Result) != ssize_t(sizeof Result))
            ::_exit(2);
        ::_exit(0);
    }
    ::close(Ends[1]);
    int Result[2] = {-1, -1};
    EXPECT_EQ(::read(Ends[0], Result, sizeof Result), ssize_t(sizeof Result));
    ::close(Ends[0]);
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "child status " << Status;
    return {Result[0], Result[1]};
}

// In a child whose address space has room for about two more thread stacks,
// threads beyond them cannot start; the work still gets done once.
TEST(RunOnThreads, ThreadsThatCannotStartAreDoneWithout)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs an address space that cannot be limited";
#else
    constexpr int Asked = 8;
    const auto [Calls, Mistakes] = InLimitedChild(2.5, [] {
        Job Items(100000);
        RunOnThreads(Asked, [&] { Items.Work(); });
        return std::pair<int, int>(Items.Calls.load(), Items.Mistakes());
    });
    ASSERT_NE(Calls, -1) << "the child could not limit its address space";
    EXPECT_GE(Calls, 1);
    EXPECT_LT(Calls, Asked) << "every thread started: the limit did not bite";
    EXPECT_EQ(Mistakes, 0) << "items not done exactly once";
#endif
}

// The work runs once, on a thread of its own where one can start and in
// Wait() where none can, and its exception comes out of Wait() once.
TEST(BackgroundWork, RunsOnceAwayFromTheCallerOrInWait)
{
    const std::thread::id Caller = std::this_thread::get_id();
    std::atomic<int> Runs{0};
    std::thread::id Where;
    {
        BackgroundWork Work([&] {
            Where = std::this_thread::get_id();
            ++Runs;
        });
        Work.Wait();
        EXPECT_EQ(Runs.load(), 1);
        EXPECT_NE(Where, Caller);
        Work.Wait();
    }
    EXPECT_EQ(Runs.load(), 1);

    BackgroundWork Failing([] { throw std::runtime_error("no font"); });
    EXPECT_THROW(Failing.Wait(), std::runtime_error);
    EXPECT_NO_THROW(Failing.Wait());

#if !defined(__SANITIZE_ADDRESS__)
    // No room for a thread's stack (the stacks the C library keeps from
    // finished threads are taken first by threads that wait): the work
    // waits for Wait().
    const auto [Before, After] = InLimitedChild(0.25, [] {
        std::atomic<bool> Release{false};
        std::vector<std::thread> Holders;
        try {
            while (Holders.size() < 64)
                Holders.emplace_back([&] {
                    while (!Release.load())
                        std::this_thread::yield();
                });
        } catch (const std::system_error&) {
        }
        const std::thread::id Self = std::this_thread::get_id();
        std::atomic<int> Count{0};
        bool Here = false;
        BackgroundWork Work([&] {
            Here = std::this_thread::get_id() == Self;
            ++Count;
        });
        const int BeforeWait = Count.load();
        Work.Wait();
        Work.Wait();
        Release = true;
        for (std::thread& Holder : Holders)
            Holder.join();
        return std::pair<int, int>(Holders.size() < 64 ? BeforeWait : -3, Here ? Count.load() : -2);
    });
    ASSERT_NE(Before, -1) << "the child could not limit its address space";
    EXPECT_EQ(Before, 0);
    EXPECT_EQ(After, 1) << "not run exactly once on the calling thread";
#endif
}

} // namespace
