#!/usr/bin/env bash
# Checks that every file includes what it uses. The builds hide a missing include: the
# precompiled header brings Asio, Beast and JSON into every file, and a unity build lets a file
# lean on the includes of the files before it. Here each C++ file of src/, tests/, bench/ and
# fuzz/ is compiled alone, with neither, and so is each header that has no source file of its own
# (every source file includes its own header first, which checks that one).
#
#   scripts/check-includes.sh [FILE...]      (every file by default)
#
# clang's syntax-only mode runs the whole front end (name lookup, template instantiation, the
# warnings, as errors) and emits no code: about a third of a full unoptimised compile of these
# files, which without the precompiled header would cost more than the rest of scripts/test.sh.
# The flags are the build's own, from build-includes/ (preset "includes", configured, never
# built). Runs one compiler per core; exits 1 when any file fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-includes
cmake --preset includes >"${TMPDIR:-/tmp}/kivano-includes-configure.$$" 2>&1 ||
  { cat "${TMPDIR:-/tmp}/kivano-includes-configure.$$"; exit 1; }
rm -f "${TMPDIR:-/tmp}/kivano-includes-configure.$$"

exec python3 - "$PWD" "$build" "$(nproc)" "$@" <<'EOF'
import concurrent.futures, json, os, shlex, subprocess, sys, time

source, build, jobs, only = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
folders = ("src/", "tests/", "bench/", "fuzz/")
started = time.monotonic()

def relative(path):
    return os.path.relpath(os.path.realpath(path), source)

def syntax_only(entry):
    """The entry's compile command without its output: the front end alone."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = args.index("-o")
    del args[out:out + 2]
    args.remove("-c")
    args.remove(entry["file"])
    return args + ["-fsyntax-only"]

entries = {}
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    name = relative(entry["file"])
    if name.startswith(folders):
        entries.setdefault(name, entry)  # a file built into two targets is checked once

checks = [(name, syntax_only(e) + [e["file"]], e["directory"]) for name, e in entries.items()]
# Headers without a source file of their own, with the flags of a source file that includes
# them (its include roots reach everything the header may include), else of one beside them.
headers = subprocess.run(["git", "ls-files", "--", *(f + "*.h" for f in folders)],
                         capture_output=True, text=True, check=True).stdout.split()
texts = {n: open(n, errors="replace").read() for n in entries}
for header in headers:
    if header == "src/pch.h" or os.path.exists(header[:-2] + ".cpp"):
        continue
    folder = os.path.dirname(header)
    suffix = "/".join(header.split("/")[-2:])
    users = sorted(n for n, text in texts.items() if f'/{suffix}"' in text or f'"{suffix}"' in text)
    if users:
        neighbour = entries[min(users, key=lambda n: (os.path.dirname(n) != folder, n))]
    else:
        while folder and not any(os.path.dirname(n) == folder for n in entries):
            folder = os.path.dirname(folder)
        neighbour = next(e for n, e in sorted(entries.items()) if os.path.dirname(n) == folder)
    checks.append((header, syntax_only(neighbour) + ["-x", "c++-header",
                   os.path.join(source, header)], neighbour["directory"]))
if only:
    wanted = {relative(f) for f in only}
    checks = [c for c in checks if c[0] in wanted]
    missing = wanted - {c[0] for c in checks}
    if missing:
        sys.exit("not a checked file: " + " ".join(sorted(missing)))

def run(check):
    name, args, directory = check
    done = subprocess.run(args, cwd=directory, capture_output=True, text=True)
    return name, done.returncode, done.stderr

failed = []
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    # The slowest first (the most lines of Asio and Beast sit behind the networking files), so the
    # last minutes are not spent on one long file alone.
    checks.sort(key=lambda c: -os.path.getsize(c[1][-1]))
    for name, code, errors in pool.map(run, checks):
        if code != 0:
            failed.append(name)
            print(f"FAILED {name}\n{errors}", flush=True)
seconds = time.monotonic() - started
print(f"includes: {len(checks)} files compiled alone, {len(failed)} failed ({seconds:.0f} s)")
sys.exit(1 if failed else 0)
EOF
