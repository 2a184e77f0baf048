// Work spread over several threads, for a program that must not abort when
// the system refuses it more threads.
//
// No Qt dependency.
#pragma once

#include <functional>

// Runs Work on up to Threads threads at once, the calling thread being one of
// them (Threads <= 0: one per core). A thread that cannot be started is simply
// not there: the work runs on the threads that did start, at least on the
// calling thread. Work is called once per thread and takes its share from a
// counter it shares with the other calls. Returns when every call has
// returned; the first exception a call throws is then thrown here.
void RunOnThreads(int Threads, const std::function<void()>& Work);
