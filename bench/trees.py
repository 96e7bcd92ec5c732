#!/usr/bin/env python3
"""The trees the benchmarks back up, made once into BENCH_DIR and kept.

    bench/trees.py KIND [DIR]

KIND is one of:
  benchmark  about 1.1 GB: 30,000 files of 1 to 32 KiB in 300 folders (slices
             of one random MiB, so they compress somewhat) and four random
             files of 150 MiB; 30,005 files with the marker
  random     1 GB of random bytes in 256 files of 4 MiB (incompressible)
  big        about 10 GB: 300,000 files of 1 to 68 KiB in 3,000 folders
  files-N    N small files (0 to 600 bytes) in folders of 1,000, e.g. files-30000
  text-N     N text files (1 to 10 KiB of words, 5.5 KiB on average) in
             folders of 100, e.g. text-300000 (about 1.6 GB)

A tree is complete when its marker file `.complete` is there; an incomplete
one is made again from the start. Prints the tree's path.
"""
import os
import random
import shutil
import sys

WORK = os.environ.get("BENCH_DIR", "/tmp/zob-bench")
MARKER = ".complete"


def write_slices(root, folders, per_folder, smallest, largest, seed, block_bytes):
    """Files cut from one random block, sizes uniform in [smallest, largest]."""
    rnd = random.Random(seed)
    block = os.urandom(block_bytes)
    for d in range(folders):
        p = os.path.join(root, "dir%04d" % d, "sub%d" % (d % 7))
        os.makedirs(p, exist_ok=True)
        for f in range(per_folder):
            n = rnd.randint(smallest, largest)
            off = rnd.randint(0, len(block) - n)
            with open(os.path.join(p, "file%04d.dat" % f), "wb") as fh:
                fh.write(block[off:off + n])


def write_random_files(folder, count, mib):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        with open(os.path.join(folder, "random%03d.bin" % i), "wb") as fh:
            for _ in range(mib):
                fh.write(os.urandom(1 << 20))


def make_benchmark(root):
    write_slices(root, 300, 100, 1024, 32768, 7, 1 << 20)
    write_random_files(os.path.join(root, "large"), 4, 150)


def make_random(root):
    write_random_files(root, 256, 4)


def make_big(root):
    write_slices(root, 3000, 100, 1024, 69632, 11, 4 << 20)


def make_files(root, count):
    folders = max(1, count // 1000)
    write_slices(root, folders, count // folders, 0, 600, 13, 1 << 16)


def text_block(seed, block_bytes):
    """Lines of words from a small vocabulary: text that compresses as prose
    does, about 3 to 1."""
    rnd = random.Random(seed)
    vocabulary = ["".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9)))
                  for _ in range(4000)]
    lines, size = [], 0
    while size < block_bytes:
        line = " ".join(rnd.choice(vocabulary) for _ in range(rnd.randint(4, 14))) + "\n"
        lines.append(line)
        size += len(line)
    return "".join(lines).encode()[:block_bytes]


def make_text(root, count):
    rnd = random.Random(17)
    block = text_block(17, 8 << 20)
    folders = max(1, count // 100)
    for d in range(folders):
        p = os.path.join(root, "d%03d" % (d // 100), "t%05d" % d)
        os.makedirs(p)
        for f in range(count // folders):
            n = rnd.randint(1024, 10240)
            off = rnd.randint(0, len(block) - n)
            with open(os.path.join(p, "note%03d.txt" % f), "wb") as fh:
                fh.write(block[off:off + n])


def maker(kind):
    if kind == "benchmark":
        return make_benchmark
    if kind == "random":
        return make_random
    if kind == "big":
        return make_big
    if kind.startswith("files-") and kind[6:].isdigit():
        return lambda root: make_files(root, int(kind[6:]))
    if kind.startswith("text-") and kind[5:].isdigit():
        return lambda root: make_text(root, int(kind[5:]))
    sys.exit("trees.py: no tree kind %r" % kind)


def default_dir(kind):
    return os.path.join(WORK, "tree" if kind == "benchmark" else "tree-" + kind)


def ensure(kind, root=None):
    """The tree's path, made first when it is not complete."""
    root = os.path.abspath(root or default_dir(kind))
    if os.path.exists(os.path.join(root, MARKER)):
        return root
    make = maker(kind)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    make(root)
    open(os.path.join(root, MARKER), "w").close()
    return root


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    print(ensure(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None))


if __name__ == "__main__":
    main()
