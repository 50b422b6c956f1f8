#!/usr/bin/env python3
"""make_page.py LIST PAGE SITE SECTION OUTPUT_FOLDER: the site's index.html and programs.json from the list of programs.

LIST is the build's list (JSON): {"programs": [...], "layers": {LAYER: [script, ...]}},
each program {"name", "title", "layer", "source", "page", "figure",
"asks_figure"}: its NAME, title and layer, the file name of the source the
page shows, its page.html ("" for none), its memory figure ("" for none)
and whether it asks for one (FIGURE). PAGE is the
page (web/index.html), which holds each of these marks once: <!-- site title -->
(the page's title), <!-- site words --> (its heading and opening words),
<!-- programs --> where the sections go and <!-- program sources and layers -->
where each program's source and each layer's page side are loaded (a page
for one program in a frame, embed.html, holds <!-- site heading --> in place
of the site's words: its heading alone). A
program's own module (NAME.js) is not named: the page fetches it at its first
Run, or as its section comes near the screen (program-controls.js).
SITE is the site's own words (web/site.html, or a course's own): an <h1>, the
page's heading and title, then any paragraphs, lists, code and headings.
SECTION is the template of one program's section (web/program-section.html).

A program's page.html may hold, each optional: an <h2> (the section's
heading; the title when none), <p class="hint"> elements (shown where the
program runs), an <img alt="..."> (the figure's text; the figure's own title
when none), a <div class="explanation">, and any ordinary paragraphs, lists,
code and headings (h3 to h6), which stand beside the figure in their order.
What the page cannot keep (a script, a style, a form, an element or an
attribute not of ordinary text) stops the build, naming the file and line.
Writes OUTPUT_FOLDER/index.html and OUTPUT_FOLDER/programs.json, the list
as scripts and tests read it: one entry per program, its name, title and
layer, and "figure": whether it asks for a figure in docs/.
"""
import html
import html.parser
import json
import os
import re
import sys

HEADING = "<!-- site heading -->"
MARKS = ("<!-- site title -->", "<!-- site words -->", "<!-- programs -->", "<!-- program sources and layers -->")

# What ordinary text on the page is made of: the elements kept as they are written.
BLOCKS = {"p", "ul", "ol", "li", "dl", "dt", "dd", "pre", "blockquote", "h1", "h2", "h3", "h4", "h5", "h6", "div",
          "table", "thead", "tbody", "tr", "th", "td", "caption", "figure", "figcaption", "hr"}
INLINE = {"a", "abbr", "b", "br", "cite", "code", "del", "dfn", "em", "i", "ins", "kbd", "mark", "q", "s", "samp",
          "small", "span", "strong", "sub", "sup", "u", "var", "wbr", "img"}
VOID = {"br", "hr", "img", "wbr"}
# Attributes of ordinary text; an address may not run script.
ATTRIBUTES = {"class", "title", "lang", "dir", "href", "alt", "colspan", "rowspan", "start", "reversed", "type",
              "cite", "datetime", "abbr", "scope"}


class Refused(Exception):
    """What a page's words hold that the page cannot keep, at a line of their file."""

    def __init__(self, file, line, what):
        super().__init__(f"{file}:{line}: {what}")


class Words(html.parser.HTMLParser):
    """A file of words for the page, read into its top-level elements, each
    (tag, attributes, text as written, line); refused where it holds
    anything but ordinary text."""

    def __init__(self, file, text):
        super().__init__(convert_charrefs=True)
        self.file = file
        self.text = text
        self.starts = [0]
        for line in text.split("\n"):
            self.starts.append(self.starts[-1] + len(line) + 1)
        self.stack = []  # (tag, line) of the elements open now
        self.elements = []
        self.top_start = None
        self.feed(text)
        self.close()
        if self.stack:
            tag, line = self.stack[-1]
            raise Refused(file, line, f"<{tag}> is never closed")

    def here(self):
        line, column = self.getpos()
        return self.starts[line - 1] + column

    def refuse(self, what):
        raise Refused(self.file, self.getpos()[0], what)

    def handle_starttag(self, tag, attrs):
        self.check(tag, attrs)
        if not self.stack:
            self.top_start = (self.here(), tag, dict(attrs), self.getpos()[0])
        if tag in VOID:
            if not self.stack:
                self.end_top(self.text.index(">", self.here()) + 1)
            return
        self.stack.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self.check(tag, attrs)
        if not self.stack:
            self.top_start = (self.here(), tag, dict(attrs), self.getpos()[0])
            self.end_top(self.text.index(">", self.here()) + 1)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1][0] != tag:
            self.refuse(f"</{tag}> closes no <{tag}>" if not self.stack else
                        f"</{tag}> where <{self.stack[-1][0]}> (line {self.stack[-1][1]}) is still open")
        self.stack.pop()
        if not self.stack:
            self.end_top(self.text.index(">", self.here()) + 1)

    def end_top(self, end):
        start, tag, attrs, line = self.top_start
        self.elements.append((tag, attrs, self.text[start:end], line))

    def handle_data(self, data):
        if not self.stack and data.strip():
            stripped = data.strip()
            line = self.getpos()[0] + data[:data.index(stripped[0])].count("\n")
            raise Refused(self.file, line, f"text outside any element ({stripped[:40]!r}): put it in a <p>")

    def handle_comment(self, data):
        pass

    def handle_decl(self, decl):
        self.refuse(f"<!{decl}>: a page's words are part of a page, not a page of their own")

    def handle_pi(self, data):
        self.refuse(f"<?{data}>: not ordinary text")

    def check(self, tag, attrs):
        if tag not in BLOCKS and tag not in INLINE:
            self.refuse(f"<{tag}> is not ordinary text (paragraphs, lists, code, headings): the page cannot keep it")
        for name, value in attrs:
            if name not in ATTRIBUTES:
                self.refuse(f"the attribute {name} of <{tag}> is not ordinary text: the page cannot keep it")
            if name == "href" and re.match(r"\s*(javascript|data|vbscript):", value or "", re.I):
                self.refuse(f"<a href=\"{value}\"> would run code: the page cannot keep it")
        if tag == "img" and self.stack:
            self.refuse("<img> inside other words: only a program's figure text, <img alt=\"...\">, is kept")


