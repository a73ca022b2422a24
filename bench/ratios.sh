#!/usr/bin/env bash
# Each speed goal as a ratio beside its peer, both measured in this run: the
# two sides run alternately, several rounds, and the medians are compared.
#   MIDI import of the 16-track file the import benchmark writes, against
#     Debian's midicsv converting the same file to text;
#   a 200-measure song with accompaniment rendered to a MIDI file by one
#     process, against Debian's mma on the same chords and length;
#   loading the song part of a large song against storing it;
#   the first paint of Welcome.qkn against Debian's rosegarden opening the
#     same song as a MIDI file (when installed: ./dev.sh bench installs it).
#   a shift+wheel step (the next measures) in the piano roll over songs of
#     1000 and 8000 measures with lyrics and chords, against a shift+wheel
#     step in rosegarden's matrix editor on the same songs as MIDI files; and
#     our plain wheel's steps (the rows) with the slowest of them.
# Prints the table and writes it to <build dir>/bench-ratios.txt.
#   bench/ratios.sh [build dir] [rounds]   (default: build/release, 7 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
rounds=${2:-7}
for b in midiimport_bench sequencer_bench songformat_bench score_bench; do
  [ -x "$dir/bench/$b" ] || { echo "no $dir/bench/$b: build the benchmarks first (./dev.sh bench)" >&2; exit 1; }
done
for p in midicsv mma /usr/bin/time; do
  command -v "$p" >/dev/null || { echo "$p is not installed (Debian package $(basename "$p"))" >&2; exit 1; }
done
python3 - "$dir" "$rounds" <<'PY'
import json, os, statistics, subprocess, sys, tempfile, time

build, rounds = sys.argv[1], int(sys.argv[2])
bench = os.path.join(build, "bench")
tmp = tempfile.mkdtemp(prefix="qk-ratios-")

def process(cmd):
    """Wall and CPU seconds of one run of a program (its output discarded)."""
    t = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    if status != 0:
        sys.exit("failed: " + " ".join(cmd))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss

