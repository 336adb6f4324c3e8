#!/usr/bin/env python3
"""Joins the truth (seconds a file) with the device's run (corpus_play's lines) and
prints a table and a summary. A file is "ok" when the device opened it, played it to its
end, its Length is within 1 % (or 50 ms) of the truth and the stream ended at Length."""
import os
import sys
from collections import Counter


def main(truth_path, device_path):
    truth = {}
    for line in open(truth_path, encoding="utf-8", errors="replace"):
        name, _, value = line.rstrip("\n").partition("\t")
        try:
            truth[name] = float(value) * 1000
        except ValueError:
            truth[name] = None
    rows = []
    for line in open(device_path, encoding="utf-8", errors="replace"):
        parts = line.rstrip("\n").split("\t")
        if len(parts) < 6:
            continue
        name, length, end, sound_end, reached, error = parts[0], int(parts[1]), int(parts[2]), int(parts[3]), parts[4] == "1", parts[5]
        ext = os.path.splitext(name)[1].lower().lstrip(".")
        derived = "/derived/" in name
        kind = ext + (" (derived)" if derived else "")
        true_ms = truth.get(name)
        if error:
            verdict = "error: " + error
        elif true_ms is None:
            verdict = "no truth"
        else:
            slack = max(true_ms * 0.01, 50)
            length_ok = abs(length - true_ms) <= slack
            end_ok = end == 0 or abs(end - length) <= max(length * 0.01, 50)
            verdict = "ok" if reached and length_ok and end_ok else (
                "off" if reached else "no end")
        rows.append((kind, name, true_ms, length, end, sound_end, verdict))

    print(f"{'file':48} {'truth s':>9} {'Length s':>9} {'diff %':>7} {'end s':>9}  verdict")
    for kind, name, true_ms, length, end, sound_end, verdict in rows:
        diff = f"{(length - true_ms) / true_ms * 100:+.2f}" if true_ms and length >= 0 else "-"
        t = f"{true_ms / 1000:.3f}" if true_ms is not None else "-"
        ln = f"{length / 1000:.3f}" if length >= 0 else "-"
        e = f"{end / 1000:.3f}" if end else "-"
        print(f"{os.path.basename(name)[:48]:48} {t:>9} {ln:>9} {diff:>7} {e:>9}  {verdict}")

    print()
    print("summary by kind (ok / all):")
    by_kind = Counter(r[0] for r in rows)
    ok_kind = Counter(r[0] for r in rows if r[6] == "ok")
    for kind in sorted(by_kind):
        print(f"  {kind:16} {ok_kind[kind]:3} / {by_kind[kind]}")
    print(f"  {'all':16} {sum(ok_kind.values()):3} / {len(rows)}")
    worst = [r for r in rows if r[6] == "ok" and r[2]]
    if worst:
        w = max(worst, key=lambda r: abs(r[3] - r[2]) / r[2])
        print(f"largest Length difference among ok files: {abs(w[3] - w[2]) / w[2] * 100:.2f} % ({os.path.basename(w[1])})")
    for r in rows:
        if r[6] != "ok":
            print(f"not ok: {os.path.basename(r[1])}: {r[6]}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
