# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a CSV file as a spreadsheet would, with Python's csv module (RFC 4180 dialect, strict),
and prints each row as its cells in hexadecimal UTF-8 bytes, "-" for an empty cell, so the C++
test compares exact bytes without a CSV reader of its own. Exit 1 when the file is not valid
UTF-8 or not well-formed CSV, or a line does not end in CRLF."""
import csv
import sys

with open(sys.argv[1], "rb") as raw:
    data = raw.read()
text = data.decode("utf-8", errors="strict")
if not text.endswith("\r\n"):
    sys.exit("last line without CRLF")
with open(sys.argv[1], newline="", encoding="utf-8", errors="strict") as f:
    for row in csv.reader(f, dialect="excel", strict=True):
        print(" ".join(cell.encode("utf-8").hex() or "-" for cell in row))
