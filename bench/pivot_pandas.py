#!/usr/bin/env python3
"""Peer of the pivot benchmark: pandas.pivot_table on the same report rows, with the same row
fields (date, cash register, record note, adder) and column field (item).

Usage: pivot_pandas.py ROWS.csv [REPEATS] [amounts|cells]
  amounts  the amounts summed (the default)
  cells    what every cell of the report holds: the amounts summed and the first note
Prints one line of JSON: rows read, cells of the result, the seconds of every pivot_table
call, wall clock and CPU (reading the file is not timed), and the process's peak resident
set.
"""

import json
import resource
import sys
import time

import pandas as pd

ROW_FIELDS = ["tarih", "kasa", "gunsonu_not", "EKLEYEN"]
COLUMN_FIELD = "aciklama"


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    cells = len(sys.argv) > 3 and sys.argv[3] == "cells"
    # Texts are read as they are: an empty key stays a group of its own, as in the pivot
    # (pandas would drop NaN keys). Column names as the server spells them, matched without
    # regard to case.
    df = pd.read_csv(path, keep_default_na=False, dtype=str)
    df.columns = [c.lower() for c in df.columns]
    df = df.rename(columns={"tutar": "TUTAR", "ekleyen": "EKLEYEN"})
    df["TUTAR"] = pd.to_numeric(df["TUTAR"], errors="coerce")
    df["tarih"] = pd.to_datetime(df["tarih"], format="%Y-%m-%d", errors="coerce")
    if cells:
        # A line without a note has none to offer as the cell's first.
        df["notlar"] = df["notlar"].mask(df["notlar"] == "")
        values, aggfunc = ["TUTAR", "notlar"], {"TUTAR": "sum", "notlar": "first"}
    else:
        values, aggfunc = "TUTAR", "sum"
    times = []
    cpu = []
    result = None
    for _ in range(repeats):
        start, start_cpu = time.perf_counter(), time.process_time()
        result = pd.pivot_table(df, index=ROW_FIELDS, columns=COLUMN_FIELD, values=values,
                                aggfunc=aggfunc)
        times.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
    print(json.dumps({
        "rows": len(df),
        "result_rows": int(result.shape[0]),
        "result_columns": int(result.shape[1]),
        "seconds": times,
        "cpu_seconds": cpu,
        "pandas": pd.__version__,
        "peak_rss_kib": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss,
    }))


if __name__ == "__main__":
    main()
