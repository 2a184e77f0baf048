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
#include <thread>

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

// In a child whose address space has room for about two more thread stacks,
// threads beyond them cannot start; the work still gets done once.
TEST(RunOnThreads, ThreadsThatCannotStartAreDoneWithout)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs an address space that cannot be limited";
#else
    constexpr int Asked = 8;
    int Ends[2];
    ASSERT_EQ(::pipe(Ends), 0);
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Ends[0]);
        Job Items(100000);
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
        const rlimit Limit = {Used * 1024 + 2 * Stack + Stack / 2, RLIM_INFINITY};
        int Result[2] = {-1, -1};
        if (Used != 0 && ::setrlimit(RLIMIT_AS, &Limit) == 0) {
            RunOnThreads(Asked, [&] { Items.Work(); });
            Result[0] = Items.Calls.load();
            Result[1] = Items.Mistakes();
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
    ::waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "child status " << Status;
    ASSERT_NE(Result[0], -1) << "the child could not limit its address space";
    EXPECT_GE(Result[0], 1);
    EXPECT_LT(Result[0], Asked) << "every thread started: the limit did not bite";
    EXPECT_EQ(Result[1], 0) << "items not done exactly once";
#endif
}

} // namespace
