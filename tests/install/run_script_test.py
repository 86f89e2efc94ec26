#!/usr/bin/env python3
"""The README followed as a newcomer follows it, from scripts/run.sh on.

    run_script_test.py SOURCE BUILD

runs SOURCE/scripts/run.sh with a fresh HOME, no display, a PATH without
~/.local/bin, from a folder of its own, on the build BUILD (CELO_BUILD_DIR,
so nothing is built again): it must install the programs into ~/.local,
say that ~/.local/bin is not on the PATH and how to put it there, and give
the no-display hint; the headless commands of the hint must work as printed,
the package the hint names for xvfb-run must be the one that has it, and,
with the PATH as the hint says, the README's commands by their bare names:
`celorama --script docs/first-animation.txt` saves WALK.fli, `celoview
WALK.fli` plays it, `celorama WALK.fli` opens it, `flitool check WALK.fli`.

Exits 77 (skipped) without dpkg-query (run.sh's deps.sh needs it).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def main():
    source, build = sys.argv[1:3]
    if not shutil.which("dpkg-query"):
        print("skipped: no dpkg-query")
        return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        anims = os.path.join(home, "anims")
        os.makedirs(anims)
        local_bin = os.path.join(home, ".local", "bin")
        path = ":".join(p for p in os.environ.get("PATH", "").split(":") if p and ".local/bin" not in p)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        env.update(HOME=home, PATH=path, CELO_BUILD_DIR=build, XDG_STATE_HOME=os.path.join(tmp, "state"),
                   XDG_CONFIG_HOME=os.path.join(tmp, "config"), TMPDIR=tmp)
        env.pop("XDG_DATA_HOME", None)
        r = subprocess.run(["bash", os.path.join(source, "scripts", "run.sh")], cwd=anims, env=env,
                           capture_output=True, text=True, timeout=600, stdin=subprocess.DEVNULL)
        said = r.stdout + r.stderr
        check(r.returncode == 1, f"run.sh without a display ended with {r.returncode}:\n{said}")
        check(f"Installed celorama, celoview and flitool into {local_bin}" in said, f"no word of the install:\n{said}")
        check(f'export PATH="{local_bin}:$PATH"' in said, f"no word of the PATH:\n{said}")
        for program in ("celorama", "celoview", "flitool"):
            check(os.access(os.path.join(local_bin, program), os.X_OK), f"{program} is not in {local_bin}")
        check(os.path.isfile(os.path.join(home, ".local", "share", "celorama", "imgs1.fil")), "no editor data")
        check("No display found" in said, f"no no-display hint:\n{said}")

        # The hint's virtual display: xvfb-run, from the packages it names
        # when it is missing; where it is installed, the hint is the command.
        xvfb_run = shutil.which("xvfb-run", path=path)
        if xvfb_run:
            check(re.search(r"^\s*xvfb-run -a \S*run\.sh$", said, re.M), f"no xvfb-run command in the hint:\n{said}")
            owner = subprocess.run(["dpkg", "-S", os.path.realpath(xvfb_run)], capture_output=True, text=True).stdout
            with open(os.path.join(source, "scripts", "run.sh"), encoding="utf-8") as f:
                script = f.read()
            named = re.search(r"apt-get install ([a-z0-9 -]+?)\s{2,}", script)
            check(named, "run.sh names no package for xvfb-run")
            if owner:
                check(owner.split(":")[0] in named.group(1).split(), f"xvfb-run is in {owner.split(':')[0]}, "
                      f"the hint names {named.group(1)}")

        # The headless commands of the hint, as printed (their /tmp files
        # moved into this test's own folder).
        lines = [l.strip() for l in r.stdout.splitlines()]
        commands = [l.split("  #")[0].strip() for l in lines if l.startswith(("printf ", local_bin + "/"))]
        check(len(commands) == 4, f"the hint's commands: {commands}")
        for c in commands:
            for name in ("steps.txt", "title.png", "keys.txt"):
                c = c.replace("/tmp/" + name, os.path.join(tmp, name))
            done = subprocess.run(["bash", "-c", c], cwd=anims, env=env, capture_output=True, text=True, timeout=120)
            check(done.returncode == 0, f"{c}: status {done.returncode}\n{done.stdout}{done.stderr}")
        check(os.path.isfile(os.path.join(tmp, "title.png")), "the hint's editor run took no picture")

        # With the PATH as run.sh says, the README's commands by their names.
        env["PATH"] = local_bin + ":" + path
        empty = os.path.join(tmp, "empty.txt")
        open(empty, "w").close()
        to_f9 = os.path.join(tmp, "f9.txt")
        with open(to_f9, "w") as f:
            f.write("key Enter\nwait 2\nkey F9\n")
        steps = [
            ["celorama", "--script", os.path.join(source, "docs", "first-animation.txt")],
            ["celoview", "--script", empty, "/r=1", "WALK.fli"],
            ["celorama", "--script", to_f9, "WALK.fli"],
            ["flitool", "check", "WALK.fli"],
        ]
        for argv in steps:
            done = subprocess.run(argv, cwd=anims, env=env, capture_output=True, text=True, timeout=120)
            check(done.returncode == 0, f"{' '.join(argv)}: status {done.returncode}\n{done.stdout}{done.stderr}")
            if argv[0] == "celorama" and len(argv) == 3:
                check(os.path.isfile(os.path.join(anims, "WALK.fli")), "the first animation saved no WALK.fli")
    print("OK")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAILED:", e)
        sys.exit(1)
