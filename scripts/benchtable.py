#!/usr/bin/env python3
"""Runs the benchmark programs and prints one table of their results.

    benchtable.py run BIN_DIR OUT_DIR [--repetitions N] [-- EXTRA_ARGS...]
    benchtable.py table OUT_DIR

`run` starts every benchmark of every bench_* program in BIN_DIR in a process of its own
(--benchmark_filter on its exact name) with N repetitions, keeps each program's JSON output
and log in OUT_DIR, reads the process's peak resident set from wait4(), then prints the
table. `table` prints the table again from a folder of results.

Figures in the table:
- median: Google Benchmark's median over the repetitions of the time per iteration (wall
  clock, or the manual time where a benchmark measures its own step), and the median CPU
  time of the process (every thread: the window's, the workers' and the embedded Firebird
  engine's; the benchmarks register with MeasureProcessCPUTime). For pandas the CPU time is
  that of its pivot_table calls, which the script measures itself.
- peak RSS: ru_maxrss of the benchmark's process, which is the larger of that process's own
  resident peak and that of any child it waited for (pandas runs as such a child). It covers
  everything the process did: Qt, the embedded engine and its page cache, making the test
  data when the program generates it, and every repetition.
- vs baseline: the ratio to the baseline measured in the same run, either another benchmark
  of the same program (its median) or a ratio the benchmark itself measures in turns inside
  each iteration (a counter, median over the repetitions).

Python standard library only.
"""

import json
import os
import re
import subprocess
import sys
import time
from pathlib import Path