def read_words(file):
    with open(file, encoding="utf-8") as handle:
        return Words(file, handle.read()).elements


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


def inner(text):
    """An element's content, without its own tags."""
    return text[text.index(">") + 1:text.rindex("<")].strip()


def section_of(program, template):
    heading = None
    hints = []
    alt = ""
    about = []
    file = program["page"]
    for tag, attrs, text, line in read_words(file) if file else []:
        if tag == "h2":
            if heading is not None:
                raise Refused(file, line, "a second <h2>: a program's section has one heading")
            heading = inner(text)
        elif tag == "p" and attrs.get("class") == "hint":
            hints.append(text)
        elif tag == "img":
            if "src" in attrs or "alt" not in attrs:
                raise Refused(file, line, "an <img> here is the figure's text alone: <img alt=\"...\">")
            alt = attrs["alt"]
        elif tag == "h1":
            raise Refused(file, line, "<h1> is the site's heading (site.html): a program's heading is <h2>")
        else:
            about.append(text)
    figure = figure_of(program, alt)
    words = "\n".join(about)
    section_about = ""
    if figure or words:
        words = "\n".join("      " + line if line else line for line in words.split("\n"))
        section_about = f'    <div class="about">\n{figure}{words}\n    </div>' if about else \
            f'    <div class="about">\n{figure}    </div>'
    fields = {
        "name": program["name"],
        "title": html.escape(program["title"]),
        "layer": program["layer"],
        "heading": heading if heading is not None else html.escape(program["title"]),
        "hints": "\n".join("        " + hint for hint in hints),
        "source": html.escape(program["source"]),
        "about": section_about,
    }
    return re.sub(r"\{(\w+)\}", lambda match: fields[match.group(1)], template)


def site_words(file):
    """The page's title (the text of the site's <h1>) and its header's words."""
    words = read_words(file)
    headings = [(text, line) for tag, _, text, line in words if tag == "h1"]
    if not words or words[0][0] != "h1":
        raise Refused(file, words[0][3] if words else 1, "the site's words start with its heading, an <h1>")
    if len(headings) > 1:
        raise Refused(file, headings[1][1], "a second <h1>: the page has one heading")
    title = re.sub(r"<[^>]*>", "", inner(words[0][2]))
    title = " ".join(html.unescape(title).split())
    return html.escape(title, quote=False), "\n".join("  " + text for _, _, text, _ in words)


def main():
    listing, page, site, section, output = sys.argv[1:]
    with open(listing, encoding="utf-8") as file:
        listed = json.load(file)
    with open(page, encoding="utf-8") as file:
        text = file.read()
    with open(section, encoding="utf-8") as file:
        template = file.read()
    # A page may hold the site's heading alone in place of all its words (embed.html).
    heading_only = HEADING in text
    for mark in MARKS:
        if heading_only and mark == MARKS[1]:
            mark = HEADING
        if text.count(mark) != 1:
            sys.exit(f"{page} must hold {mark} once")
    programs = listed["programs"]
    try:
        title, words = site_words(site)
        sections = "\n".join(section_of(program, template) for program in programs)
    except Refused as refused:
        sys.exit(f"error: {refused}")
    layers = []
    for program in programs:
        for script in listed["layers"][program["layer"]]:
            if script not in layers:
                layers.append(script)
    before = [f'<script src="{program["name"]}-source.js" defer></script>' for program in programs] + \
        [f'<script src="{script}" defer></script>' for script in layers]
    text = text.replace(MARKS[0], title)
    text = text.replace(HEADING, f"<h1>{title}</h1>") if heading_only else text.replace(MARKS[1], words)
    text = text.replace(MARKS[2], sections.rstrip("\n"))
    text = text.replace(MARKS[3], "\n".join(before))
    os.makedirs(output, exist_ok=True)
    with open(os.path.join(output, "index.html"), "w", encoding="utf-8") as file:
        file.write(text)
    entries = [{"name": program["name"], "title": program["title"], "layer": program["layer"],
                "figure": program.get("asks_figure", False)} for program in programs]
    with open(os.path.join(output, "programs.json"), "w", encoding="utf-8") as file:
        file.write(json.dumps(entries, indent=2) + "\n")


if __name__ == "__main__":
    main()
