#!/usr/bin/env python3
"""Writes day-with-trucks.txt: a tally script of one 06:00-19:00 turning-movement count at a
four-leg intersection, with trucks and buses counted as shifted sets.

Run it again after changing the profile below; it always writes the same script (seeded).
Buttons: 1-12 Right, Thru, Left of Southbound, Westbound, Northbound, Eastbound; 13 "Trucks" and
14 "Buses" (Shift); 15-18 pedestrians on the north, east, south and west crosswalks. The
layout trucks-and-buses.cvb gives the buttons these meanings.
"""
import math
import random

rng = random.Random(20261020)

FIRST_HOUR, LAST_HOUR = 6, 19
# Approach splits (SB, WB, NB, EB) in the morning, at midday and in the evening.
SPLIT_AM = (0.32, 0.24, 0.26, 0.18)
SPLIT_MID = (0.27, 0.23, 0.28, 0.22)
SPLIT_PM = (0.25, 0.19, 0.33, 0.23)
# Right, Thru, Left of each approach (buttons 1-3 SB, 4-6 WB, 7-9 NB, 10-12 EB).
TURNS = ((0.14, 0.70, 0.16), (0.18, 0.64, 0.18), (0.15, 0.68, 0.17), (0.20, 0.60, 0.20))
APPROACHES = ("Southbound", "Westbound", "Northbound", "Eastbound")
MOVES = ("Right", "Thru", "Left")


def bumps(t):
    """The morning, midday and evening bumps of the day at hour t."""
    return (330 * math.exp(-((t - 8.0) / 0.9) ** 2),
            110 * math.exp(-((t - 12.75) / 1.0) ** 2),
            390 * math.exp(-((t - 17.25) / 1.0) ** 2))


def quarter_volume(t):
    """Cars (light vehicles) per quarter hour of the whole intersection at hour t."""
    base = 150 + 70 * min(1.0, (t - 6.0) / 1.5)   # the day starts quiet
    return base + sum(bumps(t))


def split(t):
    am, mid, pm = bumps(t)
    w = (am + 20, mid + 20, pm + 20)
    return [(w[0] * a + w[1] * m + w[2] * p) / sum(w) for a, m, p in zip(SPLIT_AM, SPLIT_MID, SPLIT_PM)]


def pedestrians(t):
    return 4 + 8 * math.exp(-((t - 12.5) / 1.5) ** 2) + 6 * math.exp(-((t - 17.0) / 1.0) ** 2)


lines = [
    "# One day at a four-leg intersection: Tuesday 20 October 2026, 06:00-19:00, one study.",
    "# Written by make_day_script.py. Replay: quadrelite-sim --script day-with-trucks.txt,",
    "# and download with the layout trucks-and-buses.cvb.",
    "# Buttons 1-12: Right, Thru, Left of Southbound, Westbound, Northbound, Eastbound;",
    "# 13 Trucks and 14 Buses (Shift), 15-18 pedestrians on the north, east, south, west crosswalks.",
    "start 2026-10-20 05:41:05",
    "firmware V3.08",
    "buttons 18",
    "seed 20",
    "",
    "run 05:59:48",
    "",
    "# Cars and pedestrians, quarter hour by quarter hour.",
]
per_hour = {}   # (button, hour) -> cars in that hour, for the truck rates below
for q in range((LAST_HOUR - FIRST_HOUR) * 4):
    minute = FIRST_HOUR * 60 + q * 15
    t = minute / 60 + 0.125
    total = quarter_volume(t)
    counts = []
    for a, share in enumerate(split(t)):
        for m in range(3):
            c = round(total * share * TURNS[a][m] * (1 + rng.uniform(-0.1, 0.1)))
            counts.append(c)
            per_hour[(a * 3 + m + 1, minute // 60)] = per_hour.get((a * 3 + m + 1, minute // 60), 0) + c
    peds = [round(pedestrians(t) * (1 + rng.uniform(-0.4, 0.4))) for _ in range(4)]
    words = [f"{b + 1}={c}" for b, c in enumerate(counts)] + [f"{15 + i}={p}" for i, p in enumerate(peds)]
    lines.append(f"random {minute // 60:02d}:{minute % 60:02d} +15m " + " ".join(words))

used = set()


def pair_lines(comment, shift, button, first, spacing, last):
    """A shift press and a movement press at the same moment, every `spacing` seconds from
    `first` up to `last` (seconds of the day): the shift applies to the press that follows it,
    and no other press can come between two presses of one moment."""
    n = (last - first) // spacing + 1
    times = [first + k * spacing for k in range(n)]
    assert all(s % 900 != 0 for s in times), "a press on an interval boundary"
    assert not used & set(times), "two pairs at one moment"
    used.update(times)
    hh, mm, ss = first // 3600, first // 60 % 60, first % 60
    return [f"# {comment}",
            f"press {hh:02d}:{mm:02d}:{ss:02d} {shift} x{n} every {spacing}s",
            f"press {hh:02d}:{mm:02d}:{ss:02d} {button} x{n} every {spacing}s"]


lines += ["", "# Trucks: Trucks (13) pressed with the movement; their share is highest at midday."]
BLOCKS = (("morning", 6, 10, 0.040), ("midday", 10, 15, 0.070), ("evening", 15, 19, 0.025))
for b in range(1, 13):
    a, m = (b - 1) // 3, (b - 1) % 3
    for name, h0, h1, share in BLOCKS:
        cars = sum(per_hour[(b, h)] for h in range(h0, h1)) / (h1 - h0)
        trucks_per_hour = share * cars / (1 - share)
        if trucks_per_hour < 0.5:
            continue
        spacing = round(3600 / trucks_per_hour)
        first = h0 * 3600 + 23 + 41 * b
        while first % 900 == 0 or any((first + k * spacing) % 900 == 0 or first + k * spacing in used
                                      for k in range((h1 * 3600 - 1 - first) // spacing + 1)):
            first += 1
        lines += pair_lines(f"{APPROACHES[a]} {MOVES[m]}, {name}: trucks every {spacing} s",
                            13, b, first, spacing, h1 * 3600 - 1)

lines += ["", "# Buses: Buses (14) pressed with the through movement, all day."]
for b, spacing in ((2, 720), (8, 720), (5, 1200), (11, 1200)):
    a = (b - 1) // 3
    first = FIRST_HOUR * 3600 + 190 + 17 * b
    while any((first + k * spacing) % 900 == 0 or first + k * spacing in used
              for k in range((LAST_HOUR * 3600 - 1 - first) // spacing + 1)):
        first += 1
    lines += pair_lines(f"{APPROACHES[a]} Thru: a bus every {spacing // 60} min", 14, b, first, spacing,
                        LAST_HOUR * 3600 - 1)

lines += ["", "stop 19:00:20", ""]
with open("day-with-trucks.txt", "w") as f:
    f.write("\n".join(lines))
