#!/usr/bin/env python3
"""Runs the README's line for the artist's sample script (textures, materials, a bump
map and levels of detail) as written, and checks what it says the script makes: the
two frames of the crate (its default texture, then Stone), the bump map, the saved
workspace and file, and the statistics of the levels of detail.

usage: readme_artist.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

source, build = (os.path.abspath(a) for a in sys.argv[1:3])
readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
failures = []


def fail(why):
    failures.append(why)


def png_pixels(path):
    """The (width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is no PNG")
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        length, tag = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            if depth != 8 or kind not in (2, 6):
                raise ValueError(f"{path}: depth {depth}, colour type {kind}")
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    size = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind_of_filter = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up = previous[i]
            corner = previous[i - size] if i >= size else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind_of_filter == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind_of_filter == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind_of_filter == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([tuple(line[x * size:x * size + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def lit(rows):
    """The pixels of a frame that the crate covers (the background is black)."""
    return [p for row in rows for p in row if sum(p) > 60]


line = re.search(r"^    (cd build/hosts && \./TrvEd [^\n]*artist\.trv)$", readme, re.M)
if not line:
    fail("the README shows no line running hosts/samples/studio/artist.trv")
else:
    with tempfile.TemporaryDirectory() as root:
        os.symlink(build, os.path.join(root, "build"))
        shutil.copytree(os.path.join(source, "hosts/samples"), os.path.join(root, "hosts/samples"), symlinks=True)
        out = os.path.join(root, "out")
        os.mkdir(out)
        command = re.sub(r"(?<=\s)DIR(?=[\s/])", out, line.group(1))
        env = {k: v for k, v in os.environ.items() if k not in ("TORVA_REGISTRY_FILE", "XDG_CONFIG_HOME")}
        done = subprocess.run(["bash", "-c", command], cwd=root, capture_output=True, text=True, timeout=300,
                              env=dict(env, HOME=root))
        if done.returncode != 0:
            fail(f"`{command}` exited {done.returncode}: {(done.stderr or done.stdout)[-600:]}")
        warnings = [l for l in done.stdout.splitlines() if "Warning" in l or "Error" in l]
        if warnings:
            fail(f"the run warned: {warnings}")
        # The levels of detail: Quick LOD left the crate three levels, level 1 drawn.
        stats = re.search(r"^stats: LOD:\s+Detail: (\d+) %\s+Level: (\d+)/(\d+)", done.stdout, re.M)
        if not stats or stats.group(3) != "3":
            fail(f"the statistics do not show three levels: {done.stdout[-600:]}")
        # The frames: the default checker, blue and orange, then the brown Stone.
        frames = {}
        for name in ("crate-default", "crate-stone"):
            path = os.path.join(out, "frames", name + ".png")
            try:
                width, height, rows = png_pixels(path)
            except (OSError, ValueError) as e:
                fail(f"no frame {path}: {e}")
                continue
            if (width, height) != (640, 480):
                fail(f"{path} is {width} x {height}, not 640 x 480")
            frames[name] = lit(rows)
        if len(frames) == 2:
            default, stone = frames["crate-default"], frames["crate-stone"]
            if len(default) < 5000 or len(stone) < 5000:
                fail(f"the crate covers {len(default)} and {len(stone)} pixels of the frames")
            bluish = sum(1 for r, g, b in default if b > r)
            if bluish < len(default) // 4:
                fail(f"the default texture's blue squares cover {bluish} of {len(default)} pixels")
            brown = sum(1 for r, g, b in stone if r > g > b)
            if brown < len(stone) * 9 // 10 or any(b > r for r, g, b in stone):
                fail(f"the Stone texture's brown covers {brown} of {len(stone)} pixels")
        # The bump map: Stone.bmp's header, each pixel a normal pointing out of the map.
        stone_bmp = open(os.path.join(source, "hosts/samples/studio/Textures/Stone.bmp"), "rb").read()
        bump_path = os.path.join(out, "StoneBump.bmp")
        bump = open(bump_path, "rb").read() if os.path.isfile(bump_path) else b""
        if len(bump) != len(stone_bmp) or bump[:54] != stone_bmp[:54]:
            fail(f"{bump_path} is {len(bump)} bytes, not a map of Stone.bmp's {len(stone_bmp)}")
        else:
            pixels = [bump[i:i + 3] for i in range(54, len(bump), 3)]
            if any(p[0] < 128 for p in pixels) or bump[54:] == stone_bmp[54:]:
                fail("the bump map holds pixels that are no outward normals")
            if len(set(pixels)) < 2:
                fail("the bump map is flat: the stones' mortar made no slope")
        # Saved: the workspace and the file, holding the texture name and the LOD object.
        workspace = os.path.join(out, "art", "Art.tws")
        props = os.path.join(out, "art", "Meshes", "Props.orb")
        if not os.path.isfile(workspace):
            fail(f"no {workspace}")
        held = open(props, "rb").read() if os.path.isfile(props) else b""
        for name in (b"CrateLod", b"Stone", b"CrateModel"):
            if name not in held:
                fail(f"{props} does not hold {name.decode()}")

for f in failures:
    print("FAILED:", f)
print("passed" if not failures else f"{len(failures)} failed")
sys.exit(1 if failures else 0)
