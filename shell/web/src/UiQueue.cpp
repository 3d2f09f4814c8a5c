#include "web/UiQueue.h"

void UiQueue::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        work_.push_back(std::move(work));
    }
    ready_.notify_one();
}

int UiQueue::RunPending(std::chrono::milliseconds wait) {
    std::size_t due = 0;
    {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, wait, [&] { return closed_ || !work_.empty(); });
        if (closed_) return 0;
        due = work_.size();
    }
    // One item at a time: an item may start a nested loop, which must see the items behind it. Work
    // posted meanwhile waits for the next call, so that the caller gets to publish between batches.
    int n = 0;
    for (; due > 0; --due) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (closed_ || work_.empty()) break;
            work = std::move(work_.front());
            work_.pop_front();
        }
        work();
        ++n;
    }
    return n;
}

void UiQueue::Close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(work_);
    }
    ready_.notify_all();
}

bool UiQueue::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}
