#!/usr/bin/env python3
"""make_page.py LIST PAGE SECTION OUTPUT_FOLDER: the site's index.html and programs.json from the list of programs.

LIST is the build's list (JSON): {"programs": [...], "layers": {LAYER: [script, ...]}},
each program {"name", "title", "layer", "source", "page", "figure"}: its
NAME, title and layer, the file name of the source the page shows, its
page.html ("" for none) and its memory figure ("" for none). PAGE is the
page (web/index.html), which holds three marks once each: <!-- programs -->
where the sections go, <!-- program sources and layers --> where each
program's source and each layer's page side are loaded, <!-- programs' modules -->
where each program's module is; and where it names them, <!-- titles -->
(the programs' titles, "A, B and C") and <!-- count --> (how many, a word
at the start of a sentence). SECTION is the template of one program's
section (web/program-section.html).

A program's page.html may hold, each optional: an <h2> (the section's
heading; the title when none), <p class="hint"> elements (shown where the
program runs), an <img alt="..."> (the figure's text; the figure's own title
when none) and a <div class="explanation"> (beside the figure).
Writes OUTPUT_FOLDER/index.html and OUTPUT_FOLDER/programs.json, the list
as scripts and tests read it: one entry per program, its name, title and layer.
"""
import html
import json
import os
import re
import sys

COUNTS = ("No", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten")
MARKS = ("<!-- programs -->", "<!-- program sources and layers -->", "<!-- programs' modules -->")


def part(pattern, text):
    found = re.search(pattern, text, re.S)
    return found.group(0) if found else ""


def figure_of(program, alt):
    """The <img> of the program's figure, sized as the figure is, or "" when it has none."""
    if not program["figure"]:
        return ""
    with open(program["figure"], encoding="utf-8") as file:
        svg = file.read()
    width = re.search(r'<svg[^>]* width="(\d+)"', svg).group(1)
    height = re.search(r'<svg[^>]* height="(\d+)"', svg).group(1)
    if not alt:
        title = re.search(r"<title>(.*?)</title>", svg, re.S)
        alt = html.unescape(title.group(1)) if title else f"{program['title']}'s memory"
    return (f'      <img src="{program["name"]}-memory.svg" width="{width}" height="{height}"\n'
            f'        alt="{html.escape(alt, quote=False).replace(chr(34), "&quot;")}">\n')


def section_of(program, template):
    words = ""
    if program["page"]:
        with open(program["page"], encoding="utf-8") as file:
            words = file.read()
    heading = re.search(r"<h2>(.*?)</h2>", words, re.S)
    hints = re.findall(r'<p class="hint">.*?</p>', words, re.S)
    alt = re.search(r'<img alt="([^"]*)">', words)
    explanation = part(r'<div class="explanation">.*</div>', words)
    figure = figure_of(program, html.unescape(alt.group(1)) if alt else "")
    about = ""
    if figure or explanation:
        explanation = "\n".join("      " + line if line else line for line in explanation.split("\n"))
        about = f'    <div class="about">\n{figure}{explanation}\n    </div>' if explanation else \
            f'    <div class="about">\n{figure}    </div>'
    fields = {
        "name": program["name"],
        "title": html.escape(program["title"]),
        "layer": program["layer"],
        "heading": heading.group(1).strip() if heading else html.escape(program["title"]),
        "hints": "\n".join("        " + hint for hint in hints),
        "source": html.escape(program["source"]),
        "about": about,
    }
    return re.sub(r"\{(\w+)\}", lambda match: fields[match.group(1)], template)


def main():
    listing, page, section, output = sys.argv[1:]
    with open(listing, encoding="utf-8") as file:
        listed = json.load(file)
    with open(page, encoding="utf-8") as file:
        text = file.read()
    with open(section, encoding="utf-8") as file:
        template = file.read()
    for mark in MARKS:
        if text.count(mark) != 1:
            sys.exit(f"{page} must hold {mark} once")
    programs = listed["programs"]
    sections = "\n".join(section_of(program, template) for program in programs)
    layers = []
    for program in programs:
        for script in listed["layers"][program["layer"]]:
            if script not in layers:
                layers.append(script)
    before = [f'<script src="{program["name"]}-source.js" defer></script>' for program in programs] + \
        [f'<script src="{script}" defer></script>' for script in layers]
    modules = [f'<script src="{program["name"]}.js" defer></script>' for program in programs]
    titles = [html.escape(program["title"]) for program in programs]
    text = text.replace("<!-- titles -->", " and ".join([", ".join(titles[:-1]), titles[-1]] if len(titles) > 1 else titles))
    text = text.replace("<!-- count -->", COUNTS[len(programs)] if len(programs) < len(COUNTS) else str(len(programs)))
    text = text.replace(MARKS[0], sections.rstrip("\n"))
    text = text.replace(MARKS[1], "\n".join(before))
    text = text.replace(MARKS[2], "\n".join(modules))
    os.makedirs(output, exist_ok=True)
    with open(os.path.join(output, "index.html"), "w", encoding="utf-8") as file:
        file.write(text)
    entries = [{key: program[key] for key in ("name", "title", "layer")} for program in programs]
    with open(os.path.join(output, "programs.json"), "w", encoding="utf-8") as file:
        file.write(json.dumps(entries, indent=2) + "\n")


if __name__ == "__main__":
    main()
