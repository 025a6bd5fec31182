// Work over many files at once: each file's work on one of a few threads, the results handed on
// in the order of the files, on the calling thread, so that what is written comes out in order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace qelm::toolkit {

// How many threads work over files: the processors this process may run on.
std::size_t WorkerCount();

// Runs work(k) for every k from 0 to count - 1 on up to WorkerCount() threads, and hands each
// result to done(k, result) on the calling thread in the order of k, as soon as it and those
// before it are there. A thread starts no item more than 2 * threads items ahead of the one
// being handed on, which bounds the results held at once. With one thread or one item, or when
// the system gives no thread, everything runs on the calling thread. An exception from work or done
// is thrown on from here once the threads have ended.
template <class Result, class Work, class Done>
void RunInOrder(std::size_t count, Work&& work, Done&& done) {
  const std::size_t threads = std::min(WorkerCount(), count);
  if (threads <= 1) {
    for (std::size_t k = 0; k < count; ++k) {
      Result result = work(k);
      done(k, result);
    }
    return;
  }
  std::mutex mutex;
  std::condition_variable ready;  // a result is there: the calling thread waits for it
  std::condition_variable room;   // an item may be started: the workers wait for it
  std::vector<std::optional<Result>> results(count);
  std::size_t next = 0, handed = 0;
  bool stop = false;
  std::exception_ptr failure;
  const std::size_t window = 2 * threads;

  auto worker = [&] {
    for (;;) {
      std::size_t k = 0;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return stop || next == count || next < handed + window; });
        if (stop || next == count) return;
        k = next++;
      }
      try {
        Result result = work(k);
        std::lock_guard lock(mutex);
        results[k].emplace(std::move(result));
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
        room.notify_all();
      }
      ready.notify_one();
    }
  };
  std::vector<std::thread> pool;
  // Whatever happens on this thread, the workers are told to stop and are waited for.
  struct Join {
    std::vector<std::thread>& pool;
    std::mutex& mutex;
    std::condition_variable& room;
    bool& stop;
    ~Join() {
      {
        std::lock_guard lock(mutex);
        stop = true;
      }
      room.notify_all();
      for (std::thread& t : pool) t.join();
    }
  } join{pool, mutex, room, stop};
  // As many threads as the system gives (under a limit on memory it may give none): the work
  // goes on with those, or on the calling thread alone.
  for (std::size_t t = 0; t < threads; ++t) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (pool.empty()) {
    for (std::size_t k = 0; k < count; ++k) {
      Result result = work(k);
      done(k, result);
    }
    return;
  }

  for (std::size_t k = 0; k < count; ++k) {
    std::optional<Result> result;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return stop || results[k].has_value(); });
      if (!results[k]) break;
      result = std::move(results[k]);
      results[k].reset();
      handed = k + 1;
    }
    room.notify_one();
    done(k, *result);
  }
  std::exception_ptr thrown;
  {
    std::lock_guard lock(mutex);
    thrown = failure;
  }
  if (thrown) std::rethrow_exception(thrown);  // the workers are joined on the way out
}

// Runs work(k) for every k from 0 to count - 1 on up to WorkerCount() threads, in no order, for
// work whose results need no handing on in order (each stored where k says); returns once all of
// it is done. Far cheaper than RunInOrder for many small items, which never wait on one another.
// With one thread or one item everything runs on the calling thread. An exception from work
// stops the items not yet started and is thrown on from here once the threads have ended.
template <class Work>
void RunEach(std::size_t count, Work&& work) {
  const std::size_t threads = std::min(WorkerCount(), count);
  if (threads <= 1) {
    for (std::size_t k = 0; k < count; ++k) work(k);
    return;
  }
  std::mutex mutex;
  std::size_t next = 0;
  bool stop = false;
  std::exception_ptr failure;
  auto worker = [&] {
    for (;;) {
      std::size_t k = 0;
      {
        std::lock_guard lock(mutex);
        if (stop || next == count) return;
        k = next++;
      }
      try {
        work(k);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    }
  };
  {
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        pool.emplace_back(worker);
      } catch (const std::system_error&) {
        break;  // as many threads as the system gives
      }
    }
    worker();  // the calling thread works too; the others are joined as the pool goes
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qelm::toolkit
