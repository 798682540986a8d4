#!/usr/bin/python3
"""The page quillfog-page writes, made by a short script, for the benchmark that sets the two side
by side: COUNT addresses of 1 to 29 letters a to y, "@", 1 to 19 letters and one of eight suffixes,
each followed by <br> and CR LF, written beside FILE, flushed to the disk and renamed over it.

    page_script.py random|numpy COUNT FILE

random: Python's own generator, drawing in bulk with random.choices.
numpy:  NumPy's numpy.random.Generator (PCG64), every step on whole arrays.
"""

import os
import random
import sys

SUFFIXES = [".com", ".net", ".org", ".ac.ir", ".ir", ".co.ir", ".info", ".ws"]
LETTERS = "abcdefghijklmnopqrstuvwxy"
LINE_END = "<br>\r\n"


def page_with_random(count):
    locals_ = random.choices(range(1, 30), k=count)
    labels = random.choices(range(1, 20), k=count)
    endings = random.choices([suffix + LINE_END for suffix in SUFFIXES], k=count)
    letters = "".join(random.choices(LETTERS, k=sum(locals_) + sum(labels)))
    lines = []
    at = 0
    for local, label, ending in zip(locals_, labels, endings):
        middle = at + local
        end = middle + label
        lines.append(f"{letters[at:middle]}@{letters[middle:end]}{ending}")
        at = end
    return "".join(lines).encode("ascii")


def page_with_numpy(count):
    import numpy

    generator = numpy.random.default_rng()
    endings = [numpy.frombuffer((suffix + LINE_END).encode("ascii"), dtype=numpy.uint8) for suffix in SUFFIXES]
    ending_lengths = numpy.array([len(ending) for ending in endings])

    locals_ = generator.integers(1, 30, size=count)
    labels = generator.integers(1, 20, size=count)
    suffixes = generator.integers(0, len(SUFFIXES), size=count)
    lengths = locals_ + 1 + labels + ending_lengths[suffixes]
    starts = numpy.cumsum(lengths) - lengths
    # Letters everywhere, then the "@" and the endings written over their places, one kind of
    # ending at a time.
    page = generator.integers(ord("a"), ord("y") + 1, size=int(lengths.sum()), dtype=numpy.uint8)
    page[starts + locals_] = ord("@")
    tails = starts + locals_ + 1 + labels
    for kind, ending in enumerate(endings):
        page[tails[suffixes == kind][:, None] + numpy.arange(len(ending))] = ending
    return page


def main():
    generator, count, file_name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    page = {"random": page_with_random, "numpy": page_with_numpy}[generator](count)
    temporary = os.path.join(os.path.dirname(os.path.abspath(file_name)), "." + os.path.basename(file_name) + ".new")
    with open(temporary, "wb") as file:
        file.write(memoryview(page))
        file.flush()
        os.fsync(file.fileno())
    os.replace(temporary, file_name)


if __name__ == "__main__":
    main()
