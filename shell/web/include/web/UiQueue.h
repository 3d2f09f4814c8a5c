#pragma once
// Work handed from the HTTP threads to the UI thread. Only the UI thread touches forms and controls;
// the others post closures.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class UiQueue {
  public:
    void Post(std::function<void()> work);
    // UI thread: runs everything queued, waiting up to wait for the first item. Answers the count run.
    int RunPending(std::chrono::milliseconds wait);
    // After Close, Post drops its work and RunPending returns at once.
    void Close();
    bool Closed() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
    bool closed_ = false;
};
