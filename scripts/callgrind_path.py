#!/usr/bin/env python3
"""What one round trip runs through, from two callgrind profiles of the same
process taken with --dump-instr=yes: one of N round trips and one of 2N. An
instruction whose count grew by at least N/2 runs on (nearly) every round
trip; start-up and shut-down, the same in both, drop out.

  callgrind_path.py pages <N> <profile of N> <profile of 2N>
      the 4 KiB pages of code the round trip runs through, per object
  callgrind_path.py functions <N> <objects regex> <folder>...
      the functions of the matching objects that the round trips run through,
      one mangled name a line, most instructions first; each folder holds
      the profiles of scripts/count-roundtrip.sh (cg.<N>.<pid> and
      cg.<2N>.<pid>, paired by the command they profiled), and the counts
      are summed over all of them
"""
import collections
import glob
import os
import re
import sys

NAME_LINE = re.compile(r'(c?)(ob|fn)=\((\d+)\)(?: (.*))?$')


def read_profile(path):
    """Instruction counts by (object, address) and the function of each."""
    names = {}
    counts = collections.Counter()
    function_of = {}
    obj = function = None
    address = 0
    skip_call_cost = False
    with open(path) as profile:
        for line in profile:
            line = line.rstrip('\n')
            named = NAME_LINE.match(line)
            if named:
                called, kind, number, name = named.groups()
                key = kind + number
                if name:
                    names[key] = name
                if not called:
                    if kind == 'ob':
                        obj = names.get(key)
                    else:
                        function = names.get(key)
                continue
            if line.startswith('calls='):
                # The next cost line is the call's inclusive cost.
                skip_call_cost = True
                continue
            if not line or line[0] not in '0+-*':
                continue
            fields = line.split()
            position = fields[0]
            if position.startswith('0x'):
                address = int(position, 16)
            elif position[0] in '+-':
                step = int(position[1:], 0)
                address += step if position[0] == '+' else -step
            if skip_call_cost:
                skip_call_cost = False
                continue
            if len(fields) >= 3:
                counts[(obj, address)] += int(fields[2])
                function_of[(obj, address)] = function
    return counts, function_of


def per_round_trip(trips, first, second):
    """(object, address) -> count per round trip, with the function of each."""
    before, _ = read_profile(first)
    after, function_of = read_profile(second)
    steady = {}
    for key, count in after.items():
        grown = count - before.get(key, 0)
        if grown >= trips / 2:
            steady[key] = grown / trips
    return steady, function_of


def profiled_command(path):
    with open(path) as profile:
        for line in profile:
            if line.startswith('cmd:'):
                return line.strip()
    return None


def profile_pairs(folder, trips):
    """The profiles of N and 2N round trips of the same command."""
    by_command = {}
    for path in glob.glob(os.path.join(folder, f'cg.{trips}.*')):
        by_command[profiled_command(path)] = path
    for path in sorted(glob.glob(os.path.join(folder, f'cg.{2 * trips}.*'))):
        first = by_command.get(profiled_command(path))
        if first:
            yield first, path


def main(argv):
    if len(argv) >= 5 and argv[1] == 'pages':
        steady, _ = per_round_trip(int(argv[2]), argv[3], argv[4])
        pages = collections.defaultdict(set)
        for obj, address in steady:
            pages[obj].add(address >> 12)
        for obj in sorted(pages, key=lambda o: (-len(pages[o]), str(o))):
            print(f'{len(pages[obj]):5d}  {str(obj).rsplit("/", 1)[-1]}')
        print(f'{sum(len(p) for p in pages.values()):5d}  in all')
        return 0
    if len(argv) >= 5 and argv[1] == 'functions':
        trips = int(argv[2])
        wanted = re.compile(argv[3])
        weight = collections.Counter()
        for folder in argv[4:]:
            for first, second in profile_pairs(folder, trips):
                steady, function_of = per_round_trip(trips, first, second)
                for key, count in steady.items():
                    obj, function = key[0], function_of[key]
                    if obj and function and wanted.search(obj):
                        weight[function] += count
        for function, _ in sorted(weight.items(), key=lambda item: (-item[1], item[0])):
            print(function)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
