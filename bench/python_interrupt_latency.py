"""Time from Ctrl-C (SIGINT) to KeyboardInterrupt in DivisiveTree.fit, at
n = 2e6, p = 20, max_depth = 10, min_decrease = 0, signalled at several
moments of the fit, each in a fresh child process.

    build/venv/bin/python bench/python_interrupt_latency.py [--threads N]
"""
import argparse
import os
import signal
import subprocess
import sys
import time

CHILD = """
import sys
import numpy as np
import vorn
X = np.asfortranarray(np.random.default_rng(1).standard_normal((2_000_000, 20)))
print("growing", flush=True)
try:
    vorn.DivisiveTree(max_depth=10, min_decrease=0.0, threads=int(sys.argv[1])).fit(X)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    print(f"threads: {args.threads}; load average: {os.getloadavg()[0]:.1f}")
    for after in (0.05, 0.5, 2.0, 5.0):
        child = subprocess.Popen([sys.executable, "-c", CHILD, str(args.threads)],
                                 stdout=subprocess.PIPE, text=True)
        child.stdout.readline()
        time.sleep(after)
        sent = time.perf_counter()
        os.kill(child.pid, signal.SIGINT)
        answer = child.stdout.readline().strip()
        print(f"signal {after:.2f} s into the fit: {answer} after {time.perf_counter() - sent:.3f} s")
        child.wait()


if __name__ == "__main__":
    main()
