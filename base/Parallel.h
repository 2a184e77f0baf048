// Work spread over several threads, for a program that must not abort when
// the system refuses it more threads.
//
// No Qt dependency.
#pragma once

#include <exception>
#include <functional>
#include <thread>

// Runs Work on up to Threads threads at once, the calling thread being one of
// them (Threads <= 0: one per core). A thread that cannot be started is simply
// not there: the work runs on the threads that did start, at least on the
// calling thread. Work is called once per thread and takes its share from a
// counter it shares with the other calls. Returns when every call has
// returned; the first exception a call throws is then thrown here.
void RunOnThreads(int Threads, const std::function<void()>& Work);

// Work started on a thread of its own so that it overlaps with what the
// caller does next, such as loading something that is needed later. Wait()
// (or the destructor) returns once it is done; where no thread can be
// started, the work runs in Wait() on the calling thread. An exception from
// the work is thrown by Wait(); the destructor drops it.
class BackgroundWork {
public:
    explicit BackgroundWork(std::function<void()> Work);
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    void Wait();

private:
    std::function<void()> FWork;  // empty once run
    std::exception_ptr FError;
    std::thread FThread;
};
