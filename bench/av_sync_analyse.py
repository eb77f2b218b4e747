#!/usr/bin/env python3
"""Reads the sync benchmark's recordings and prints how far the sound is from the picture.

Per video frame the mean luma of the square's area and of the marker square's (FFmpeg's
signalstats) gives the flashes, at the presentation time of their first bright frame; the beeps
are where the sound's envelope first passes a third of the loudest beep, a marker beep having
twice the zero crossings of a plain one. Each flash is paired with the beep of its kind nearest
to where the closest marker flashes put it; offset = beep time - flash time, positive when the
sound is late.

    av_sync_analyse.py --square X,Y,W,H [--fps 30] [--period 2] [--mark 5] [--beep-hz 1000]
        [--resumes T1,T2,...] --recording NAME=MP4 [--sound NAME=MP4:WAV ...] --anchor NAME=MP4

--recording and --anchor take picture and sound from one file; --sound pairs a recording's
picture with the sound of another file (the WAV written beside the MP4), and also prints how far
the MP4's own sound lies from that file's: the lag that best lines up the two sounds around their
beeps (cross-correlation of the samples, to a fraction of a sample), positive when the MP4's is
late. Both hold what one source sent, so 0 ms is the limit. --resumes are the recording times (s)
of a recording's resumes: the offset's step is taken across each, and the drift is also fitted
within the stretches between them.
"""
import argparse
import array
import bisect
import json
import os
import statistics
import subprocess
import sys
import tempfile

FEW = 5  # flashes the start offset, and each side of a resume, is the median of
GUARD = 0.5  # s either side of a resume whose flashes are left out of its step
STEP = 0.010  # the largest step that counts as none: the recorder's sound comes in 10 ms buffers


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json",
                          path], check=True, capture_output=True).stdout
    return json.loads(out)


def stream_of(info, kind):
    """The first stream of a kind and where it starts on FFmpeg's decoding timeline, which
    begins at the file's start."""
    stream = next(s for s in info["streams"] if s["codec_type"] == kind)
    begin = float(info["format"].get("start_time", 0) or 0)
    return stream, float(stream.get("start_time", begin) or begin) - begin


def lumas(path, areas):
    """Per frame of the video: its time and the mean luma of each (x, y, w, h) area."""
    stream, _ = stream_of(probe(path), "video")
    num, den = (int(v) for v in stream["time_base"].split("/"))
    with tempfile.TemporaryDirectory() as folder:
        logs = [os.path.join(folder, f"{i}.txt") for i in range(len(areas))]
        chains = [f"[in{i}]crop={w}:{h}:{x}:{y},signalstats,"
                  f"metadata=print:key=lavfi.signalstats.YAVG:file={log}"
                  for i, ((x, y, w, h), log) in enumerate(zip(areas, logs))]
        graph = (f"[0:v:0]split={len(areas)}" + "".join(f"[in{i}]" for i in range(len(areas))) +
                 ";" + ";".join(c + ",nullsink" for c in chains[1:]) + ";" + chains[0] + "[out]")
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-filter_complex", graph,
                        "-map", "[out]", "-f", "null", "-"], check=True)
        columns = []
        for log in logs:
            times, values = [], []
            with open(log) as lines:
                for line in lines:
                    if line.startswith("frame:"):
                        times.append(int(line.split("pts:")[1].split()[0]) * num / den)
                    elif line.startswith("lavfi.signalstats.YAVG="):
                        values.append(float(line.split("=")[1]))
            columns.append(values)
    return times, list(zip(*columns))


def flashes(path, square, period):
    """(time, marker) of each flash, and the video's frame count."""
    x, y, w, h = square
    times, values = lumas(path, [square, (x + w + w // 2, y, w, h)])
    found = []
    lit = False
    for t, (main, marker) in zip(times, values):
        if main > 128 and not lit and (not found or t - found[-1][0] > period / 4):
            found.append([t, False])
        lit = main > 128
        if lit and marker > 128 and found:
            found[-1][1] = True
    return [tuple(f) for f in found], len(times)


def sound(path, rate=None):
    """The first channel's samples as FFmpeg decodes them (an MP4's edit list applied), the rate,
    and where the first sample lies on the file's timeline (s). `rate` resamples."""
    stream, start = stream_of(probe(path), "audio")
    resample = ["-ar", str(rate)] if rate else []
    raw = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-ac",
                          "1", *resample, "-f", "s16le", "-"], check=True,
                         capture_output=True).stdout
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 2 * 2])
    return samples, rate or int(stream["sample_rate"]), start


