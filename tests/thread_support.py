"""Whether a native call gives up the interpreter lock while it works."""

import sys
import threading


def ran_alongside(work):
    """True when this thread got to run before `work` (run on another thread)
    returned. With the forced thread switch put off, that happens only if
    `work` gives up the interpreter lock inside a call."""
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1e3)
    try:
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
    finally:
        sys.setswitchinterval(previous)
