#!/usr/bin/python3
"""The default mode's reference with its layouts and masters bare of the shapes they draw.

    scripts/bare_reference.py OWN.pptx OUT.pptx

OWN.pptx is a deck as ../shared/tools/own_look.py writes it: every slide says showMasterSp="0".
LibreOffice 7.4 draws the layout's and master's shapes of a slide all the same (it honours the
attribute on a layout, not on a slide), so where a design draws bands or pictures the reference
shows them and no copy on the blank layout can match it. This copy removes every shape that is not
a placeholder from every layout and master; placeholders stay, so what the slide's placeholders
inherit is unchanged. Rendered, it is what the slide's own look is meant to be. Needs python3-lxml."""
import re
import sys
import zipfile

from lxml import etree

P = "http://schemas.openxmlformats.org/presentationml/2006/main"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
DESIGN_PART = re.compile(r"ppt/(slideLayouts/slideLayout|slideMasters/slideMaster)\d+\.xml$")
SHAPES = {"sp", "pic", "grpSp", "graphicFrame", "cxnSp", "contentPart"}


def is_placeholder(shape):
    return shape.find(".//{%s}nvPr/{%s}ph" % (P, P)) is not None


def bare(data):
    root = etree.fromstring(data)
    tree = root.find("{%s}cSld/{%s}spTree" % (P, P))
    removed = 0
    for shape in list(tree if tree is not None else []):
        name = etree.QName(shape)
        drawn = (name.namespace == P and name.localname in SHAPES) or (name.namespace == MC and name.localname == "AlternateContent")
        if drawn and not is_placeholder(shape):
            tree.remove(shape)
            removed += 1
    if not removed:
        return data, 0
    return etree.tostring(root, xml_declaration=True, encoding="UTF-8", standalone=True), removed


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    removed = 0
    with zipfile.ZipFile(sys.argv[1]) as zin, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = zin.read(info.filename)
            if DESIGN_PART.match(info.filename):
                data, n = bare(data)
                removed += n
            zout.writestr(info, data)
    print(removed)


if __name__ == "__main__":
    main()