# What each benchmark measures, keyed by program and by the benchmark's name without the
# suffixes Google Benchmark adds (iterations:, min_time:, manual_time).
#   op:       the operation as the table names it
#   size:     the data it works on; {counter} takes a counter of the result
#   base:     ("bench", NAME) the median of another benchmark of the program;
#             ("counter", WALL, CPU) ratios measured inside the benchmark; None: no baseline
#   cpu:      where the CPU figure comes from when not Google Benchmark's (a counter in ms)
#   role:     "baseline" for the baselines themselves
#   reps:     repetitions for this benchmark when it must run once in a fresh process
#   note:     counters worth a word in the notes column
CATALOGUE = {
    "bench_dataset": {
        "BM_RawOoApi/none:0": dict(op="Read end-of-day lines: bare loop over Firebird's OO API",
                                   size="100,000 lines, UTF8 file", role="baseline"),
        "BM_RawOoApi/none:1": dict(
            op="Read end-of-day lines: bare loop over Firebird's OO API, Windows-1254 decoded",
            size="100,000 lines, NONE file", role="baseline"),
        "BM_Dataset/none:0": dict(op="Read end-of-day lines through the dataset layer",
                                  size="100,000 lines, UTF8 file",
                                  base=("counter", "wall_vs_raw", "cpu_vs_raw")),
        "BM_Dataset/none:1": dict(op="Read end-of-day lines through the dataset layer",
                                  size="100,000 lines, NONE file",
                                  base=("counter", "wall_vs_raw", "cpu_vs_raw")),
    },
    "bench_backup": {
        "BM_Backup": dict(op="Company backup through the service manager, to a file",
                          size="{database_MiB:,} MiB database",
                          note=("backup_MiB", "{:.0f} MiB backup file")),
        "BM_Restore": dict(op="Company restore from the backup file into a new database",
                           size="{backup_MiB:,} MiB backup",
                           note=("restored_MiB", "{:.0f} MiB database")),
    },
    "bench_history": {
        "BM_OpenHistory": dict(op="\"Değişiklik Geçmişi\" from Ayarlar until its first page is up",
                               size="1,000,000 history entries",
                               note=("rows", "{:.0f} saves on screen")),
        "BM_OpenRecordHistory": dict(op="\"Değişiklik Geçmişi\" of one record from the list",
                                     size="1,000,000 history entries",
                                     note=("rows", "{:.0f} saves")),
    },
    "bench_charsets": {
        "BM_ReadUtf8File": dict(op="Read lines with Turkish notes from a UTF8 file",
                                size="100,000 lines"),
        "BM_ReadNoneFile": dict(op="Read the same lines from a NONE (Windows-1254) file",
                                size="100,000 lines"),
    },
    "bench_endofday": {
        "BM_CreateRecord/records:0": dict(op="Create a record with 300 active items",
                                          size="300 items, empty file", role="baseline"),
        "BM_CreateRecord/records:100000": dict(op="Create a record with 300 active items",
                                               size="300 items, 100,000 records",
                                               base=("bench", "BM_CreateRecord/records:0")),
        "BM_LiveCellWrite/records:0": dict(op="One amount typed in the entry form",
                                           size="empty file"),
        "BM_LiveCellWrite/records:100000": dict(op="One amount typed in the entry form",
                                                size="100,000 records"),
        "BM_SaveRecord/records:0": dict(op="\"Kaydet\" of a new record, every line with an amount",
                                        size="300 lines, empty file"),
        "BM_SaveRecord/records:100000": dict(
            op="\"Kaydet\" of a new record, every line with an amount",
            size="300 lines, 100,000 records"),
        "BM_OpenList": dict(op="Open the list until its first rows are painted",
                            size="{rows:,} records", base=("bench", "BM_ListParts/part:2")),
        "BM_ListParts/part:0": dict(op="List: fetch of every row (ordered by the program)",
                                    size="100,000 records", base=("bench", "BM_ListParts/part:2")),
        "BM_ListParts/part:1": dict(op="List: the server's count", size="100,000 records"),
        "BM_ListParts/part:2": dict(op="List: fetch of every row without ORDER BY",
                                    size="100,000 records", role="baseline"),
        "BM_EditFromList": dict(op="\"Düzenle\" from the list until the form is up",
                                size="100,000 records, the last in the list's order",
                                base=("bench", "BM_CreateRecord/records:0")),
        "BM_EditAndCancelFromList": dict(op="\"Düzenle\" from the list, cancelled at once",
                                         size="100,000 records"),
        "BM_Export": dict(op="List window: \"Excel'e Aktar >>\"", size="{rows:,} rows",
                          note=("file_MiB", "{:.1f} MiB file")),
        "BM_PostLineAmount/lines:10": dict(
            op="A line's amount posted, its row found by key and old values",
            size="2,000 posts, record of 10 lines",
            base=("counter", "wall_vs_key_only", "cpu_vs_key_only")),
    },
    "bench_grid": {
        "BM_RereadSortedWithFooter": dict(op="Grid: re-read, own order, footer sums",
                                          size="{rows:,} lines"),
        "BM_SortByAmountHeader": dict(op="Grid: click on the amount header",
                                      size="100,000 lines"),
        "BM_FilterWithFooter": dict(op="Grid: header filter, footer following it",
                                    size="100,000 lines"),
        "BM_FilterDropDownValues": dict(op="Grid: values of a filter drop-down",
                                        size="100,000 lines"),
    },
    "bench_missingdays": {
        "BM_Statement/days:31": dict(op="Missing register-days: the statement, one month",
                                     size="15 registers, {records:,} records"),
        "BM_Statement/days:1096": dict(op="Missing register-days: the statement, three years",
                                       size="15 registers, {records:,} records",
                                       note=("rows", "{:,.0f} rows")),
        "BM_WindowListele": dict(op="\"Eksik Gün Sonları\": \"Listele\" over three years",
                                 size="{rows:,} rows"),
    },
    "bench_pivot": {
        "BM_RawFetch": dict(op="Report statement: bare fetch", size="{rows:,} lines",
                            role="baseline"),
        "BM_DatasetFetch": dict(op="Report statement fetched into a dataset",
                                size="{rows:,} lines",
                                base=("counter", "wall_vs_raw_fetch", "cpu_vs_raw_fetch")),
        "BM_PivotBuild": dict(op="Report pivot built from the fetched rows",
                              size="{rows:,} lines", base=("bench", "BM_PandasPivotTable/notes:1"),
                              also=("BM_PandasPivotTable/notes:0", "pandas amounts only"),
                              note=("lines", "{:,.0f} lines"), note2=("columns", "× {:.0f} columns")),
        "BM_PandasPivotTable/notes:0": dict(
            op="pandas pivot_table on the same rows, amounts only (peer)", size="{rows:,} lines",
            cpu="pandas_cpu_ms", note=("result_rows", "{:,.0f} rows"),
            note2=("result_columns", "× {:.0f} columns")),
        "BM_PandasPivotTable/notes:1": dict(
            op="pandas pivot_table on the same rows, amounts and first note (peer)",
            size="{rows:,} lines", role="baseline", cpu="pandas_cpu_ms",
            note=("result_rows", "{:,.0f} rows"), note2=("result_columns", "× {:.0f} columns")),
        "BM_ListeleToPaintedGrid": dict(op="Pivot grid: fetch, build and paint",
                                        size="{lines:,} pivot lines",
                                        base=("counter", "wall_vs_raw_fetch", "cpu_vs_raw_fetch")),
        "BM_GridScrollPaint": dict(op="Pivot grid: one scrolled picture",
                                   size="{lines:,} pivot lines"),
    },
    "bench_report": {
        "BM_ListeleToPaintedPivot": dict(op="Report window: \"Listele\" to the painted pivot",
                                         size="{rows:,} lines",
                                         base=("counter", "listele_vs_raw", "listele_cpu_vs_raw"),
                                         note=("longest_ui_pause_ms",
                                               "longest UI pause {:.0f} ms")),
    },
    "bench_reportchart": {
        "BM_ChartTotals/year:0": dict(op="Report chart: net totals per day and register",
                                      size="{rows:,} lines, 3 years",
                                      note=("points", "{:,.0f} points")),
        "BM_ChartTotals/year:1": dict(op="Report chart: net totals per day and register",
                                      size="{rows:,} lines, one year",
                                      note=("points", "{:,.0f} points")),
        "BM_ChartDraw/year:0": dict(op="Report chart: lines built and painted",
                                    size="{points:,} points, 3 years",
                                    note=("build_ms", "lines built in {:.1f} ms")),
        "BM_ChartDraw/year:1": dict(op="Report chart: lines built and painted",
                                    size="{points:,} points, one year",
                                    note=("build_ms", "lines built in {:.1f} ms")),
    },
    "bench_serverlogin": {
        "BM_ServerLogin/made:0": dict(
            op="Server login: company file asked for under each spelling (file named .Fdb)",
            size="one company file", base=("counter", "wall_vs_single", "cpu_vs_single")),
        "BM_ServerLogin/made:1": dict(
            op="Server login: company file asked for under each spelling (file named .FDB)",
            size="one company file", base=("counter", "wall_vs_single", "cpu_vs_single")),
    },
    "bench_xls": {
        "BM_ExportMemory": dict(op=".xls: model walk and writing, first run of a process",
                                size="60,000 rows × 6", reps=1),
        "BM_SheetFromModel": dict(op=".xls: sheet from the item model", size="60,000 rows × 6"),
        "BM_WriteWorkbook": dict(op=".xls: writing the file", size="60,000 rows × 6"),
        "BM_Export": dict(op=".xls: model walk and writing", size="60,000 rows × 6"),
    },
}

