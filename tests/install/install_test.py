#!/usr/bin/env python3
"""What cmake --install and the Debian package put on a machine.

    install_test.py prefix CMAKE BUILD README
        installs BUILD into a fresh prefix and checks what is there: the
        programs and their data (the editor starts with it), the desktop
        entries (desktop-file-validate, an Exec each that starts an installed
        program, both taking the file), the icon at every size in the
        hicolor theme, the manual pages (compressed; groff -ww without a
        warning, every option and key of the programs' usage, every setting
        the README gives them), the copyright file (machine-readable, MIT)
        and the changelog
    install_test.py deb CMAKE CPACK BUILD
        builds the package with cpack -G DEB and checks with dpkg-deb that it
        holds exactly what cmake --install puts in place, that it depends on
        runtime libraries only, and that its programs run; and, where lintian
        is installed, that lintian reports no error, no warning and no
        hardening left out

Exits 77 (skipped) when a tool it needs is missing.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import gzip
import tempfile
import zlib

SKIP = 77
PROGRAMS = ["celorama", "celoview", "flitool"]
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def need(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        sys.exit(SKIP)


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def install(cmake, build, prefix):
    r = run([cmake, "--install", build, "--prefix", prefix])
    check(r.returncode == 0, f"cmake --install failed:\n{r.stdout}{r.stderr}")


def files_under(top):
    found = set()
    for root, _, names in os.walk(top):
        for n in names:
            found.add(os.path.relpath(os.path.join(root, n), top))
    return found


def check_editor_finds_data(prefix):
    """The installed editor starts (headless) with the data the install put in share/celorama."""
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "steps.txt")
        with open(script, "w") as f:
            f.write("wait 18\nsnap " + os.path.join(tmp, "title.png") + "\nkey Enter\nkey F9\n")
        env = {k: v for k, v in os.environ.items() if k != "CELORAMA_DATA"}
        env.update(TMPDIR=tmp, XDG_STATE_HOME=tmp, XDG_CONFIG_HOME=tmp)
        r = run([os.path.join(prefix, "bin", "celorama"), "--script", script], env=env, cwd=tmp, timeout=120)
        check(r.returncode == 0 and os.path.isfile(os.path.join(tmp, "title.png")),
              f"the installed editor: status {r.returncode}\n{r.stdout}{r.stderr}")


# ---- desktop entries ---------------------------------------------------------

def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                k, v = line.split("=", 1)
                keys[k.strip()] = v.strip()
    return keys


def check_desktop_entries(prefix, sample):
    apps = os.path.join(prefix, "share", "applications")
    entries = {}
    for program in ("celorama", "celoview"):
        path = os.path.join(apps, program + ".desktop")
        check(os.path.isfile(path), f"no desktop entry {path}")
        r = run(["desktop-file-validate", path])
        check(r.returncode == 0 and not (r.stdout + r.stderr).strip(),
              f"desktop-file-validate {program}.desktop:\n{r.stdout}{r.stderr}")
        e = desktop_entry(path)
        entries[program] = e
        argv = e["Exec"].split()
        check(argv[0] == program, f"{program}.desktop starts {argv[0]}")
        check(os.access(os.path.join(prefix, "bin", argv[0]), os.X_OK), f"{argv[0]} is not installed")
        check(e.get("Icon") == "celorama", f"{program}.desktop: icon {e.get('Icon')}")
        if "MimeType" in e:
            check(any(code in argv for code in ("%f", "%F", "%u", "%U")),
                  f"{program}.desktop opens {e['MimeType']} but its Exec takes no file")

    viewer, editor = entries["celoview"], entries["celorama"]
    for program, entry in (("celoview", viewer), ("celorama", editor)):
        check("video/x-flic" in entry.get("MimeType", "").split(";"), f"{program}.desktop does not open video/x-flic")
    # The player's Exec line with a file as a file manager gives it (a full
    # path), with no display: the arguments are taken (no usage lines) and
    # the file is found, so it gets as far as the display.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}

    def start(entry, file):
        argv = [os.path.join(prefix, "bin", a) if i == 0 else a for i, a in enumerate(entry["Exec"].split())]
        return run([file if a == "%f" else a for a in argv], env=env, timeout=60)

    with tempfile.TemporaryDirectory() as tmp:
        played = os.path.join(tmp, "-my walk.fli")   # a space and a dash in the name: one argument, a file
        shutil.copy(sample, played)
        r = start(viewer, played)
        check(r.returncode == 0 and "VGA/MCGA display required" in r.stdout and "usage" not in r.stdout,
              f"celoview.desktop with a file: status {r.returncode}\n{r.stdout}{r.stderr}")
        # The editor takes it as a file too, and gets as far as the display.
        r = start(editor, played)
        said = r.stdout + r.stderr
        check(r.returncode == 1 and "Graphics error" in said and "usage" not in said and "argument" not in said,
              f"celorama.desktop with a file: status {r.returncode}\n{said}")

    # The MIME type the player's entry names is one the desktop knows by the
    # file names (shared-mime-info's database, where it is installed).
    known = "/usr/share/mime/packages/freedesktop.org.xml"
    if os.path.exists(known):
        with open(known, encoding="utf-8") as f:
            text = f.read()
        m = re.search(r'<mime-type type="video/x-flic">(.*?)</mime-type>', text, re.S)
        check(m and '<glob pattern="*.fli"/>' in m.group(1), "shared-mime-info does not know *.fli as video/x-flic")


# ---- the icon ----------------------------------------------------------------

def read_png(path):
    """Width, height and rows of RGBA tuples of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    pos, idat, head = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, colour, _, _, interlace = head
    check(depth == 8 and colour == 6 and interlace == 0, f"{path}: not 8-bit RGBA ({depth}, {colour})")
    raw, stride, rows, prev = zlib.decompress(idat), w * 4, [], bytearray(w * 4)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(w)])
        prev = line
    return w, h, rows


