/*
 * Runs queued jobs on worker threads that are only ever joined, never killed. addJob starts
 * numThreads workers on its first call, queues the job and wakes every worker; a worker takes jobs
 * with takeJob and reports each with jobDone. The queue and the running count share queueLock. A
 * worker returns only after signalThreadShouldExit and once takeJob finds the queue empty.
 */
#include "editor/WorkerPool.h"

class WorkerPool::Worker : public juce::Thread
{
public:
    explicit Worker (WorkerPool& owner) : juce::Thread ("Editor worker"), pool (owner) {}
    ~Worker() override { stopThread (-1); }

private:
    void run() override
    {
        // A notify between the empty queue and the wait leaves the event set: no job is missed.
        for (;;)
        {
            std::function<void()> job;
            if (pool.takeJob (job))
            {
                job();
                // Released before jobDone, so whatever the job captured is gone before getNumJobs
                // stops counting it.
                job = nullptr;
                pool.jobDone();
            }
            else if (threadShouldExit())
            {
                return;
            }
            else
            {
                wait (-1);
            }
        }
    }

    WorkerPool& pool;
};

WorkerPool::WorkerPool (int threads) : numThreads (juce::jmax (1, threads))
{
}

WorkerPool::~WorkerPool()
{
    // All are told first, so they finish the queue together; each is then joined without a limit.
    for (auto& worker : workers)
    {
        worker->signalThreadShouldExit();
        worker->notify();
    }

    for (auto& worker : workers)
        worker->stopThread (-1);
}

void WorkerPool::addJob (std::function<void()> job)
{
    if (workers.empty())
    {
        for (int i = 0; i < numThreads; ++i)
        {
            workers.push_back (std::make_unique<Worker> (*this));
            workers.back()->startThread();
        }
    }

    {
        const RankedLock::ScopedLockType sl (queueLock);
        queue.push_back (std::move (job));
    }

    for (auto& worker : workers)
        worker->notify();
}

int WorkerPool::getNumJobs() const
{
    const RankedLock::ScopedLockType sl (queueLock);
    return (int) queue.size() + running;
}

bool WorkerPool::takeJob (std::function<void()>& job)
{
    const RankedLock::ScopedLockType sl (queueLock);
    if (queue.empty())
        return false;

    job = std::move (queue.front());
    queue.pop_front();
    // Counted in the same locked step as the pop, so getNumJobs never sees a job in neither place.
    ++running;
    return true;
}

void WorkerPool::jobDone()
{
    const RankedLock::ScopedLockType sl (queueLock);
    --running;
}