SUFFIX = re.compile(r"/(iterations:\d+|min_time:[0-9.]+|repeats:\d+|process_time|manual_time|real_time)")


def key_of(name):
    return SUFFIX.sub("", name)


def list_benchmarks(program, extra):
    out = subprocess.run([str(program), "--benchmark_list_tests=true", *extra],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         check=True)
    return [line.strip() for line in out.stdout.splitlines() if line.strip()]


def run_one(program, name, index, out_dir, repetitions, extra):
    """Runs one benchmark in a process of its own; returns its record for summary.json."""
    stem = f"{program.name}.{index:02d}"
    json_file = out_dir / f"{stem}.json"
    log_file = out_dir / f"{stem}.log"
    cmd = [str(program), f"--benchmark_filter=^{re.escape(name)}$",
           f"--benchmark_repetitions={repetitions}",
           f"--benchmark_out={json_file}", "--benchmark_out_format=json", *extra]
    started = time.monotonic()
    with open(log_file, "w") as log:
        proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    return {
        "program": program.name,
        "name": name,
        "json": json_file.name,
        "log": log_file.name,
        "exit": proc.returncode,
        "peak_rss_kib": usage.ru_maxrss,
        "seconds": round(time.monotonic() - started, 1),
    }


def load_average():
    try:
        return Path("/proc/loadavg").read_text().split()[:3]
    except OSError:
        return []


