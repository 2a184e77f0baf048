#include "base/Parallel.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

void RunOnThreads(int Threads, const std::function<void()>& Work)
{
    if (Threads <= 0)
        Threads = int(std::max(1u, std::thread::hardware_concurrency()));

    // An exception leaving a helper would end the process: it is kept and
    // thrown on the calling thread once all are done.
    std::mutex Guard;
    std::exception_ptr First;
    const auto Run = [&] {
        try {
            Work();
        } catch (...) {
            const std::lock_guard<std::mutex> Lock(Guard);
            if (!First)
                First = std::current_exception();
        }
    };

    std::vector<std::thread> Helpers;
    try {
        Helpers.reserve(std::size_t(Threads - 1));
        for (int i = 1; i < Threads; ++i)
            Helpers.emplace_back(Run);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started do the work.
    } catch (const std::bad_alloc&) {
    }
    Run();
    for (std::thread& Helper : Helpers)
        Helper.join();
    if (First)
        std::rethrow_exception(First);
}

BackgroundWork::BackgroundWork(std::function<void()> Work) : FWork(std::move(Work))
{
    try {
        FThread = std::thread([this] {
            try {
                FWork();
            } catch (...) {
                FError = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return;  // Wait() runs it
    } catch (const std::bad_alloc&) {
        return;
    }
}

BackgroundWork::~BackgroundWork()
{
    try {
        Wait();
    } catch (...) {
    }
}

void BackgroundWork::Wait()
{
    if (FThread.joinable())
        FThread.join();
    else if (FWork)
        std::exchange(FWork, nullptr)();  // no thread: run it here, once
    FWork = nullptr;
    if (FError)
        std::rethrow_exception(std::exchange(FError, nullptr));
}