def check_icon(prefix):
    for size in ICON_SIZES:
        path = os.path.join(prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps", "celorama.png")
        check(os.path.isfile(path), f"no icon {path}")
        w, h, rows = read_png(path)
        check((w, h) == (size, size), f"{path} is {w} x {h}")
        # Transparent around the film and in its sprocket holes, opaque in
        # the picture it frames, and a picture of many colours.
        check(rows[0][0][3] == 0 and rows[h - 1][w - 1][3] == 0, f"{path}: corners not transparent")
        check(rows[h // 2][w // 2][3] == 255, f"{path}: centre not opaque")
        if size >= 48:
            holes = sum(1 for p in rows[int(h * 0.195)] if p[3] == 0)
            check(holes > w // 4, f"{path}: no sprocket holes along the top row")
            colours = {p[:3] for row in rows for p in row if p[3] == 255}
            check(len(colours) > 50, f"{path}: {len(colours)} colours")


# ---- manual pages ------------------------------------------------------------

def usage_words(prefix):
    """The options and commands each program's own usage names."""
    bin_ = os.path.join(prefix, "bin")
    editor = run([os.path.join(bin_, "celorama"), "--help"]).stdout
    player = run([os.path.join(bin_, "celoview")]).stdout
    tool = run([os.path.join(bin_, "flitool")]).stderr
    usage, keys = editor.split("\n\n", 1)
    words = {
        "celorama": set(re.findall(r"--[a-z]+", usage)) |
                    set(re.findall(r"\b(?:F\d+|Esc|Left|Right|Up|Down|Alt\+Enter|Ctrl\+(?:Shift\+)?[A-Z])\b", keys)),
        "celoview": set(re.findall(r"/[a-z?]", player.split("usage", 1)[1].splitlines()[0])),
        "flitool": set(re.findall(r"flitool ([a-z]+)", tool)) | set(re.findall(r"--[a-z]+", tool)),
    }
    check(len(words["celorama"]) >= 15 and len(words["celoview"]) == 7 and len(words["flitool"]) >= 7,
          f"the usage texts were not read: {words}")
    return words


def readme_settings(readme):
    """The environment variables of the README's settings table, by program."""
    by_program = {p: set() for p in PROGRAMS}
    with open(readme, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\| `([A-Z_]+)` \| ([a-z ()]+) \|", line)
            if not m:
                continue
            users = m.group(2)
            for p in ("celorama", "celoview"):
                if p in users or users.startswith("all"):
                    by_program[p].add(m.group(1))
    check(len(by_program["celorama"]) >= 8 and len(by_program["celoview"]) >= 8,
          f"the README's settings were not read: {by_program}")
    return by_program


SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "ENVIRONMENT", "EXIT STATUS", "SEE ALSO"]


def section(text, name):
    m = re.search(r"^" + name + r"\n(.*?)(?=^[A-Z][A-Z ]+\n|\Z)", text, re.S | re.M)
    return m.group(1) if m else ""


def check_manual_pages(prefix, readme):
    words, settings = usage_words(prefix), readme_settings(readme)
    for program in PROGRAMS:
        path = os.path.join(prefix, "share", "man", "man1", program + ".1.gz")
        check(os.path.isfile(path), f"no manual page {path}")
        with gzip.open(path, "rt", encoding="utf-8") as f:
            page = f.read()
        r = run(["groff", "-ww", "-man", "-Tutf8"], input=page)
        check(r.returncode == 0 and not r.stderr, f"groff -ww -man {program}.1:\n{r.stderr}")
        # Plain text, long lines, no hyphenation: every word whole.
        r = run(["groff", "-man", "-Tutf8", "-P-cbou", "-rLL=250n", "-rHY=0"], input=page)
        text = r.stdout
        for name in SECTIONS:
            check(section(text, name).strip(), f"{program}(1) has no {name}")
        check(re.search(r"^(OPTIONS|COMMANDS)$", text, re.M), f"{program}(1) has no OPTIONS")
        for word in words[program]:
            check(word in text, f"{program}(1) does not mention {word}")
        environment = section(text, "ENVIRONMENT")
        for name in settings.get(program, ()):
            check(name in environment, f"{program}(1) does not give {name} under ENVIRONMENT")
        statuses = set(re.findall(r"^ +(\d+)\s", section(text, "EXIT STATUS"), re.M))
        check({"0", "1", "2"} <= statuses, f"{program}(1) exit statuses: {sorted(statuses)}")


# ---- the licence and the changelog -------------------------------------------

def check_package_documents(prefix, source):
    doc = os.path.join(prefix, "share", "doc", "celorama")
    with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
        copyright_text = f.read()
    check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
          "the copyright file is not machine-readable")
    check(re.search(r"^Files: \*\nCopyright: .+\nLicense: Expat$", copyright_text, re.M),
          "the copyright file does not give every file the MIT (Expat) licence")
    with open(os.path.join(source, "LICENSE"), encoding="utf-8") as f:
        licence = f.read()
    check(licence.startswith("MIT License"), "LICENSE is not the MIT licence")
    # The same licence text, in the copyright file's indented form.
    body = licence.split("Permission is hereby granted", 1)[1].split()
    check(" ".join(body) in " ".join(w for w in copyright_text.split() if w != "."),
          "the copyright file's licence text differs from LICENSE")
    with gzip.open(os.path.join(doc, "changelog.gz"), "rt", encoding="utf-8") as f:
        changelog = f.read()
    version = run([os.path.join(prefix, "bin", "celorama"), "--version"]).stdout.split()[-1]
    check(changelog.startswith(f"celorama ({version}) "), f"the changelog does not start with version {version}")
    signed = re.search(r"^ -- (.+ <([^@>]+)@([^>]+)>)  \S", changelog, re.M)
    check(signed and "localhost" not in signed.group(3) and "." in signed.group(3),
          f"the changelog is not signed by a real address: {signed and signed.group(1)}")


# ---- the Debian package ------------------------------------------------------

# Hardening lintian tells of at its info level.
HARDENING_TAGS = re.compile(r"\bhardening-no-(bindnow|fortify-functions|pie|relro|stackprotector)\b")


def build_type(build):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        m = re.search(r"^CMAKE_BUILD_TYPE:\w+=(\S*)$", f.read(), re.M)
    return m.group(1) if m else ""


def check_lintian(deb, build):
    if not shutil.which("lintian"):
        print("lintian not installed: the package was not checked with it")
        return
    r = run(["lintian", "--display-info", deb], timeout=240)
    tags = [line for line in r.stdout.splitlines() if re.match(r"[EWI]: ", line)]
    # The checked string functions come with the optimizer: a Debug build
    # (the sanitized one) has the rest of the hardening, not those.
    optimized = build_type(build) in ("Release", "RelWithDebInfo", "MinSizeRel")
    bad = [t for t in tags if t.startswith(("E: ", "W: ")) or
           (HARDENING_TAGS.search(t) and (optimized or "hardening-no-fortify-functions" not in t))]
    check(r.returncode in (0, 2) and not bad and "E:" not in r.stderr,
          "lintian on the package:\n" + "\n".join(bad or [r.stdout + r.stderr]))


def deb_test(cmake, cpack, build):
    need("dpkg-deb", "dpkg-shlibdeps", "file")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "package")
        r = run([cpack, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out])
        check(r.returncode == 0, f"cpack -G DEB failed:\n{r.stdout}{r.stderr}")
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        check(len(debs) == 1, f"cpack made {debs}")
        deb = os.path.join(out, debs[0])

        fields = run(["dpkg-deb", "-f", deb, "Package", "Depends"]).stdout
        check("Package: celorama" in fields, fields)
        depends = re.search(r"^Depends: (.*)$", fields, re.M)
        check(depends, f"the package has no Depends:\n{fields}")
        names = [d.strip().split()[0] for alt in depends.group(1).split(",") for d in alt.split("|")]
        for lib in ("libc6", "libsdl2-2.0-0", "libpng16-16"):
            check(lib in names, f"Depends lacks {lib}: {depends.group(1)}")
        # A runtime library: a package that ships a shared library (which
        # dpkg-shlibdeps found it by), not its headers.
        for n in names:
            files = run(["dpkg", "-L", n]).stdout
            check(not n.endswith("-dev") and re.search(r"/lib/\S*\.so\.\d", files),
                  f"Depends names {n}, not a runtime library: {depends.group(1)}")

        # Exactly what cmake --install puts under the prefix, under /usr.
        listing = run(["dpkg-deb", "-c", deb]).stdout
        in_deb = {line.split()[-1][len("./usr/"):] for line in listing.splitlines()
                  if not line.startswith("d") and line.split()[-1].startswith("./usr/")}
        prefix = os.path.join(tmp, "prefix")
        install(cmake, build, prefix)
        installed = files_under(prefix)
        check(in_deb == installed, f"the package differs from cmake --install: only in the package "
              f"{sorted(in_deb - installed)}, only installed {sorted(installed - in_deb)}")
        for must in ("bin/celorama", "share/applications/celoview.desktop", "share/man/man1/flitool.1.gz",
                     "share/doc/celorama/copyright", "share/doc/celorama/changelog.gz",
                     "share/icons/hicolor/48x48/apps/celorama.png", "share/icons/hicolor/256x256/apps/celorama.png"):
            check(must in in_deb, f"the package lacks {must}")

        # Its programs, stripped, run from where the package puts them.
        root = os.path.join(tmp, "root")
        check(run(["dpkg-deb", "-x", deb, root]).returncode == 0, "dpkg-deb -x failed")
        r = run([os.path.join(root, "usr", "bin", "flitool"), "check", os.path.join(build, "sample.fli")])
        check(r.returncode == 0 and "OK" in r.stdout, f"the packaged flitool: {r.stdout}{r.stderr}")
        r = run([os.path.join(root, "usr", "bin", "celorama"), "--version"])
        check(r.returncode == 0 and r.stdout.startswith("celorama "), f"the packaged celorama: {r.stdout}{r.stderr}")
        check_lintian(deb, build)


def main():
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    try:
        if what == "prefix" and len(sys.argv) == 5:
            cmake, build, readme = sys.argv[2:]
            source = os.path.dirname(os.path.abspath(readme))
            need("desktop-file-validate", "groff")
            with tempfile.TemporaryDirectory() as prefix:
                install(cmake, build, prefix)
                for p in PROGRAMS:
                    check(os.access(os.path.join(prefix, "bin", p), os.X_OK), f"bin/{p} not installed")
                for f in ("imgs1.fil", "imgs2.fil"):
                    check(os.path.isfile(os.path.join(prefix, "share", "celorama", f)), f"share/celorama/{f}")
                check_editor_finds_data(prefix)
                check_desktop_entries(prefix, os.path.join(build, "sample.fli"))
                check_icon(prefix)
                check_manual_pages(prefix, readme)
                check_package_documents(prefix, source)
        elif what == "deb" and len(sys.argv) == 5:
            deb_test(*sys.argv[2:])
        else:
            print(__doc__)
            return 2
    except Failure as e:
        print("FAILED:", e)
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