def run(bin_dir, out_dir, repetitions, extra):
    out_dir.mkdir(parents=True, exist_ok=True)
    programs = sorted(p for p in bin_dir.glob("bench_*") if os.access(p, os.X_OK))
    if not programs:
        sys.exit(f"no bench_* programs in {bin_dir}")
    summary = {"started": time.strftime("%Y-%m-%d %H:%M:%S %Z"), "load_before": load_average(),
               "repetitions": repetitions, "runs": []}
    for program in programs:
        known = CATALOGUE.get(program.name, {})
        for index, name in enumerate(list_benchmarks(program, extra)):
            reps = known.get(key_of(name), {}).get("reps", repetitions)
            print(f"-- {program.name} {name} ...", end="", flush=True)
            record = run_one(program, name, index, out_dir, reps, extra)
            print(f" {record['seconds']} s, exit {record['exit']}", flush=True)
            summary["runs"].append(record)
            (out_dir / "summary.json").write_text(json.dumps(summary, indent=1))
    summary["load_after"] = load_average()
    summary["finished"] = time.strftime("%Y-%m-%d %H:%M:%S %Z")
    (out_dir / "summary.json").write_text(json.dumps(summary, indent=1))
    return summary


# --- the table

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}


def result_of(out_dir, record):
    """The median row (or the only run) and the list of runs of one benchmark."""
    path = out_dir / record["json"]
    if not path.exists():
        return None, []
    try:
        rows = json.loads(path.read_text()).get("benchmarks", [])
    except ValueError:
        # A program that died while writing leaves a file cut short.
        return None, []
    runs = [r for r in rows if r.get("run_type") == "iteration" and not r.get("error_occurred")]
    medians = [r for r in rows if r.get("aggregate_name") == "median"]
    errors = [r for r in rows if r.get("error_occurred")]
    if errors:
        return {"error": errors[0].get("error_message", "error")}, runs
    if medians:
        return medians[0], runs
    return (runs[0] if runs else None), runs


def ms(row, field):
    return row[field] * TO_MS[row.get("time_unit", "ns")]


def fmt_time(milliseconds):
    if milliseconds is None:
        return "—"
    if milliseconds >= 1000:
        return f"{milliseconds / 1000:.2f} s"
    if milliseconds >= 10:
        return f"{milliseconds:.0f} ms"
    if milliseconds >= 1:
        return f"{milliseconds:.1f} ms"
    return f"{milliseconds * 1000:.0f} µs"


def fmt_size(template, row):
    try:
        return template.format(**{k: int(round(v)) for k, v in row.items()
                                  if isinstance(v, (int, float))})
    except (KeyError, ValueError):
        return re.sub(r"\{[^}]*\}", "?", template)


def machine():
    model, cores = "?", 0
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name") and model == "?":
                model = line.split(":", 1)[1].strip()
            if line.startswith("processor"):
                cores += 1
    except OSError:
        pass
    memory = "?"
    try:
        free = subprocess.run(["free", "-h"], stdout=subprocess.PIPE, text=True).stdout
        for line in free.splitlines():
            if line.startswith("Mem:"):
                memory = line.split()[1]
    except OSError:
        pass
    return f"{model}, {cores} cores, {memory} memory (free -h)"


