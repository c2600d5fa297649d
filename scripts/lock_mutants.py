#!/usr/bin/env python3
"""Mutation test of the lock annotations; scripts/lock-mutants.sh runs it (see there).

  lock_mutants.py list BUILD            one mutant id (file:line) a line
  lock_mutants.py units BUILD           the source files that hold mutants
  lock_mutants.py pch BUILD FILE        precompiles that file's include block for its mutants
  lock_mutants.py run BUILD FILE:LINE[#N]  builds that mutant (the Nth on the line), prints "<result> <file:line>[: reason]"

A mutant makes one lock acquisition lock nothing: a lock object takes a fresh local mutex of the
same type instead of its own, a lock statement (`x.lock();`, `ProcessEnd::Lock(x);`) is gone, or
a try-lock (`x.try_lock_until(t)`, `ProcessEnd::TryLock(x, t)`) is `true` without locking. A lock
object that adopts a lock or defers it takes none itself.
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


TRY_LOCK = re.compile(r"(?:[\w\]\[)*]+(?:\.|->))*(?:try_lock|try_lock_until|try_lock_for)\(|ProcessEnd::TryLock\(")


def call_end(code, start):
    """Index just past the parenthesis that closes the call whose "(" ends code[:start]."""
    depth = 1
    for index in range(start, len(code)):
        depth += {"(": 1, ")": -1}.get(code[index], 0)
        if depth == 0:
            return index + 1
    return None


def mutations(line):
    """The line once per lock acquisition on it, that acquisition made to lock nothing."""
    code = code_part(line)
    indent = re.match(r"^\s*", line).group(0)
    match = LOCK_OBJECT.match(code)
    if match:
        if re.search(r"\b(?:adopt_lock|defer_lock)\b", match.group("rest")):
            return []  # takes nothing here: the lock statement or try before or after it is the mutant
        return [f"{match.group('lead')}{match.group('mutex')} lockMutant; {match.group('const') or ''}"
                f"{match.group('type')} {match.group('name')}{match.group('open')}lockMutant"
                f"{match.group('rest')};\n"]
    if LOCK_STATEMENT.match(code):
        return [indent + ";\n"]
    out = []
    for found in TRY_LOCK.finditer(code):
        end = call_end(code, found.end())
        if end is not None:
            out.append(code[:found.start()] + "true" + code[end:].rstrip() + "\n")
    return out


def list_mutants(root):
    for rel in sorted(sources(root)):
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                count = len(mutations(line))
                for which in range(1, count + 1):
                    yield f"{rel}:{number}" + (f"#{which}" if count > 1 else "")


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
            # The log holds paths as the build wrote them: relative to the build directory.
            sources_of[current].append(os.path.normpath(os.path.join(build, line.strip())))
    for deps in sources_of.values():
        if header in deps and deps and deps[0].endswith(".cpp"):
            units.append(deps[0])
    return units


def syntax_command(entry, overlay, pch=None):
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
    extra = ["-fsyntax-only"] + (["-ivfsoverlay", overlay] if overlay else [])
    if pch and os.path.exists(pch):
        extra += ["-include-pch", pch]
    return out[:1] + extra + out[1:], entry["directory"]


def pch_path(build, unit):
    return os.path.join(build, "lock-mutants", os.path.relpath(unit, "/").replace("/", "_") + ".pch")


def build_pch(root, build, rel):
    """Precompiles the include block of a translation unit, so that each of its mutants parses
    only its own code. A unit whose block cannot be precompiled is built without."""
    unit = os.path.join(root, rel)
    entry = compile_commands(build).get(unit)
    if entry is None:
        return
    prefix = []
    with open(unit, encoding="utf-8") as f:
        for line in f:
            stripped = line.strip()
            if stripped.startswith("#include") or stripped.startswith("#pragma once"):
                prefix.append(line)
            elif stripped and not stripped.startswith("//"):
                break
    target = pch_path(build, unit)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    header = target[:-len(".pch")] + ".h"
    with open(header, "w", encoding="utf-8") as f:
        f.writelines(prefix)
    command, directory = syntax_command(entry, None)
    command = [arg for arg in command if arg not in ("-fsyntax-only", unit)]
    command = command[:1] + ["-x", "c++-header", "-iquote", os.path.dirname(unit), header, "-o",
                             target + ".tmp"] + command[1:]
    if subprocess.run(command, cwd=directory, capture_output=True).returncode == 0:
        os.replace(target + ".tmp", target)


def run(root, build, mutant):
    rel, where = mutant.rsplit(":", 1)
    number, _, which = where.partition("#")
    number, which = int(number), int(which or 1)
    path = os.path.join(root, rel)
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    original = lines[number - 1]
    lines[number - 1] = mutations(original)[which - 1]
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
            pch = pch_path(build, unit) if rel.endswith(".cpp") else None
            command, directory = syntax_command(commands[unit], overlay, pch)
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
    elif len(sys.argv) == 3 and sys.argv[1] == "units":
        for unit in sorted({m.split(":")[0] for m in list_mutants(root) if m.split(":")[0].endswith(".cpp")}):
            print(unit)
    elif len(sys.argv) == 4 and sys.argv[1] == "pch":
        build_pch(root, os.path.abspath(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "run":
        print(run(root, os.path.abspath(sys.argv[2]), sys.argv[3]), flush=True)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
