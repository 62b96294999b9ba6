#!/usr/bin/env python3
"""Draws the dialog library's move-button bitmaps 201-204 (20 x 20) into bitmap/.

They are the data layer's order arrows, drawn by its picture script at the size of the
library's buttons. Run it from any folder; it rewrites the files beside it.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "data", "resources"))

import drawpictures  # noqa: E402

SIZE = 20


def main():
    os.makedirs(os.path.join(HERE, "bitmap"), exist_ok=True)
    for pid in (201, 202, 203, 204):
        with open(os.path.join(HERE, "bitmap", f"{pid}.png"), "wb") as f:
            f.write(drawpictures.draw(SIZE, drawpictures.BITMAPS[pid]))


if __name__ == "__main__":
    main()
