#!/usr/bin/env python3
"""Mutation test of the lock annotations; scripts/lock-mutants.sh runs it (see there).

  lock_mutants.py list BUILD            one mutant id (file:line) a line
  lock_mutants.py run BUILD FILE:LINE   builds that mutant, prints "<result> <file:line>[: reason]"

A mutant makes one lock acquisition lock nothing: a lock object takes a fresh local mutex of the
same type instead of its own, or a lock statement (`x.lock();`, `ProcessEnd::Lock(x);`) is gone.
Its translation unit (for a header: the units that include it, until one fails) is compiled with
the build's own clang command, the mutated file swapped in through a VFS overlay, so the source
tree is never touched and mutants build side by side. Results:
  killed     a thread-safety error fails the build
  survived   it builds clean
  explained  it builds clean, and its line says why with a comment "// lock unseen: <why>"
  broken     it fails for another reason (the mutation itself is wrong: fix this script)
"""

import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

DIRS = ("camera", "discovery", "core", "feature")
# The lock types' own code: locking is what it implements.
SET_APART = {"core/Locks.h", "core/lifecycle/OwnedMutex.h", "core/lifecycle/ProcessEnd.h"}
MARKER = re.compile(r"//.*\block unseen:\s*(.*)$")

LOCK_TYPES = (r"(?:ScopedLock|UniqueLock|ConditionLock|SharedScopedLock"
              r"|std::(?:lock_guard|unique_lock|scoped_lock|shared_lock)"
              r"|boost::(?:lock_guard|unique_lock))")
# `[const] Lock<M> name(mutex[, more]);`, or with braces.
LOCK_OBJECT = re.compile(r"^(?P<lead>\s*)(?P<const>const\s+)?(?P<type>" + LOCK_TYPES + r"\s*<\s*(?P<mutex>[\w:]+)\s*>)"
                         r"\s+(?P<name>\w+)\s*(?P<open>[({])(?P<arg>[^,(){}]+)(?P<rest>[^;]*[)}]);")
# `x.lock();`, `x->lock();`, `ProcessEnd::Lock(x);` as a statement of its own.
LOCK_STATEMENT = re.compile(r"^\s*(?:[\w.>\-\[\]*()]+(?:\.|->)lock\(\)|ProcessEnd::Lock\([^;]*\));\s*$")


def code_part(line):
    return line.split("//", 1)[0]


def sources(root):
    for top in DIRS:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    rel = os.path.relpath(os.path.join(dirpath, name), root)
                    if rel not in SET_APART:
                        yield rel


def mutate(line):
    """The mutated line, or None when the line acquires no lock."""
    code = code_part(line)
    match = LOCK_OBJECT.match(code)
    if match:
        if "adopt_lock" in match.group("rest"):
            return None  # takes over a lock taken just before: that statement is the mutant
        return (f"{match.group('lead')}{match.group('mutex')} lockMutant; "
                f"{match.group('const') or ''}{match.group('type')} {match.group('name')}{match.group('open')}lockMutant"
                f"{match.group('rest')};\n")
    if LOCK_STATEMENT.match(code):
        return re.match(r"^\s*", line).group(0) + ";\n"
    return None


def list_mutants(root):
    for rel in sorted(sources(root)):
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                if mutate(line) is not None:
                    yield f"{rel}:{number}"


def compile_commands(build):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        return {os.path.normpath(e["file"]): e for e in json.load(f)}


def includers(build, header):
    """Translation units of the build whose last build read `header` (ninja's dependency log)."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True,
                         check=True).stdout
    units, current, sources_of = [], None, {}
    for line in out.splitlines():
        if line and not line.startswith(" "):
            current = line.split(":", 1)[0]
            sources_of[current] = []
        elif current is not None and line.strip():
            sources_of[current].append(os.path.normpath(line.strip()))
    for deps in sources_of.values():
        if header in deps and deps and deps[0].endswith(".cpp"):
            units.append(deps[0])
    return units


def syntax_command(entry, overlay):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == "-c":
            continue
        out.append(arg)
    return out[:1] + ["-fsyntax-only", "-ivfsoverlay", overlay] + out[1:], entry["directory"]


def run(root, build, mutant):
    rel, number = mutant.rsplit(":", 1)
    number = int(number)
    path = os.path.join(root, rel)
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    original = lines[number - 1]
    lines[number - 1] = mutate(original)
    marker = MARKER.search(original)
    commands = compile_commands(build)
    if rel.endswith(".cpp"):
        units = [path]
    else:
        stem = os.path.splitext(path)[0] + ".cpp"
        units = sorted(includers(build, path), key=lambda unit: (unit != stem, unit))
    units = [u for u in units if u in commands]
    if not units:
        return f"broken {mutant}: no translation unit of the build reads it"
    with tempfile.TemporaryDirectory(prefix="lock-mutant-") as tmp:
        mutated = os.path.join(tmp, os.path.basename(path))
        with open(mutated, "w", encoding="utf-8") as f:
            f.writelines(lines)
        overlay = os.path.join(tmp, "overlay.json")
        with open(overlay, "w", encoding="utf-8") as f:
            json.dump({"version": 0, "case-sensitive": "true", "roots": [{
                "name": os.path.dirname(path), "type": "directory",
                "contents": [{"name": os.path.basename(path), "type": "file",
                              "external-contents": mutated}]}]}, f)
        for unit in units:
            command, directory = syntax_command(commands[unit], overlay)
            done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
            if done.returncode == 0:
                continue
            if re.search(r"error: .*\[-Werror,-Wthread-safety", done.stderr):
                if marker:
                    return f"killed {mutant} (its 'lock unseen' comment is stale)"
                return f"killed {mutant}"
            first = next((l for l in done.stderr.splitlines() if "error:" in l), done.stderr.strip())
            return f"broken {mutant}: {first}"
    if marker:
        return f"explained {mutant}: {marker.group(1).strip()}"
    return f"survived {mutant}"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if len(sys.argv) == 3 and sys.argv[1] == "list":
        for mutant in list_mutants(root):
            print(mutant)
    elif len(sys.argv) == 4 and sys.argv[1] == "run":
        print(run(root, os.path.abspath(sys.argv[2]), sys.argv[3]), flush=True)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
