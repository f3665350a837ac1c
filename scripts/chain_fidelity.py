#!/usr/bin/python3
"""Merges decks one after another in one merge and asks the shared fidelity tool how many slides look
as they should: in keep-source mode like the source slide, in the default mode like the slide's own look
(the source as ../shared/tools/own_look.py writes it). The first deck sets the slide size, so the slides
of a deck of another aspect are judged by the fidelity tool's rule for fitted slides.

  scripts/chain_fidelity.py keep|default OUTDIR DECK.pptx[:N,M,...] ... [--worst N]

DECK:N,M merges only those slides (1-based). Needs a release build (build/release/src/merger, or
MERGER_BIN=) and the tools of scripts/install_test_tools.sh. Prints one line per deck (fitted slides
and slides of the merged aspect apart) and the totals; OUTDIR keeps the merge, its map, the fidelity
rows (fidelity.json) and the pictures of the worst pairs (worst/).

--cut also scores the fitted pairs with each rendered page first cut to the pixels its slide size gives
at the tool's 96 dpi: LibreOffice writes a 5.625 in high slide as a PDF page of 405.014 pt (its page
height is a whole number of hundredths of a millimetre), which rasterises to 541 rows, one more than
the slide; the fitted box the tool cuts out of such a page is then 0.2 % too large and off by up to
three quarters of a pixel, which alone fails pictures and small text under the fitted rule.

--cut also scores, the same way, the slides of decks of the merged aspect but another size (a 13.33 x 7.5
in deck after a 10 x 5.63 in one): the tool judges those by its strict rule, which a page drawn at three
quarters fails wherever a picture or a glyph is resampled, so they are counted apart ("scaled")."""
import argparse
import importlib.util
import json
import os
import re
import subprocess
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(ROOT, "..", "shared", "tools")


def slide_count(path):
    with zipfile.ZipFile(path) as z:
        return len([n for n in z.namelist() if re.fullmatch(r"ppt/slides/slide\d+\.xml", n)])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["keep", "default"])
    p.add_argument("out")
    p.add_argument("decks", nargs="+")
    p.add_argument("--worst", type=int, default=0)
    p.add_argument("--jobs", default="2")
    p.add_argument("--cut", action="store_true", help="also score fitted pairs on pages cut to their slide size")
    a = p.parse_args()
    merger = os.environ.get("MERGER_BIN", os.path.join(ROOT, "build", "release", "src", "merger"))
    if not os.path.isfile(os.path.join(TOOLS, "fidelity.py")):
        sys.exit("chain_fidelity: no ../shared/tools")
    if not os.access(merger, os.X_OK):
        sys.exit("chain_fidelity: build the release preset first")
    os.makedirs(a.out, exist_ok=True)

    items, rows_map, deck_of = [], [], {}
    merged = 1
    for order, spec in enumerate(a.decks):
        path, _, numbers = spec.partition(":")
        path = os.path.abspath(path)
        count = slide_count(path)
        item = {"type": "presentation", "path": path, "slides": count, "order": order}
        chosen = list(range(1, count + 1))
        if numbers:
            chosen = [int(n) for n in numbers.split(",")]
            item["slideNumbers"] = chosen
        items.append(item)
        reference = path
        if a.mode == "default":
            reference = os.path.join(a.out, "own_%d_%s" % (order, os.path.basename(path)))
            subprocess.run(["/usr/bin/python3", os.path.join(TOOLS, "own_look.py"), path, reference], check=True)
        for s in chosen:
            rows_map.append({"merged": merged, "source": reference, "slide": s})
            deck_of[merged] = os.path.basename(path)
            merged += 1
    config = os.path.join(a.out, "config.json")
    with open(config, "w") as f:
        json.dump({"items": items, "keepSourceFormatting": a.mode == "keep"}, f, indent=1)
    map_path = os.path.join(a.out, "map.json")
    with open(map_path, "w") as f:
        json.dump(rows_map, f, indent=1)
    out_pptx = os.path.join(a.out, "merged.pptx")
    r = subprocess.run([merger, "merge", config, out_pptx], capture_output=True, text=True)
    if r.returncode:
        sys.exit("chain_fidelity: merge failed: " + (r.stderr or r.stdout)[-1000:])
    fid = os.path.join(a.out, "fidelity.json")
    args = ["/usr/bin/python3", os.path.join(TOOLS, "fidelity.py"), "--merged", out_pptx, "--map", map_path,
            "--json", fid, "--jobs", a.jobs]
    if a.worst:
        args += ["--worst", str(a.worst), "--worst-dir", os.path.join(a.out, "worst")]
    r = subprocess.run(args, capture_output=True, text=True)
    with open(os.path.join(a.out, "fidelity.txt"), "w") as f:
        f.write(r.stdout + r.stderr)
    rows = json.load(open(fid))

    per_deck = {}
    for row in rows:
        fitted = row.get("aspect_gap", 0) > 0.01
        same = row.get("verdict", row.get("status")) == "same"
        d = per_deck.setdefault(deck_of.get(row["merged"], "?"), [0, 0, 0, 0])
        d[0 if fitted else 2] += 1
        d[1 if fitted else 3] += same
    totals = [sum(d[i] for d in per_deck.values()) for i in range(4)]
    for name, d in per_deck.items():
        print("%s: fitted %d of %d, same aspect %d of %d" % (name, d[1], d[0], d[3], d[2]))
    print("fitted: %d of %d the same; same aspect: %d of %d; all: %d of %d"
          % (totals[1], totals[0], totals[3], totals[2], totals[1] + totals[3], totals[0] + totals[2]))
    for row in rows:
        if row.get("verdict", row.get("status")) != "same":
            print("  %3d %s:%s %.4f %s" % (row["merged"], deck_of.get(row["merged"], "?"), row.get("slide"),
                                        row.get("score", -1), row.get("note", "")))
    if a.cut:
        cut_scores(rows, out_pptx, deck_of)


