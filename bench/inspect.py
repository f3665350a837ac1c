#!/usr/bin/env python3
"""Helpers of bench/run.sh that read JSON and ZIP central directories.

  inspect.py inputs CONFIG            paths of the presentations of a merge configuration, one a line
  inspect.py media OUT.pptx INPUT...  media stored once? prints "distinct_in_inputs entries_in_output dup_entries"
"""
import json
import sys
import zipfile

MEDIA_FOLDERS = ("ppt/media/", "ppt/embeddings/")


def inputs(config):
    with open(config, encoding="utf-8") as f:
        for item in json.load(f)["items"]:
            if item.get("type") == "presentation":
                print(item["path"])


def media_entries(path):
    with zipfile.ZipFile(path) as z:
        return [i for i in z.infolist() if i.filename.startswith(MEDIA_FOLDERS)]


def media(out, decks):
    # Same size and CRC-32 stands for same bytes here: the generator's media are random, so
    # different parts never collide.
    distinct = {(i.file_size, i.CRC) for d in decks for i in media_entries(d)}
    written = media_entries(out)
    keys = [(i.file_size, i.CRC) for i in written]
    duplicates = len(keys) - len(set(keys))
    print(len(distinct), len(written), duplicates)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "inputs":
        inputs(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "media":
        media(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
