import os
import sys

import matplotlib

# Figures are drawn off screen.
matplotlib.use("Agg")

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
