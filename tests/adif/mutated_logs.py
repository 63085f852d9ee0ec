#!/usr/bin/env python3
"""Fills logs made over at random (fake tags in data, tags cut or lengthened, line breaks,
case, stray bytes, long fields across parts and blocks) four ways, which must give the same
exit status, the same bytes out and the same messages: on one processor; on all of them;
with the units kept aside as units too large for memory are; and read from a pipe written
in pieces of 1 byte to 300 KB.

    python3 tests/adif/mutated_logs.py HOST STANDINS WORK [SEED] [COUNT]

STANDINS is the folder of the stand-in modules (standin-NAME.so); the logs that differ are
kept in WORK, named in what is printed. Exit status 1 when any did.
"""
import os
import random
import re
import subprocess
import sys
import threading
import time

# Modules: one that knows every callsign (with a bad location for those that begin with X);
# and ones that know ZX1STA alone, with a bad latitude, with control characters, with a
# record larger than the first buffer, and as it is.
MODULES = ['many', 'bad-latitude', 'control-characters', 'large-record', 'correct']

# Text put in front of a tag: whole fields and records, and pieces that are not.
FIELDS = [b'<EOR>', b'<eor>', b'<NAME:5>Hello', b'<QTH:0>', b'<NAME:3:S>abc', b'<CALL:0>',
          b'<GRIDSQUARE:6>JO62QM', b'<call:4>K1AB', b'<STATION_CALLSIGN:6>DL0XYZ',
          b'<APP_LOGGER_VERY_LONG_NAME_X:2>ab', b'<FREQ:9:N>14.074000', b'\t', b'  ',
          b'<LAT:11>N051 16.500', b'<EOR><EOR>', b'\r\n', b'\n', b'<CALL:6>DL1ABC',
          b'<COMMENT:8>a<EOR>b<>', b'<EOH>', b'<NAME:0012>abcdefghijkl']
PIECES = FIELDS + [b'<EOR', b'<CALL:3>', b'<', b'>', b'<>', b'<NAME:5>', b'\r', b'<eoh>',
                   b'<COMMENT:300>', b'\x00', b'\xff\xfe', b'<CALL:12>', b'<:3>abc',
                   b'<NAME:-1>', b'<NAME:99999999999>', b'<NAME:1>', b'<COMMENT:1000>']


