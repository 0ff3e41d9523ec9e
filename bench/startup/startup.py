#!/usr/bin/env python3
"""Start-up and memory of the application: time from the process's start to the first rendered home frame,
shared libraries loaded at that moment, and the peak resident memory of a 60 s headless home run.

usage: bench/startup/startup.py [BUILD_DIR] [--runs N] [--home-seconds S]
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time


def shared_libraries(pid):
    libs = set()
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            parts = line.split()
            if len(parts) >= 6 and ".so" in os.path.basename(parts[5]):
                libs.add(parts[5])
    return len(libs)


def libraries_before_main(binary):
    """What the dynamic loader maps before main (as ldd lists them)."""
    out = subprocess.run([binary], env={"LD_TRACE_LOADED_OBJECTS": "1"}, capture_output=True, text=True).stdout
    return sum(1 for line in out.splitlines() if line.strip())


def cpu_ms(pid):
    # utime and stime, in clock ticks, are fields 14 and 15 of /proc/PID/stat (after the command's name).
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def first_frame(binary, data_dir):
    """Milliseconds from launching to the "first frame rendered" log line, the process's CPU time by then
    (every thread; less sensitive to a busy machine), and the libraries mapped then."""
    with tempfile.TemporaryDirectory() as shots:
        args = [binary, "--headless", "--verbose", "--until", "2", "--data-dir", data_dir,
                # A screenshot after the first frame makes it draw that frame off-screen.
                "--screenshot-at", f"0={shots}/first.png"]
        start = time.perf_counter()
        proc = subprocess.Popen(args, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        elapsed, cpu, libs = None, None, None
        for line in proc.stderr:
            if "first frame rendered" in line:
                elapsed = (time.perf_counter() - start) * 1000
                cpu = cpu_ms(proc.pid)
                libs = shared_libraries(proc.pid)
                break
        proc.kill()
        proc.wait()
        return elapsed, cpu, libs


def home_run_peak_rss_mb(binary, data_dir, seconds):
    proc = subprocess.Popen([binary, "--headless", "--until", str(seconds), "--data-dir", data_dir],
                            stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    # This child's own figures (the earlier runs, which render, must not count): ru_maxrss is in KiB.
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    return usage.ru_maxrss / 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--home-seconds", type=float, default=60)
    a = ap.parse_args()
    binary = str(pathlib.Path(a.build) / "src" / "app" / "storywall")
    with tempfile.TemporaryDirectory() as tmp:
        # A data folder holding the first launch's files, so that every measured run is an ordinary start.
        data = os.path.join(tmp, "data")
        first_frame(binary, data)
        times, cpus, libs = [], [], None
        for _ in range(a.runs):
            t, c, n = first_frame(binary, data)
            if t is None:
                print("no first frame: run with --verbose did not log it", file=sys.stderr)
                return 1
            times.append(t)
            cpus.append(c)
            libs = n
        rss = home_run_peak_rss_mb(binary, os.path.join(tmp, "home"), a.home_seconds)
    print(f"start to first rendered home frame: median {statistics.median(times):.0f} ms "
          f"(min {min(times):.0f}, max {max(times):.0f}, {a.runs} runs); "
          f"CPU time by then: median {statistics.median(cpus):.0f} ms")
    print(f"shared libraries loaded before main: {libraries_before_main(binary)}, at the first frame: {libs}")
    print(f"peak RSS of a {a.home_seconds:g} s headless home run: {rss:.0f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
