"""Threads in the tests: whether a native call gives up the interpreter lock
while it works, and running calls on threads of their own at once."""

import sys
import threading


def _overlapped_once(work):
    finished = []
    started = threading.Event()

    def worker():
        started.set()
        work()
        finished.append(True)

    thread = threading.Thread(target=worker)
    thread.start()
    started.wait()
    # Woken by the worker, this thread still needs the interpreter lock;
    # the worker hands it over only by releasing it inside a call.
    overlapped = not finished
    thread.join()
    return overlapped


def ran_alongside(work, attempts=5):
    """True when this thread got to run before `work` (run on another thread)
    returned. With the forced thread switch put off, that happens only if
    `work` gives up the interpreter lock inside a call.

    A call that releases the lock may still take it back before this thread
    wakes up (a short call on a busy machine), so the probe is repeated: one
    overlap proves the release, while a call that keeps the lock never
    overlaps however often it is tried."""
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1e3)
    try:
        return any(_overlapped_once(work) for _ in range(attempts))
    finally:
        sys.setswitchinterval(previous)


def results_on_threads(work, arguments):
    """[work(a) for a in arguments], each call run on a thread of its own, all at once."""
    results = [None] * len(arguments)

    def worker(i):
        results[i] = work(arguments[i])

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(len(arguments))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results
