"""Progress of a long growth on one updating line of the standard error
stream, as the R package shows it: rounds, depth, nodes and leaves so far,
and the time taken; cleared when the tree is grown."""
import sys

from . import _engine

STAGES = {_engine.STAGE_CHECKING: "checking the data", _engine.STAGE_SORTING: "sorting",
          _engine.STAGE_GROWING: "growing"}


class ProgressLine:
    """The engine's progress callable. With `after` seconds, nothing is
    shown until the call has run that long."""

    def __init__(self, after=2.0, stream=None):
        self.after = after
        self.stream = stream if stream is not None else sys.stderr
        self.width = 0

    def __call__(self, stage, depth, rounds, nodes, searched, leaves, seconds):
        if stage == _engine.STAGE_DONE:
            if self.width:
                self.stream.write("\r" + " " * self.width + "\r")
                self.stream.flush()
            return
        if seconds < self.after:
            return
        text = f"vorn: {STAGES.get(stage, 'working')}"
        if stage == _engine.STAGE_GROWING:
            text += f", depth {depth}, {rounds} rounds, {nodes} nodes, {leaves} leaves"
        text += f", {seconds:.1f} s"
        self.stream.write("\r" + text.ljust(self.width))
        self.stream.flush()
        self.width = max(self.width, len(text))
