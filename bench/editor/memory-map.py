#!/usr/bin/env python3
"""Where a process tree's memory is: PSS and private memory of each process, by mapping.

Usage: bench/editor/memory-map.py PID [TOP]

Prints, for PID and every process under it (the program, its web and network processes), the
TOP mappings (default 20) with the most PSS, summed over the mappings of one file or kind
([anon], [heap], a shared-memory segment). PSS shares a page among every process that maps it,
on the whole machine: other programs using the same libraries lower it. Private memory (pages
only this process maps) does not depend on them and compares better between runs.
"""
import collections
import os
import sys


def children(pid):
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += f.read().split()
        except OSError:
            pass
    return found


def tree(pid):
    pids = [pid]
    for child in children(pid):
        pids += tree(child)
    return pids


def mappings(pid):
    """PSS and private kB by mapping name."""
    pss = collections.Counter()
    private = collections.Counter()
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if "-" in fields[0] and ":" not in fields[0]:
                # A mapping's header: range, permissions, offset, device, inode[, name].
                name = fields[5] if len(fields) > 5 else "[anon]"
                if name.startswith("/"):
                    name = os.path.basename(name)
            elif fields[0] == "Pss:":
                pss[name] += int(fields[1])
            elif fields[0] in ("Private_Clean:", "Private_Dirty:"):
                private[name] += int(fields[1])
    return pss, private


def main():
    if len(sys.argv) < 2 or not sys.argv[1].isdigit():
        sys.exit(__doc__)
    top = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    total_pss = total_private = 0
    for pid in tree(sys.argv[1]):
        try:
            with open(f"/proc/{pid}/comm") as f:
                command = f.read().strip()
            pss, private = mappings(pid)
        except OSError:
            continue  # ended meanwhile
        process_pss, process_private = sum(pss.values()), sum(private.values())
        total_pss += process_pss
        total_private += process_private
        print(f"{pid} {command}: PSS {process_pss / 1024:.1f} MB, private {process_private / 1024:.1f} MB")
        print(f"  {'PSS MB':>8} {'private':>8}  mapping")
        for name, kb in pss.most_common(top):
            print(f"  {kb / 1024:8.1f} {private[name] / 1024:8.1f}  {name}")
    print(f"total: PSS {total_pss / 1024:.1f} MB, private {total_private / 1024:.1f} MB")


if __name__ == "__main__":
    main()
