#!/usr/bin/env python3
"""Prints the 729-digit letter-pair cost table of the token-shape classifier.

Rows: previous letter a..z, then 26 for the start of a word; columns: next
letter a..z, then 26 for the end. Entry = -2*log2(p), rounded, capped at 35,
written as one base-36 digit. Counts come from the lower-case words of
Debian's wamerican list (/usr/share/dict/american-english). The start row and
the "q" row are fixed to the values the classifier's thresholds were set with.
"""
import math
import sys

WORDS = "/usr/share/dict/american-english"
DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"
START_ROW = [8, 9, 7, 8, 9, 10, 10, 10, 9, 14, 14, 10, 8, 10, 10, 7, 16, 8, 6, 8, 9, 12, 11, 18, 17, 17, 35]
Q_ROW = [22, 27, 27, 19, 22, 16, 27, 27, 17, 27, 27, 10, 27, 27, 22, 27, 24, 24, 27, 27, 0, 27, 18, 19, 27, 27, 10]


def main() -> int:
    counts = [[0] * 27 for _ in range(27)]
    with open(WORDS, encoding="utf-8") as f:
        for line in f:
            w = line.strip()
            if not w or not all("a" <= c <= "z" for c in w):
                continue
            prev = 26
            for c in w:
                idx = ord(c) - 97
                counts[prev][idx] += 1
                prev = idx
            counts[prev][26] += 1
    table = []
    for row in range(27):
        total = sum(counts[row])
        for col in range(27):
            n = counts[row][col]
            cost = 35 if n == 0 or total == 0 else min(35, max(0, round(-2 * math.log2(n / total))))
            table.append(cost)
    table[26 * 27:27 * 27] = START_ROW
    q = ord("q") - 97
    table[q * 27:(q + 1) * 27] = Q_ROW
    sys.stdout.write("".join(DIGITS[v] for v in table) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
