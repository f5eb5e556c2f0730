// SPDX-License-Identifier: MIT
// An ordered worker pipeline: the calling thread produces jobs (reads input),
// worker threads transform them, and the calling thread consumes them (writes
// output) strictly in the order they were produced.
//
// Memory is bounded by the job pool: at most `slots` jobs exist, and a job is
// reused only after it has been consumed. Each worker has its own Worker
// state (its work buffers); whatever the workers share must be read-only. The
// consumer sees the same jobs in the same order whatever the number of
// threads, so the output does not depend on it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rvkec::tool {

template <class Job, class Worker>
class OrderedPipeline {
public:
    using Produce = std::function<bool(Job&)>; // false: no more input (the job is unused)
    using Work = std::function<void(Job&, Worker&)>;
    using Consume = std::function<void(Job&)>;

    // workers.size() threads (one runs inline when there is a single worker,
    // unless `overlap`: consuming waits for a device and is worth doing
    // while the worker goes on); slots >= workers.size() jobs in flight.
    static void run(std::vector<std::unique_ptr<Worker>>& workers, size_t slots, const Produce& produce,
                    const Work& work, const Consume& consume, bool overlap = false)
    {
        if (workers.size() <= 1 && !overlap) {
            Job job;
            while (produce(job)) {
                work(job, *workers.at(0));
                consume(job);
            }
            return;
        }
        OrderedPipeline p(workers, std::max({slots, workers.size(), size_t{2}}), work);
        p.drive(produce, consume);
    }

private:
    struct Slot {
        Job job;
        bool done = false;
    };

    OrderedPipeline(std::vector<std::unique_ptr<Worker>>& workers, size_t slots, const Work& work)
        : slots_(slots), work_(work)
    {
        for (auto& s : slots_) free_.push_back(&s);
        threads_.reserve(workers.size());
        try {
            for (auto& w : workers) threads_.emplace_back([this, wp = w.get()] { serve(*wp); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~OrderedPipeline() { stop(); }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        workCv_.notify_all();
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }

    void serve(Worker& w)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            workCv_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
            if (stopping_) return;
            Slot* s = pending_.front();
            pending_.pop_front();
            lock.unlock();
            try {
                work_(s->job, w);
            } catch (...) {
                lock.lock();
                if (!failure_) failure_ = std::current_exception();
                s->done = true;
                doneCv_.notify_all();
                continue;
            }
            lock.lock();
            s->done = true;
            doneCv_.notify_all();
        }
    }

    void drive(const Produce& produce, const Consume& consume)
    {
        std::deque<Slot*> order; // produced, not yet consumed, in sequence
        bool producing = true;
        std::unique_lock<std::mutex> lock(mutex_);
        while (producing || !order.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            // Consume what is finished, in order.
            if (!order.empty() && order.front()->done) {
                Slot* s = order.front();
                order.pop_front();
                lock.unlock();
                consume(s->job);
                lock.lock();
                s->done = false;
                free_.push_back(s);
                continue;
            }
            // Produce into a free slot.
            if (producing && !free_.empty()) {
                Slot* s = free_.back();
                free_.pop_back();
                lock.unlock();
                const bool more = produce(s->job);
                lock.lock();
                if (!more) {
                    producing = false;
                    free_.push_back(s);
                    continue;
                }
                order.push_back(s);
                pending_.push_back(s);
                workCv_.notify_one();
                continue;
            }
            doneCv_.wait(lock, [&] { return failure_ || (!order.empty() && order.front()->done); });
        }
        if (failure_) std::rethrow_exception(failure_);
    }

    std::vector<Slot> slots_;
    const Work& work_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable doneCv_;
    std::deque<Slot*> pending_;
    std::vector<Slot*> free_;
    std::exception_ptr failure_;
    bool stopping_ = false;
};

} // namespace rvkec::tool
