"""Ctrl-C stops a long fit: the engine's cancellation check runs Python's
signal handlers on the calling thread, and the fit raises KeyboardInterrupt
with everything released. Measured in a child process, from the signal to
the child's report."""
import os
import signal
import subprocess
import sys
import textwrap
import time

CHILD = textwrap.dedent("""
    import sys, time
    import numpy as np
    import vorn
    X = np.asfortranarray(np.random.default_rng(1).standard_normal((1_000_000, 10)))
    model = vorn.DivisiveTree(max_depth=14, min_decrease=0.0, min_size=2, threads=2)
    print("growing", flush=True)
    try:
        model.fit(X)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    # The interpreter and the engine stay usable.
    small = vorn.DivisiveTree().fit(X[:1000])
    print("usable", small.n_leaves_ > 1, flush=True)
""")


def test_ctrl_c_raises_keyboard_interrupt_promptly():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "growing"
        time.sleep(1.5)  # well inside the engine's work
        sent = time.perf_counter()
        os.kill(child.pid, signal.SIGINT)
        answer = child.stdout.readline().strip()
        latency = time.perf_counter() - sent
        assert answer == "interrupted"
        assert latency < 0.5, f"KeyboardInterrupt came {latency:.2f} s after the signal"
        assert child.stdout.readline().strip() == "usable True"
        assert child.wait(timeout=60) == 0
    finally:
        if child.poll() is None:
            child.kill()
