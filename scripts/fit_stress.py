#!/usr/bin/env python3
"""Makes a deck whose placeholders' text LibreOffice has to fit to their boxes, for measuring.

    scripts/fit_stress.py IN.pptx OUT.pptx [--font-scale PERCENT]

Every placeholder of every slide that holds text gets its paragraphs three times over and
`normAutofit` as its only autofit setting (with fontScale when asked, as PowerPoint writes it after
shrinking text). Layouts, masters and everything else are copied as they are. Measure the result with
scripts/deck_fidelity.sh default OUTDIR OUT.pptx.
"""
import argparse
import re
import zipfile

SLIDE = re.compile(r"ppt/slides/slide\d+\.xml$")
SHAPE = re.compile(r"<p:sp>.*?</p:sp>", re.S)
TEXT_BODY = re.compile(r"<p:txBody>.*?</p:txBody>", re.S)
PARAGRAPH = re.compile(r"<a:p>.*?</a:p>|<a:p/>", re.S)
AUTOFIT = re.compile(r"<a:(normAutofit|noAutofit|spAutoFit)\b[^>]*?/>|<a:(normAutofit|noAutofit|spAutoFit)\b[^>]*>.*?</a:\2>", re.S)


def stressed_body(body, autofit):
    paragraphs = PARAGRAPH.findall(body)
    if not paragraphs or "<a:t>" not in body:
        return body
    start = body.find(paragraphs[0])
    end = body.rfind(paragraphs[-1]) + len(paragraphs[-1])
    body = body[:start] + "".join(paragraphs) * 3 + body[end:]
    body = AUTOFIT.sub("", body)
    if re.search(r"<a:bodyPr\b[^>]*?/>", body):
        return re.sub(r"<a:bodyPr\b([^>]*?)/>", lambda m: "<a:bodyPr%s>%s</a:bodyPr>" % (m.group(1), autofit), body, count=1)
    return re.sub(r"<a:bodyPr\b([^>]*)>", lambda m: "<a:bodyPr%s>%s" % (m.group(1), autofit), body, count=1)


def stressed_slide(xml, autofit):
    def shape(m):
        text = m.group(0)
        if "<p:ph" not in text:
            return text
        return TEXT_BODY.sub(lambda b: stressed_body(b.group(0), autofit), text)
    return SHAPE.sub(shape, xml)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--font-scale", type=int, help="state fontScale (percent) on every normAutofit")
    args = parser.parse_args()
    autofit = "<a:normAutofit/>"
    if args.font_scale:
        autofit = '<a:normAutofit fontScale="%d"/>' % (args.font_scale * 1000)
    with zipfile.ZipFile(args.source) as deck, zipfile.ZipFile(args.output, "w", zipfile.ZIP_DEFLATED) as out:
        for item in deck.infolist():
            data = deck.read(item.filename)
            if SLIDE.match(item.filename):
                data = stressed_slide(data.decode("utf-8-sig"), autofit).encode("utf-8")
            out.writestr(item, data)


if __name__ == "__main__":
    main()