def base_log(rng, size):
    """A log of about `size` bytes: a header, then contacts of a dozen fields."""
    records = [b'made over at random <ADIF_VER:5>3.1.4 <EOH>\n']
    total = len(records[0])
    n = 0
    while total < size:
        # The station every module knows, now and then, among callsigns only some know.
        call = b'ZX1STA' if rng.random() < 0.02 else b'%c%c%d%c%c%c' % (
            rng.choice(b'DKOPSVXE'), rng.choice(b'LAHY0'), n % 10, 65 + n // 10 % 26,
            65 + n // 260 % 26, 65 + n // 6760 % 26)
        record = (b'<CALL:6>' + call + b' <QSO_DATE:8>20240101 <TIME_ON:6>%06d <BAND:3>20m '
                  b'<FREQ:9>14.074000 <MODE:3>FT8 <RST_SENT:3>-%02d <RST_RCVD:3>-%02d ' %
                  (n % 240000, n % 30, n % 29))
        if n % 3 == 0:
            record += b'<NAME:0> '
        if n % 7 == 0:
            record += b'<COMMENT:22>tnx for the QSO, 73 de '
        record += b'<EOR>\n'
        records.append(record)
        total += len(record)
        n += 1
    return b''.join(records)


def mutate(rng, data):
    data = bytearray(data)
    # Most logs stay well formed, so that they are filled to their end.
    whole = rng.random() < 0.6
    for _ in range(rng.randint(1, 12)):
        at = rng.randrange(len(data) + 1)
        if whole:
            at = data.find(b'<', at)
            at = len(data) if at < 0 else at
        k = rng.random()
        if k < 0.5:
            data[at:at] = rng.choice(FIELDS if whole else PIECES)
        elif k < 0.6 and not whole:
            del data[at:at + rng.randint(1, 300)]
        elif k < 0.65:
            data[at:at] = data[at:at + rng.randint(1, 2000)]
        elif k < 0.72:
            # Data of fake tags, across a part or a block.
            n = rng.choice([100, 5000, 70000, 140000, 600000])
            data[at:at] = b'<COMMENT:%d>' % n + (b'x<EOR> <CALL:3>K1A >' * (n // 20 + 1))[:n]
        elif k < 0.8:
            n = rng.randint(1, 5000)
            data[at:at + n] = bytes(data[at:at + n]).lower()
        elif k < 0.88:
            n = rng.randint(1, 5000)
            data[at:at + n] = bytes(data[at:at + n]).replace(b' <', b'\r\n<')
        elif k < 0.92:
            data[at:at] = b'\r\n' * rng.randint(1, 300)
        elif whole:
            continue
        elif k < 0.95:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
        elif k < 0.98:
            colon = data.find(b':', at)  # a digit of a LENGTH changed
            if 0 <= colon < len(data) - 1 and data[colon + 1] in b'0123456789':
                data[colon + 1] = rng.choice(b'0123456789')
        else:
            del data[at:]
    return bytes(data)


GROWN = re.compile(rb'^[^\n]*?:\d+: [^ :]+: (the buffer of \d+ bytes is too small for the record; .*)$',
                   re.MULTILINE)


def told(messages):
    """The messages, the word of the buffer grown without the contact it names: that of
    the first lookup to need it, which on more than one processor is the first in time."""
    return GROWN.sub(rb'\1', messages)


def fill(command, env):
    run = subprocess.run(command, capture_output=True, env=env, timeout=600)
    return run.returncode, run.stdout, told(run.stderr)


def fill_piped(rng, command, env, data, name):
    """The log written to the host's standard input in pieces, some after a pause."""
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env)
    got = {}
    readers = [threading.Thread(target=lambda k=k, f=f: got.__setitem__(k, f.read()))
               for k, f in (('out', child.stdout), ('err', child.stderr))]
    for reader in readers:
        reader.start()
    try:
        at = 0
        while at < len(data):
            n = rng.choice([1, 7, 100, 4096, 65536, 300000])
            child.stdin.write(data[at:at + n])
            child.stdin.flush()
            at += n
            if rng.random() < 0.01:
                time.sleep(0.002)
        child.stdin.close()
    except BrokenPipeError:  # the host stopped at an error
        pass
    child.wait(timeout=600)
    for reader in readers:
        reader.join()
    # Messages name standard input where the others name the file.
    return child.returncode, got['out'], told(got['err'].replace(b'standard input', name.encode()))


def main(host, standins, work, seed, count):
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, TMPDIR=work)
    env.pop('ORLIX_ADIF_UNIT_LIMIT', None)
    rng = random.Random(seed)
    first = str(min(os.sched_getaffinity(0)))
    differing = 0
    for case in range(count):
        data = mutate(rng, base_log(rng, rng.choice([3000, 30000, 300000, 1200000, 2500000])))
        log = os.path.join(work, 'log.adi')
        with open(log, 'wb') as f:
            f.write(data)
        module = os.path.join(standins, 'standin-' + rng.choice(MODULES) + '.so')
        options = ['--module', module]
        options += [option for option in ['--overwrite', '--quiet'] if rng.random() < 0.3]
        command = [host] + options + ['--adif']
        one = fill(['taskset', '-c', first] + command + [log], env)
        ways = {
            'on every processor': fill(command + [log], env),
            # Every unit aside in small logs; in large ones, those of a long field.
            'kept aside': fill(command + [log], dict(env, ORLIX_ADIF_UNIT_LIMIT=str(
                rng.choice([1, 100] if len(data) < 100000 else [5000, 200000])))),
            'piped in pieces': fill_piped(rng, command + ['-'], env, data, log),
        }
        for way, got in ways.items():
            if got == one:
                continue
            differing += 1
            kept = os.path.join(work, 'differs-%d-%d.adi' % (seed, case))
            os.replace(log, kept)
            parts = [p for p, a, b in zip(['status', 'output', 'messages'], one, got) if a != b]
            print('%s, %s: filled %s, the %s differ from one processor\'s (%d, %d)' %
                  (kept, ' '.join(options), way, ' and '.join(parts), one[0], got[0]))
            if 'messages' in parts:
                lines = [m.split(b'\n') for m in (one[2], got[2])]
                at = next(i for i, (a, b) in enumerate(zip(*lines)) if a != b) \
                    if lines[0][:min(map(len, lines))] != lines[1][:min(map(len, lines))] \
                    else min(map(len, lines))
                print('  first differing line %d:\n  one processor: %r\n  %s: %r' %
                      (at + 1, lines[0][at:at + 1], way, lines[1][at:at + 1]))
            break
    print('%d logs made over from seed %d, %d filled differently' % (count, seed, differing))
    return 1 if differing else 0


if __name__ == '__main__':
    if len(sys.argv) not in (4, 5, 6):
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3],
                  int(sys.argv[4]) if len(sys.argv) > 4 else 1,
                  int(sys.argv[5]) if len(sys.argv) > 5 else 12))
