#!/usr/bin/env python3
"""Rewrites a log written by `adif_bench --write` so that it names only a few callsigns (30 of
each length): the filler's steady state, with almost no callsign met for the first time.

    python3 bench/few_calls.py IN OUT
"""
import re
import sys


def main(source, target):
    log = open(source, 'rb').read()
    first = {}  # the first 30 callsigns of each length, by the length as written

    def one(match):
        length, call = match.group(1), match.group(2)
        kept = first.setdefault(length, [])
        if len(kept) < 30:
            kept.append(call)
            return match.group(0)
        return b'<CALL:' + length + b'>' + kept[sum(call) % 30]

    open(target, 'wb').write(re.sub(rb'<CALL:(\d+)>([A-Z0-9]+)', one, log))


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit('usage: few_calls.py IN OUT')
    main(sys.argv[1], sys.argv[2])
