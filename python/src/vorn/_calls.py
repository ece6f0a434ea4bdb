"""Calls to a Dask cluster with bounded waits: every wait ends when a task
finishes, fails, or when none has finished for the stall timeout, and every
failure comes back as an error that says which step of the fit it ended."""
import asyncio
from concurrent.futures import CancelledError

import dask

# Seconds during which no task of a step may finish before the fit ends.
STALL_TIMEOUT = "vorn.stall-timeout"
DEFAULT_STALL = 1800.0
# Pieces whose results one task adds up.
FAN_IN = 8


class ClusterError(RuntimeError):
    """A step of a fit on a Dask cluster failed or stalled."""


class Calls:
    def __init__(self, client):
        self.client = client
        self.stall = float(dask.config.get(STALL_TIMEOUT, DEFAULT_STALL))
        if not self.stall > 0:
            raise ValueError(f"dask.config '{STALL_TIMEOUT}' must be a number of seconds above 0; "
                             f"got {self.stall!r}")

    def submit(self, fn, *args, worker=None, priority=0):
        """A task, on `worker` when one is named (elsewhere if that worker is
        gone: the scheduler may run it on any other)."""
        if worker is None:
            return self.client.submit(fn, *args, priority=priority)
        return self.client.submit(fn, *args, workers=[worker], allow_other_workers=True, priority=priority)

    def wait(self, futures, what):
        """Waits for every future, at most the stall timeout between two that
        finish; a failed task's error is raised with `what` it was for."""
        from distributed import wait

        pending = set(futures)
        while pending:
            try:
                done, pending = wait(pending, timeout=self.stall, return_when="FIRST_COMPLETED")
            except (TimeoutError, asyncio.TimeoutError):
                raise ClusterError(self.stalled(what, len(pending))) from None
            except (CancelledError, asyncio.CancelledError):
                raise ClusterError(f"{what}: a task was cancelled on the Dask cluster (was the client closed "
                                   "or the cluster restarted during the fit?)") from None
            for future in done:
                if future.status == "error":
                    raise ClusterError(self.failed(what, future)) from future.exception()

    def gather(self, futures, what):
        futures = list(futures)
        self.wait(futures, what)
        return [self.result(future, what) for future in futures]

    def pipeline(self, steps, limit, what):
        """Runs steps (callables that submit tasks and return one future),
        at most `limit` at once, each started when one before it finishes;
        the results in the steps' order. Holding few results at once bounds
        the memory the steps' tasks take on the workers."""
        from distributed import wait

        steps = list(steps)
        results = [None] * len(steps)
        running = {}
        started = 0
        while started < len(steps) or running:
            while started < len(steps) and len(running) < limit:
                running[steps[started]()] = started
                started += 1
            try:
                done, _ = wait(list(running), timeout=self.stall, return_when="FIRST_COMPLETED")
            except (TimeoutError, asyncio.TimeoutError):
                raise ClusterError(self.stalled(what, len(running))) from None
            except (CancelledError, asyncio.CancelledError):
                raise ClusterError(f"{what}: a task was cancelled on the Dask cluster") from None
            for future in done:
                if future.status == "error":
                    raise ClusterError(self.failed(what, future)) from future.exception()
                results[running.pop(future)] = self.result(future, what)
        return results

    def result(self, future, what):
        try:
            return future.result(timeout=self.stall)
        except (TimeoutError, asyncio.TimeoutError):
            raise ClusterError(self.stalled(what, 1)) from None
        except Exception as error:  # lost and failing again, on its recomputation
            raise ClusterError(f"{what}: {type(error).__name__}: {error}") from error

    def reduce(self, futures, combine, worker=None):
        """One future adding up the futures' results, FAN_IN at a time."""
        futures = list(futures)
        while len(futures) > 1:
            futures = [self.submit(combine, *futures[i:i + FAN_IN], worker=worker if len(futures) <= FAN_IN else None)
                       for i in range(0, len(futures), FAN_IN)]
        return futures[0]

    def stalled(self, what, pending):
        workers = self.client.scheduler_info().get("workers", {})
        return (f"{what}: no task finished for {self.stall:g} s ({pending} waiting, {len(workers)} workers "
                f"connected); the fit was stopped. A worker may have died or the cluster may be out of "
                f"memory; dask.config '{STALL_TIMEOUT}' sets how long to wait")

    @staticmethod
    def failed(what, future):
        error = future.exception()
        name = type(error).__name__
        if name == "KilledWorker":
            return (f"{what}: the workers running a task died ({error}); the fit was stopped. Workers die "
                    "when they exceed their memory limit: give them more memory, or more workers")
        return f"{what}: a task failed on the Dask cluster: {name}: {error}"
