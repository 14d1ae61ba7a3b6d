#pragma once
// A value behind a mutex whose lock turns failed for good when a holder unwinds
// with an exception while holding it. std::mutex alone cannot tell.
#include <atomic>
#include <cstddef>
#include <exception>
#include <expected>
#include <mutex>
#include <utility>

#include "common/result.hpp"

namespace tovanel {

enum class LockFailure { Poisoned, WouldBlock };

template <class T>
class Poisonable {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_entry_(other.exceptions_at_entry_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Poisonable;
    Guard(Poisonable* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

    Poisonable* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  Poisonable() = default;
  explicit Poisonable(T value) : value_(std::move(value)) {}
  Poisonable(const Poisonable&) = delete;
  Poisonable& operator=(const Poisonable&) = delete;

  // Waits for the lock. Fails with Poisoned once a holder has unwound.
  Result<Guard, LockFailure> lock() {
    waiting_.fetch_add(1);
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.fetch_sub(1);
    if (poisoned_) return std::unexpected(LockFailure::Poisoned);
    return Guard(this, std::move(lock));
  }

  // How many callers of lock() have not got the lock yet: one that queues
  // behind another's work can be seen to wait.
  std::size_t waiting() const { return waiting_.load(); }

  // Takes the lock only when it is free at once.
  Result<Guard, LockFailure> try_lock() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::unexpected(LockFailure::WouldBlock);
    if (poisoned_) return std::unexpected(LockFailure::Poisoned);
    return Guard(this, std::move(lock));
  }

  bool is_poisoned() {
    std::lock_guard<std::mutex> lock(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;  // guarded by mutex_
  std::atomic<std::size_t> waiting_{0};
};

}  // namespace tovanel