def table(out_dir):
    summary = json.loads((out_dir / "summary.json").read_text())
    results = {}
    for record in summary["runs"]:
        row, runs = result_of(out_dir, record)
        results[(record["program"], key_of(record["name"]))] = (record, row, runs)

    def described(program, key):
        return CATALOGUE.get(program, {}).get(key, {})

    def medians(program, key):
        entry = results.get((program, key))
        if not entry or not entry[1] or "error" in entry[1]:
            return None, None
        row = entry[1]
        cpu_counter = described(program, key).get("cpu")
        cpu = row.get(cpu_counter) if cpu_counter else ms(row, "cpu_time")
        return ms(row, "real_time"), cpu

    lines = [
        "| operation | size | median | median CPU | runs | peak RSS | vs baseline | CPU vs baseline | notes |",
        "|---|---|---:|---:|---:|---:|---:|---:|---|",
    ]
    for record in summary["runs"]:
        program, key = record["program"], key_of(record["name"])
        info = described(program, key)
        _, row, runs = results[(program, key)]
        op = info.get("op", f"{program} {key}")
        peak = f"{record['peak_rss_kib'] / 1024:.0f} MiB"
        if row is None or "error" in row:
            why = row["error"] if row else f"no result (exit {record['exit']}, see {record['log']})"
            lines.append(f"| {op} | {info.get('size', '')} | failed: {why} | | | {peak} | | | |")
            continue
        wall, cpu = medians(program, key)
        iterations = runs[0]["iterations"] if runs else row.get("iterations", 1)
        count = f"{len(runs)} × {iterations}" if runs else "1"
        ratio, cpu_ratio = "—", "—"
        base = info.get("base")
        if info.get("role") == "baseline":
            ratio = cpu_ratio = "baseline"
        elif base and base[0] == "bench":
            base_wall, base_cpu = medians(program, base[1])
            if base_wall:
                ratio = f"{wall / base_wall:.2f}×"
            if base_cpu and cpu is not None:
                cpu_ratio = f"{cpu / base_cpu:.2f}×"
        elif base and base[0] == "counter":
            if base[1] in row:
                ratio = f"{row[base[1]]:.2f}×"
            if len(base) > 2 and base[2] in row:
                cpu_ratio = f"{row[base[2]]:.2f}×"
        notes = []
        if "also" in info:
            also_wall, also_cpu = medians(program, info["also"][0])
            if also_wall and also_cpu:
                notes.append(f"{wall / also_wall:.2f}× (CPU {cpu / also_cpu:.2f}×) "
                             f"{info['also'][1]}")
        for which in ("note", "note2"):
            if which in info and info[which][0] in row:
                notes.append(info[which][1].format(row[info[which][0]]))
        if record["exit"] != 0:
            notes.append(f"process ended with {record['exit']}, see {record['log']}")
        if runs:
            times = sorted(ms(r, "real_time") for r in runs)
            if len(times) > 1:
                notes.insert(0, f"range {fmt_time(times[0])}–{fmt_time(times[-1])}")
        lines.append(
            f"| {op} | {fmt_size(info.get('size', ''), row)} | {fmt_time(wall)} | "
            f"{fmt_time(cpu)} | {count} | {peak} | {ratio} | {cpu_ratio} | {'; '.join(notes)} |")
    head = [
        f"Run {summary.get('started', '?')} – {summary.get('finished', '?')}, "
        f"{summary.get('repetitions', '?')} repetitions per benchmark, each benchmark in a "
        f"process of its own.",
        f"Machine: {machine()}. Load average before: {' '.join(summary.get('load_before', []))}, "
        f"after: {' '.join(summary.get('load_after', []))}.",
        "",
    ]
    text = "\n".join(head + lines) + "\n"
    (out_dir / "table.md").write_text(text)
    return text


def main(argv):
    if len(argv) >= 3 and argv[1] == "table":
        sys.stdout.write(table(Path(argv[2])))
        return 0
    if len(argv) >= 4 and argv[1] == "run":
        bin_dir, out_dir = Path(argv[2]), Path(argv[3])
        rest = argv[4:]
        extra = []
        if "--" in rest:
            extra = rest[rest.index("--") + 1:]
            rest = rest[:rest.index("--")]
        repetitions = 3
        if len(rest) >= 2 and rest[0] == "--repetitions":
            repetitions = int(rest[1])
        summary = run(bin_dir, out_dir, repetitions, extra)
        sys.stdout.write("\n" + table(out_dir))
        failed = [r for r in summary["runs"] if r["exit"] != 0]
        return 1 if failed else 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