def slide_size(path):
    with zipfile.ZipFile(path) as z:
        text = z.read("ppt/presentation.xml").decode("utf-8", "replace")
    m = re.search(r"<p:sldSz\b[^>]*?\bcx=\"(\d+)\"[^>]*?\bcy=\"(\d+)\"", text)
    return int(m.group(1)), int(m.group(2))


def cut_scores(rows, merged, deck_of):
    spec = importlib.util.spec_from_file_location("fidelity", os.path.join(TOOLS, "fidelity.py"))
    fid = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fid)
    from PIL import Image, ImageFilter

    cache, dpi, width = fid.cache_root(None), 96, 480

    def page(png, size):
        im = Image.open(png).convert("RGB")
        w, h = round(size[0] / 914400 * dpi), round(size[1] / 914400 * dpi)
        return im.crop((0, 0, min(w, im.width), min(h, im.height)))

    merged_pages, merged_size = fid.render_cached(merged, cache, dpi), slide_size(merged)
    sources = {}
    total = same = scaled_total = scaled_same = 0
    for row in rows:
        if row.get("verdict") in ("MISSING", "BADMAP"):
            continue
        src = row["source"]
        fitted = row.get("aspect_gap", 0) > 0.01
        if not fitted and slide_size(src) == merged_size:
            continue
        if src not in sources:
            sources[src] = (fid.render_cached(src, cache, dpi), slide_size(src))
        a = page(sources[src][0][row["slide"] - 1], sources[src][1])
        b = page(merged_pages[row["merged"] - 1], merged_size)
        ra, rb = a.width / a.height, b.width / b.height
        if rb > ra:
            w = b.height * ra
            box = ((b.width - w) / 2, 0, (b.width + w) / 2, b.height)
        else:
            h = b.width / ra
            box = (0, (b.height - h) / 2, b.width, (b.height + h) / 2)
        b = b.crop(tuple(round(v) for v in box))
        height = max(1, round(width * a.height / a.width))
        a = a.resize((width, height), Image.BOX).filter(ImageFilter.GaussianBlur(fid.FITTED_BLUR))
        b = b.resize((width, height), Image.BOX).filter(ImageFilter.GaussianBlur(fid.FITTED_BLUR))
        score = fid.changed_share(a, b)
        if fitted:
            total += 1
            same += score < fid.FITTED_THRESHOLD
        else:
            scaled_total += 1
            scaled_same += score < fid.FITTED_THRESHOLD
        if score >= fid.FITTED_THRESHOLD:
            print("  %s %3d %s:%s %.4f" % ("cut" if fitted else "scaled", row["merged"], deck_of.get(row["merged"], "?"),
                                           row["slide"], score))
    print("fitted, pages cut to their slide size: %d of %d the same" % (same, total))
    print("same aspect at another size, by the same rule: %d of %d the same" % (scaled_same, scaled_total))


if __name__ == "__main__":
    main()
