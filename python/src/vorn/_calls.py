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

    def each(self, fn, *columns, shared=()):
        """One task a piece: fn(column values of the piece..., *shared),
        submitted to the scheduler as one graph (a submit a task costs the
        client its bookkeeping once a task). Each shared argument goes into
        every task as it is: give large ones through `share`."""
        columns = [list(c) for c in columns]
        pieces = len(columns[0]) if columns else 0
        if pieces == 0:
            return []
        return self.client.map(fn, *columns, *[[value] * pieces for value in shared])

    def share(self, value):
        """A future holding `value`, sent to the cluster once for all the
        tasks given it (in place of a copy in each), and recomputed from it,
        as any task is, if the worker holding it is lost."""
        from ._pieces import given

        return self.client.submit(given, value)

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
        """Runs steps, each a (worker, callable) pair whose callable submits
        tasks and returns one future, at most `limit` at once on each worker
        (or in all, for steps of no worker), in order, each started when one
        before it on its worker finishes; the results in the steps' order.
        Holding few at once bounds the memory their tasks take."""
        from distributed import wait

        steps = list(steps)
        results = [None] * len(steps)
        running, load = {}, {}
        waiting = list(range(len(steps)))
        while waiting or running:
            still = []
            for i in waiting:
                worker = steps[i][0]
                if load.get(worker, 0) < limit:
                    running[steps[i][1]()] = i
                    load[worker] = load.get(worker, 0) + 1
                else:
                    still.append(i)
            waiting = still
            try:
                done, _ = wait(list(running), timeout=self.stall, return_when="FIRST_COMPLETED")
            except (TimeoutError, asyncio.TimeoutError):
                raise ClusterError(self.stalled(what, len(running))) from None
            except (CancelledError, asyncio.CancelledError):
                raise ClusterError(f"{what}: a task was cancelled on the Dask cluster") from None
            for future in done:
                if future.status == "error":
                    raise ClusterError(self.failed(what, future)) from future.exception()
                i = running.pop(future)
                load[steps[i][0]] -= 1
                results[i] = self.result(future, what)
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
