#!/usr/bin/env python3
"""Reads .xls files with xlrd and prints, as one JSON array (one entry per file), every sheet
with every cell that is not empty: its type, value, number format, bold flag and colours, the
merged ranges and the column widths. A file xlrd cannot read gives {"error": "..."}."""

import json
import sys

import xlrd

TYPES = {
    xlrd.XL_CELL_EMPTY: "empty",
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "bool",
    xlrd.XL_CELL_ERROR: "error",
    xlrd.XL_CELL_BLANK: "blank",
}


def colour(book, index):
    rgb = book.colour_map.get(index)
    return None if rgb is None else "#%02x%02x%02x" % tuple(rgb)


def cell_json(book, sheet, r, c):
    cell = sheet.cell(r, c)
    xf = book.xf_list[cell.xf_index]
    font = book.font_list[xf.font_index]
    item = {
        "r": r,
        "c": c,
        "t": TYPES[cell.ctype],
        "v": cell.value,
        "fmt": book.format_map[xf.format_key].format_str,
        "bold": bool(font.bold),
        "color": colour(book, font.colour_index),
        "fill": colour(book, xf.background.pattern_colour_index)
        if xf.background.fill_pattern == 1 else None,
    }
    if cell.ctype == xlrd.XL_CELL_DATE:
        try:
            item["iso"] = xlrd.xldate.xldate_as_datetime(cell.value, book.datemode).isoformat()
        except xlrd.xldate.XLDateError:
            item["iso"] = None
    return item


def read(path):
    try:
        book = xlrd.open_workbook(path, formatting_info=True)
    except Exception as e:  # reported to the test, which fails on it
        return {"path": path, "error": "%s: %s" % (type(e).__name__, e)}
    sheets = []
    for sheet in book.sheets():
        cells = [cell_json(book, sheet, r, c)
                 for r in range(sheet.nrows) for c in range(sheet.ncols)
                 if sheet.cell_type(r, c) != xlrd.XL_CELL_EMPTY]
        sheets.append({
            "name": sheet.name,
            "nrows": sheet.nrows,
            "ncols": sheet.ncols,
            "cells": cells,
            "merged": [list(m) for m in sheet.merged_cells],
            "widths": {str(c): info.width for c, info in sheet.colinfo_map.items()},
        })
    return {"path": path, "sheets": sheets}


if __name__ == "__main__":
    json.dump([read(p) for p in sys.argv[1:]], sys.stdout, ensure_ascii=False)
