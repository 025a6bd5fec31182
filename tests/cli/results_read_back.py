#!/usr/bin/env python3
"""What `qelm-edit results` writes as CSV and as JSON, read back by Python's own csv and json
readers, against the fields of journals written here: texts with commas, double quotes,
semicolons, blanks at their ends and a TAB, texts that a spreadsheet would take for formulas
(guarded in CSV by a leading ', unless --raw), numbers that are no numbers or cannot be right,
a quiz without questions, and a cut record.

usage: results_read_back.py QELM-EDIT
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

FIELDS = ["date", "file", "record", "topic", "person", "start", "total", "correct", "wrong",
          "share", "mark"]

# Each quiz: topic, person, start, the three count lines, mark; then what the row holds for the
# counts and the share (None: empty).
QUIZZES = [
    ("Физика", "Иванов Иван", "09:05:12", "8", "6", "2", "4", (8, 6, 2, 75)),
    ("История, право", 'Петрова "Аня"', "10:30", "3", "2", "1", "5", (3, 2, 1, 67)),
    (" с пробелами ", "Tab\tName", "", "0", "0", "0", "2", (0, 0, 0, None)),
    ("Химия;Биология", "Сидоров", "11:00", "12 ", "x", "-1", "", (None, None, 65535, None)),
    ("'\"", ",", '"', "$10", "8", "8", "отл.", (16, 8, 8, 50)),
    ('=HYPERLINK("http://x", "y")', "+1+1", "-", "4", "1", "1", "@SUM(A1)", (4, 1, 1, 25)),
    ("\tTab first", "-Вася-", "=", "3", "9", "0", "+", (3, 9, 0, None)),
]

# What a spreadsheet takes for a formula.
FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def journal(date, quizzes, tail=""):
    lines = [date]
    for q in quizzes:
        lines += ["Name tem: " + q[0], *q[1:7]]
    return ("\r\n".join(lines) + "\r\n" + tail).encode("cp866")


def expected_rows():
    rows = []
    for name, date, quizzes in JOURNALS:
        for k, q in enumerate(quizzes, 1):
            total, correct, wrong, share = q[7]
            rows.append({
                "date": date, "file": "user/" + name, "record": k,
                "topic": q[0], "person": q[1], "start": q[2],
                "total": total, "correct": correct, "wrong": wrong, "share": share,
                "mark": q[6],
            })
    return rows


JOURNALS = [
    ("0101.txt", "01.01.2025", QUIZZES[:3]),
    ("0201.txt", "02.01.2025, вторник", QUIZZES[3:5]),
    ("0301.txt", "-03.01", QUIZZES[5:]),
]
TEXT_FIELDS = ("date", "file", "topic", "person", "start", "mark")


def run(binary, folder, *args):
    done = subprocess.run([binary, "-C", folder, "results", *args], capture_output=True)
    return done.returncode, done.stdout, done.stderr.decode("utf-8")


def as_csv_text(row, guarded=True):
    """A row as the CSV reader gives it: every field a string, an empty number empty, a text
    that starts like a formula behind its guard."""
    def cell(f):
        value = "" if row[f] is None else str(row[f])
        if guarded and f in TEXT_FIELDS and value.startswith(FORMULA_STARTS):
            return "'" + value
        return value
    return [cell(f) for f in FIELDS]


def main():
    binary = sys.argv[1]
    failures = []

    def check(what, got, want):
        if got != want:
            failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")

    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "user"))
        for name, date, quizzes in JOURNALS:
            # The second journal ends inside a record, which is reported and left out.
            tail = "Name tem: cut\r\nП\r\n" if name == "0201.txt" else ""
            with open(os.path.join(folder, "user", name), "wb") as f:
                f.write(journal(date, quizzes, tail))
        want = expected_rows()

        status, out, err = run(binary, folder, "--format", "csv")
        check("csv status", status, 1)
        check("csv messages", [line.split(": ")[0] for line in err.splitlines()],
              ["user/0201.txt:5", "user/0201.txt:6", "user/0201.txt:7", "user/0201.txt:16",
               "user/0301.txt:13"])
        rows = list(csv.reader(io.StringIO(out.decode("utf-8"), newline=""), strict=True))
        check("csv heading", rows[0], FIELDS)
        check("csv rows", rows[1:], [as_csv_text(r) for r in want])
        check("csv record ends", out.count(b"\r\n"), len(want) + 1)

        status, raw, _ = run(binary, folder, "--raw")
        rows = list(csv.reader(io.StringIO(raw.decode("utf-8"), newline=""), strict=True))
        check("raw csv rows", rows[1:], [as_csv_text(r, guarded=False) for r in want])

        status, bom, _ = run(binary, folder, "--bom")  # CSV: the output is no terminal
        check("bom", bom[:3], b"\xef\xbb\xbf")
        check("bom rows", list(csv.reader(io.StringIO(bom.decode("utf-8-sig"), newline=""))),
              list(csv.reader(io.StringIO(out.decode("utf-8"), newline=""))))

        status, out, _ = run(binary, folder, "--format", "json")
        check("json status", status, 1)
        check("json", json.loads(out.decode("utf-8")), want)

    if failures:
        print("\n".join(failures))
        return 1
    print(f"{len(want)} rows read back from CSV and JSON")
    return 0


if __name__ == "__main__":
    sys.exit(main())