def beeps(path, period, beep_hz):
    """(onset time, marker) of each beep on the file's timeline, and the sound's length (s)."""
    samples, rate, start = sound(path)
    block = max(1, rate // 1000)
    peaks = [max(-min(samples[i:i + block]), max(samples[i:i + block]))
             for i in range(0, len(samples) - block + 1, block)]
    if not peaks or max(peaks) < 1000:
        return [], len(samples) / rate
    threshold = max(peaks) / 3
    span = int(rate * 0.010)  # well within the 20 ms beep
    marker_crossings = 1.5 * 2 * beep_hz * span / rate  # between a plain and a marker beep's
    found, skip_until = [], -1
    for b, peak in enumerate(peaks):
        if b < skip_until or peak < threshold:
            continue
        i = b * block
        while abs(samples[i]) < threshold:
            i += 1
        found.append((start + i / rate, crossings(samples[i:i + span], threshold / 4) >
                      marker_crossings))
        skip_until = b + int(period / 4 * 1000)
    return found, len(samples) / rate


def crossings(window, floor):
    """Zero crossings of the samples, those nearer zero than `floor` (a codec's noise) not
    counted as a side."""
    count, side = 0, 0
    for v in window:
        if abs(v) >= floor:
            now = 1 if v > 0 else -1
            count += side == -now
            side = now
    return count


def correlation(a, b, lag):
    """Sum of a[i] * b[i + lag] over a, b's samples outside it taken as silence."""
    return sum(v * b[i + lag] for i, v in enumerate(a) if 0 <= i + lag < len(b))


def envelope(x, block):
    return [max(abs(v) for v in x[i:i + block]) for i in range(0, len(x) - block + 1, block)]


def sound_lag(reference, other, beep_list, reach=0.1, windows=20):
    """How far `other`'s sound lies behind `reference`'s (s): the lag that best lines the two up
    over windows around the first beeps of `reference` (their onsets on its timeline), first on
    the sounds' 1 ms envelopes within `reach`, then sample by sample within 1.5 ms of that, the
    peak placed between samples by a parabola. None without beeps."""
    a, rate, a_start = sound(reference)
    b, _, b_start = sound(other, rate)
    span = int(rate * 0.040)  # the 20 ms beep with room either side
    block = max(1, rate // 1000)
    fine = int(rate * 0.0015)
    wide = int(rate * reach) // block * block + fine + block
    # b's timeline is a's shifted by the starts' difference: b's sample j is at a's j + delta.
    delta = round((b_start - a_start) * rate)
    pieces = []
    for t, _ in beep_list[:windows]:
        at = int((t - a_start) * rate) - span // 4
        if at < 0 or at + span > len(a):
            continue
        first = at - delta - wide
        near = [b[j] if 0 <= j < len(b) else 0 for j in range(first, first + span + 2 * wide)]
        pieces.append((a[at:at + span], near))
    if not pieces:
        return None
    # Lag k: a's sample i against near's i + wide + k, that is b's sample at + i - delta + k.
    coarse = [(envelope(piece, block), envelope(near, block)) for piece, near in pieces]
    steps = wide // block - 1
    best = max(range(-steps, steps + 1),
               key=lambda k: sum(correlation(pa, nb, k + wide // block) for pa, nb in coarse))
    scores = {}
    for k in range(best * block - fine, best * block + fine + 1):
        scores[k] = sum(correlation(piece, near, k + wide) for piece, near in pieces)
    peak = max(scores, key=scores.get)
    shift = 0.0
    if peak - 1 in scores and peak + 1 in scores:
        left, mid, right = scores[peak - 1], scores[peak], scores[peak + 1]
        if left - 2 * mid + right:
            shift = 0.5 * (left - right) / (left - 2 * mid + right)
    # The beep at a's sample i is b's sample i - delta + lag, which lies at a's i + lag on the
    # shared timeline: b is late by the lag.
    return (peak + shift) / rate


def nearest(sorted_times, t):
    at = bisect.bisect_left(sorted_times, t)
    near = [sorted_times[j] for j in (at - 1, at) if 0 <= j < len(sorted_times)]
    return min(near, key=lambda v: abs(v - t)) if near else None


def pair(flash_list, beep_list, period, mark):
    """(flash time, offset) for each flash with a beep of its kind where the marker flashes
    closest to it put it (within a quarter period): the median offset of the three nearest
    marker flashes to their nearest marker beeps, so that one beep taken for the wrong kind
    misleads none."""
    reach = mark * period / 2
    marker_beeps = [t for t, m in beep_list if m]
    guides = []  # (marker flash time, its offset)
    for t, m in flash_list:
        b = nearest(marker_beeps, t) if m else None
        if b is not None and abs(b - t) < reach:
            guides.append((t, b - t))
    kinds = {m: [t for t, k in beep_list if k == m] for m in (False, True)}
    out = []
    for t, m in flash_list:
        close = sorted(guides, key=lambda g: abs(g[0] - t))[:3]
        guess = t + (statistics.median(o for _, o in close) if close else 0.0)
        b = nearest(kinds[m], guess)
        if b is not None and abs(b - guess) < period / 4:
            out.append((t, b - t))
    return out


def steady(part, frame):
    """The pairs of a part within two frames of its median offset: a flash drawn late or a frame
    held up is left out of the fit."""
    if not part:
        return []
    middle = statistics.median(o for _, o in part)
    return [(t, o) for t, o in part if abs(o - middle) <= 2 * frame]


def slope(parts):
    """Least-squares slope of offset over time, each part about its own means (so that a step
    between parts does not tilt it)."""
    centred = []
    for part in parts:
        if len(part) >= 2:
            mt = sum(t for t, _ in part) / len(part)
            mo = sum(o for _, o in part) / len(part)
            centred += [(t - mt, o - mo) for t, o in part]
    var = sum(t * t for t, _ in centred)
    return sum(t * o for t, o in centred) / var if len(centred) >= 3 and var else None


def figures(name, flash_list, frames, beep_list, length, opts, resumes):
    pairs = pair(flash_list, beep_list, opts.period, opts.mark)
    offsets = [o for _, o in pairs]
    steps = []
    for r in resumes:
        before = [o for t, o in pairs if t < r - GUARD][-FEW:]
        after = [o for t, o in pairs if t > r + GUARD][:FEW]
        steps.append(statistics.median(after) - statistics.median(before)
                     if before and after else None)
    bounds = [float("-inf")] + list(resumes) + [float("inf")]
    frame = 1 / opts.fps
    parts = [steady([p for p in pairs if a <= p[0] < b], frame) for a, b in zip(bounds, bounds[1:])]
    whole = steady(pairs, frame)
    return {
        "name": name, "frames": frames, "length": length, "flashes": len(flash_list),
        "beeps": len(beep_list), "paired": len(pairs),
        "start": statistics.median(offsets[:FEW]) if offsets else None,
        "drift": slope([whole]), "drift_within": slope(parts),
        "strays": len(pairs) - len(whole),
        # Next flashes of a stretch a whole frame apart in offset: the picture's latency jumped.
        "flips": sum(1 for part in parts for (_, a), (_, b) in zip(part, part[1:])
                     if abs(abs(b - a) - frame) < 0.003),
        "low": min(offsets, default=None), "high": max(offsets, default=None), "steps": steps,
    }


def ms(v):
    return "-" if v is None else f"{v * 1000:+.1f}"


def per_hour(v):
    return "-" if v is None else f"{v * 3600 * 1000:+.1f}"


def difference(a, b):
    return None if a is None or b is None else a - b


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--square", required=True)
    parser.add_argument("--fps", type=float, default=30.0)
    parser.add_argument("--period", type=float, default=2.0)
    parser.add_argument("--mark", type=int, default=5)
    parser.add_argument("--beep-hz", type=float, default=1000.0)
    parser.add_argument("--resumes", default="")
    parser.add_argument("--recording", action="append", default=[])
    parser.add_argument("--sound", action="append", default=[])
    parser.add_argument("--anchor", required=True)
    opts = parser.parse_args()
    square = [int(v) for v in opts.square.split(",")]
    resumes = [float(v) for v in opts.resumes.split(",") if v]
    frame = 1 / opts.fps

    pictures = {}
    rows = []

    def add(name, video, sound_path, stops):
        if video not in pictures:
            pictures[video] = flashes(video, square, opts.period)
        flash_list, frames = pictures[video]
        beep_list, length = beeps(sound_path, opts.period, opts.beep_hz)
        rows.append(figures(name, flash_list, frames, beep_list, length, opts, stops))
        return beep_list

    for spec in opts.recording:
        name, path = spec.split("=", 1)
        add(name, path, path, resumes)
    lags = []
    for spec in opts.sound:
        name, paths = spec.split("=", 1)
        video, wav = paths.rsplit(":", 1)
        beep_list = add(name, video, wav, resumes)
        lags.append((name, sound_lag(wav, video, beep_list), len(beep_list)))
    name, path = opts.anchor.split("=", 1)
    add(name, path, path, [])
    anchor = rows[-1]

    print(f"offset = beep time - flash time, positive: the sound is late; 1 frame = "
          f"{frame * 1000:.1f} ms")
    print(f"{'':<32} {'frames':>6} {'sound s':>8} {'flashes':>7} {'beeps':>5} {'paired':>6} "
          f"{'start ms':>8} {'drift ms/h':>10} {'in stretches':>12}  {'offset range ms':<17} "
          f"{'flips':>5}  step at each resume ms")
    for f in rows:
        steps = " ".join(ms(s) for s in f["steps"]) or "-"
        span = f"{ms(f['low'])}..{ms(f['high'])}"
        print(f"{f['name']:<32} {f['frames']:>6} {f['length']:>8.2f} {f['flashes']:>7} "
              f"{f['beeps']:>5} {f['paired']:>6} {ms(f['start']):>8} {per_hour(f['drift']):>10} "
              f"{per_hour(f['drift_within']):>12}  {span:<17} {f['flips']:>5}  {steps}")
    print("flips: next flashes whose offsets differ by one frame (the picture's latency jumped)")
    print()
    print("against the anchor (recording - anchor):")
    for f in rows[:-1]:
        # A ratio only against a drift the anchor can tell from none.
        ratio = ("-" if f["drift"] is None or anchor["drift"] is None
                 or abs(anchor["drift"]) * 3600 < 0.001
                 else f"{abs(f['drift'] / anchor['drift']):.2f}")
        print(f"  {f['name']:<30} start {ms(difference(f['start'], anchor['start']))} ms, drift "
              f"{per_hour(difference(f['drift'], anchor['drift']))} ms/h, |drift| ratio {ratio}")
    for name, lag, count in lags:
        print()
        print(f"the MP4's sound against {name} (cross-correlation around the first "
              f"{min(count, 20)} beeps; positive: the MP4's is late): "
              f"{'-' if lag is None else f'{lag * 1000:+.3f}'} ms; the limit, one "
              "source's sound written twice: 0 ms")
    print()
    print(f"goal: |start offset| <= 1 frame ({frame * 1000:.1f} ms), |drift| <= 1 frame an hour, "
          f"no step after a resume (|step| <= {STEP * 1000:.0f} ms, a buffer of sound)")
    for f in rows:
        verdicts = []
        if f["start"] is not None:
            verdicts.append(f"start {'met' if abs(f['start']) <= frame else 'MISSED'}")
        if f["drift"] is not None:
            verdicts.append(f"drift {'met' if abs(f['drift']) * 3600 <= frame else 'MISSED'}")
        known = [s for s in f["steps"] if s is not None]
        if known:
            worst = max(known, key=abs)
            verdicts.append(f"largest step {ms(worst)} ms "
                            f"{'met' if abs(worst) <= STEP else 'MISSED'}")
        if f["strays"]:
            verdicts.append(f"{f['strays']} flashes over 2 frames from the median left out of "
                            "the drift")
        if f["paired"] < f["flashes"]:
            verdicts.append(f"{f['flashes'] - f['paired']} flashes without their beep")
        print(f"  {f['name']:<30} " + ", ".join(verdicts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