def gbench(program, pattern, min_time="0.3"):
    """Median real and CPU time (seconds) of the benchmarks matching the pattern."""
    out = subprocess.run([os.path.join(bench, program), "--benchmark_filter=" + pattern,
                          "--benchmark_min_time=" + min_time, "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    result = {}
    for b in json.loads(out)["benchmarks"]:
        if "real_time" not in b or b.get("run_type") == "aggregate":
            continue  # the fitted complexity and other summaries
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        result[b["name"]] = (b["real_time"] * scale, b["cpu_time"] * scale, b.get("file_kb", 0.0))
    return result

lines = []
def report(name, ours, peer, peerName, unit="ms"):
    ratio = ours / peer if peer > 0 else float("nan")
    lines.append("%-44s ours %8.2f %s  %-8s %8.2f %s  ratio %.3f" % (name, ours * 1e3, unit, peerName, peer * 1e3, unit, ratio))

# MIDI import against midicsv: one process each, the file in, the song (or the
# text file) out; wall time, CPU time and peak memory (by /usr/bin/time).
midi = os.path.join(bench, "midiimport-16-tracks.mid")
subprocess.run([os.path.join(bench, "midiimport_bench"), "--write-file"], check=True)
def peakKb(cmd):
    """Peak resident memory (KB) of one run, as /usr/bin/time reads it."""
    p = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True, check=True)
    return int(p.stderr.strip().splitlines()[-1])
ours, oursCpu, oursRss, peer, peerCpu, peerRss = [], [], [], [], [], []
ourCmd = [os.path.join(bench, "midiimport_bench"), "--import", midi]
peerCmd = ["midicsv", midi, os.path.join(tmp, "out.csv")]
for _ in range(rounds):
    for cmd, wallList, cpuList, rssList in ((ourCmd, ours, oursCpu, oursRss), (peerCmd, peer, peerCpu, peerRss)):
        wall, cpu, _ = process(cmd)
        wallList.append(wall); cpuList.append(cpu)
        rssList.append(peakKb(cmd))
kb = os.path.getsize(midi) // 1024
report("MIDI import %d KB, 16 tracks (wall)" % kb, statistics.median(ours), statistics.median(peer), "midicsv")
report("MIDI import %d KB, 16 tracks (CPU)" % kb, statistics.median(oursCpu), statistics.median(peerCpu), "midicsv")
lines.append("%-44s ours %8.1f MB  midicsv  %8.1f MB  ratio %.3f" % (
    "MIDI import peak memory (whole process)", max(oursRss) / 1024, max(peerRss) / 1024, max(oursRss) / max(peerRss)))
# The import's own memory, read inside that process: its peak above what the
# process held before the import (the file's chunks included), and what the
# song keeps resident per note and per item (note or event).
out = subprocess.run(ourCmd, check=True, capture_output=True, text=True).stdout.split()
notes, events, before, after, peakKbOwn, anon = (int(out[i]) for i in (0, 2, 4, 6, 8, 10))
lines.append("%-44s ours %8.1f MB  (process before the import %.1f MB)" % (
    "MIDI import, its own peak (file included)", (peakKbOwn - before) / 1024, before / 1024))
lines.append("%-44s %.0f bytes per note, %.0f per item (%d notes, %d events; heap and pools: %.1f MB)" % (
    "MIDI import, the song resident", anon * 1024 / notes, anon * 1024 / (notes + events), notes, events,
    anon / 1024))
inproc = statistics.median([gbench("midiimport_bench", "^BM_ImportMidiFile$")["BM_ImportMidiFile"][1]
                            for _ in range(3)])
lines.append("%-44s ours %8.2f ms  (in one process, again and again, the last song freed each time)" % (
    "MIDI import, Google Benchmark (CPU)", inproc * 1e3))
# Linear in the size: the time per KB of files 0.1, 1 and 10 times as large.
sizes = gbench("midiimport_bench", "^BM_ImportMidiData/(560|5600|56000)$", "0.2")
perKb = []
for arg, factor in (("560", "0.1x"), ("5600", "1x"), ("56000", "10x")):
    _, cpu, fileKb = sizes["BM_ImportMidiData/" + arg]
    perKb.append("%s (%.0f KB) %.1f us/KB" % (factor, fileKb, cpu * 1e6 / fileKb))
lines.append("%-44s %s" % ("MIDI import time per KB of file", ",  ".join(perKb)))

# Accompaniment: 200 measures, a chord every two beats, rendered to a file.
song = os.path.join(tmp, "song.mma")
chords = ["C", "F", "G7", "Am", "Dm", "E7", "Bb", "Cmaj7"]
with open(song, "w") as f:
    f.write("Tempo 120\nGroove 50sRock\n")
    for m in range(200):
        f.write("%d %s %s\n" % (m + 1, chords[m % 8], chords[(m * 5 + 3) % 8]))
ours, oursCpu, peer, peerCpu = [], [], [], []
for _ in range(rounds):
    wall, cpu, _ = process([os.path.join(bench, "sequencer_bench"), "--render", os.path.join(tmp, "ours.mid")])
    ours.append(wall); oursCpu.append(cpu)
    wall, cpu, _ = process(["mma", "-f", os.path.join(tmp, "mma.mid"), song])
    peer.append(wall); peerCpu.append(cpu)
report("accompaniment 200 measures to a file (wall)", statistics.median(ours), statistics.median(peer), "mma")
report("accompaniment 200 measures to a file (CPU)", statistics.median(oursCpu), statistics.median(peerCpu), "mma")

# Song file: load against store, the same song, CPU time in one process each round.
load, store = [], []
for _ in range(rounds):
    r = gbench("songformat_bench", "^BM_(LoadOrdered|Store)/", "0.1")
    load.append(r["BM_LoadOrdered/20000"][1]); store.append(r["BM_Store/20000"][1])
report("song load against store (CPU)", statistics.median(load), statistics.median(store), "store")

# Score layout, linear in the measures: the time per measure of songs 1, 4
# and 16 times as long.
layout = gbench("score_bench", "^BM_ScoreLayout/(250|1000|4000)$", "0.2")
perMeasure = ["%s measures %.2f us" % (n, layout["BM_ScoreLayout/" + n][1] * 1e6 / int(n)) for n in ("250", "1000", "4000")]
lines.append("%-44s %s" % ("score layout time per measure", ",  ".join(perMeasure)))

# Start-up: from exec until the window titled with the song is mapped and
# painted, each in an Xvfb and a home of its own, alternately.
import shutil
if shutil.which("rosegarden") and os.path.exists(os.path.join(bench, "program_bench")):
    welcome = os.path.join(build, "Quintalark", "Samples", "Welcome.qkn")
    mid = os.path.join(tmp, "welcome.mid")
    subprocess.run([os.path.join(bench, "sequencer_bench"), "--write-midi", welcome, mid], check=True)
    ours, peer = [], []
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    def firstPaint(cmd):
        out = subprocess.run(cmd, check=True, capture_output=True, text=True, env=env).stdout
        return float(out.split()[-1]) / 1e3
    for _ in range(min(rounds, 5)):
        ours.append(firstPaint([os.path.join(bench, "program_bench"), "--once"]))
        peer.append(firstPaint([os.path.join(bench, "program_bench"), "--peer", "welcome.mid - Rosegarden",
                                "rosegarden", mid]))
    report("first paint of Welcome (wall)", statistics.median(ours), statistics.median(peer), "rosegrdn")
    # Resident memory 3 s after the start, the song shown and nothing played.
    ours, peer = [], []
    for _ in range(min(rounds, 3)):
        ours.append(firstPaint([os.path.join(bench, "program_bench"), "--resident", "--once"]))
        peer.append(firstPaint([os.path.join(bench, "program_bench"), "--resident", "--peer",
                                "welcome.mid - Rosegarden", "rosegarden", mid]))
    # (firstPaint reads the printed figure in thousands; report prints it back.)
    report("resident 3 s after the start of Welcome", statistics.median(ours), statistics.median(peer), "rosegrdn",
           unit="MB")
else:
    lines.append("first paint against rosegarden: not measured (rosegarden is not installed)")

# Wheel steps in the piano roll over long songs, each from the wheel event to
# the end of the repaint it causes, seen from outside the program (XTest and
# XDamage), beside the same steps in rosegarden's matrix editor.
wheel = os.path.join(bench, "wheel_bench")
if shutil.which("rosegarden") and os.path.exists(wheel):
    def steps(mode, song, axis, count):
        """Each step's seconds (below 0: it never came to rest), or nothing (and the reason noted) when
        the editor did not open."""
        run = subprocess.run([wheel, mode, song, axis, str(count)], capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("%s on %s: %s" % (mode[2:], os.path.basename(song), run.stderr.strip()))
            return []
        return [float(t) / 1e3 for t in run.stdout.split()]
    failures = []
    for measures in (1000, 8000):
        qkn = os.path.join(tmp, "long%d.qkn" % measures)
        mid = os.path.join(tmp, "long%d.mid" % measures)
        subprocess.run([wheel, "--write-song", str(measures), qkn], check=True)
        subprocess.run([os.path.join(bench, "sequencer_bench"), "--write-midi", qkn, mid], check=True)
        ours, peer, rows = [], [], []
        for _ in range(min(rounds, 3)):
            ours += steps("--ours", qkn, "h", 12)
            peer += steps("--rosegarden", mid, "h", 12)
            rows += steps("--ours", qkn, "v", 20)
        restless = sum(t < 0 for t in rows)
        ours, peer, rows = ([t for t in side if t >= 0] for side in (ours, peer, rows))
        if ours and peer:
            report("piano roll shift+wheel step, %d measures" % measures, statistics.median(ours),
                   statistics.median(peer), "rosegrdn")
        else:
            lines.append("piano roll shift+wheel step, %d measures: not measured (%s)" % (
                measures, "; ".join(failures) or "no step came to rest"))
        if rows:
            lines.append("%-44s ours %8.2f ms  worst %8.2f ms of %d steps, %d never at rest (goal: none over 50 ms)" % (
                "piano roll wheel step, %d measures" % measures, statistics.median(rows) * 1e3, max(rows) * 1e3,
                len(rows), restless))
        else:
            lines.append("piano roll wheel step, %d measures: not measured (%s)" % (
                measures, "; ".join(failures) or "no step came to rest"))
        failures.clear()
else:
    lines.append("piano roll wheel steps: not measured (rosegarden or wheel_bench is missing)")

text = "\n".join(lines) + "\n"
print(text, end="")
with open(os.path.join(build, "bench-ratios.txt"), "w") as f:
    f.write(text)
for name in os.listdir(tmp):
    os.remove(os.path.join(tmp, name))
os.rmdir(tmp)
PY
