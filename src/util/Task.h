#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace velmo::util {

// A coroutine that produces a T (or nothing, Task<void>) for the coroutine that awaits it.
//
// Lazily started: calling a coroutine that returns a Task runs none of its body; the body starts when
// the Task is awaited (or handed to Spawn), and the awaiter resumes straight from the task's end
// (symmetric transfer), on the same thread, without an event loop in between. An exception that
// leaves the task's body is rethrown from the awaiter's co_await. Destroying a Task destroys its
// frame with every Task it is awaiting in turn, so a wait that is never to end is dropped cleanly
// (the frame's destructors run; nothing resumes it again).
//
//     Task<int> Twice(int n) { co_return 2 * n; }
//     Task<void> Show(EventLog& log) { log.LogLine(std::to_string(co_await Twice(21))); }
//     Spawn(Show(log), [](std::exception_ptr failure) { /* ended; failure set if it threw */ });
//
// Await as a statement or as a variable's initializer (`const bool ok = co_await F();`), never
// inside a condition or a larger expression: the compiler this project builds with (GCC 12) can
// lose a coroutine's frame when a co_await shares an `if` condition with temporaries of class type.
//
// A Task is awaited once (co_await std::move(task), or co_await Twice(21) directly). Lives on one
// thread.
template <typename T = void>
class Task;

namespace task_detail {

struct PromiseBase {
    // Resumed at the end of the body; nothing to resume until someone awaits the task.
    std::coroutine_handle<> continuation = std::noop_coroutine();
    std::exception_ptr failure;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept {
            return done.promise().continuation;
        }
        void await_resume() noexcept {}
    };

    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { failure = std::current_exception(); }
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
    T take() {
        if (failure) {
            std::rethrow_exception(failure);
        }
        return std::move(*value);
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take() {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
};

}  // namespace task_detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = task_detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit Task(Handle h) noexcept : handle(h) {}
    Task(Task&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            handle = std::exchange(other.handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return handle.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
            handle.promise().continuation = awaiting;
            return handle;
        }
        T await_resume() { return handle.promise().take(); }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{handle}; }
    Awaiter operator co_await() & noexcept { return Awaiter{handle}; }

private:
    void Reset() noexcept {
        if (handle) {
            handle.destroy();
            handle = {};
        }
    }

    Handle handle;
};

namespace task_detail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

inline thread_local int spawnedRunning = 0;

// The frame Spawn runs a task in: started at once, and gone by itself at its end.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }  // `done` threw: nobody to tell
    };
};

inline Detached RunDetached(Task<void> task, std::function<void(std::exception_ptr)> done) {
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (done) {
        done(failure);
    }
}

}  // namespace task_detail

// Starts a top-level task from code that is no coroutine (a slot, a test): the task runs until its
// first wait before Spawn returns, the rest on the loop that resumes it. `done` is called once when
// the task ends, with the exception that left it or null; it must not throw. The task's frames are
// freed when it ends. A task whose wait never ends is never freed: waits end on their own or when
// the program closes (see session/EventLoop.h).
inline void Spawn(Task<void> task, std::function<void(std::exception_ptr)> done) {
    ++task_detail::spawnedRunning;
    task_detail::RunDetached(std::move(task), [done = std::move(done)](std::exception_ptr failure) {
        --task_detail::spawnedRunning;
        if (done) {
            done(failure);
        }
    });
}

// Tasks started by Spawn on this thread that have not ended yet: a test waits for them, and a
// program that ends with some still waiting has left a wait without an end.
inline int SpawnedTasksRunning() {
    return task_detail::spawnedRunning;
}

// The task that awaits `task` and stores its value in `into`, for Spawn: `into` must outlive it.
//     Spawn(StoreInto(transport.GetPageAsync(url, "", page), ok), [&](std::exception_ptr) { ... });
template <typename T>
Task<void> StoreInto(Task<T> task, T& into) {
    into = co_await std::move(task);
}

// The task that awaits `task` and keeps its value in `into`, which must outlive it.
template <typename T>
Task<void> StoreResult(Task<T> task, std::optional<T>& into) {
    into.emplace(co_await std::move(task));
}

}  // namespace velmo::util
