"""web/make_page.py on pages of its own: the site's words (an <h1> and what
follows) become the page's title and header; a program's page.html keeps
its heading, hints, figure text and any ordinary paragraph, list, code or
heading; and what the page cannot keep stops the build, naming the file and
the line it is on."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAKE_PAGE = os.path.join(ROOT, "web", "make_page.py")

SITE = """<h1>Data structures, <code>step</code> by step &amp; more</h1>
<p>The examples of week 3.</p>
<ul>
  <li>a stack</li>
</ul>
"""

PAGE = """<h2>Stack: last in, first out</h2>
<p class="hint">Type a number, then press Enter.</p>
<p>A plain paragraph about <code>push</code>.</p>
<pre><code>stack.push(3);</code></pre>
<h3>Why</h3>
<ol><li>first</li><li>second</li></ol>
"""

# What a page's words may not hold, the line it is on, and what the build says.
REFUSED = [
    ("a script", "<p>fine</p>\n<script>alert(1)</script>\n", 2, "<script> is not ordinary text"),
    ("a style element", "<h2>x</h2>\n\n<style>p {}</style>\n", 3, "<style> is not ordinary text"),
    ("an inline style", "<p>one</p>\n<p style=\"color: red\">two</p>\n", 2, "the attribute style of <p>"),
    ("an event handler", "<p onclick=\"go()\">x</p>\n", 1, "the attribute onclick of <p>"),
    ("a link that runs code", "<p>\n  <a href=\"javascript:go()\">x</a>\n</p>\n", 2, "would run code"),
    ("a form", "<form><p>x</p></form>\n", 1, "<form> is not ordinary text"),
    ("an iframe", "<p>x</p>\n<iframe src=\"a.html\"></iframe>\n", 2, "<iframe> is not ordinary text"),
    ("text outside any element", "<p>x</p>\nloose words\n", 2, "text outside any element"),
    ("an element never closed", "<p>x</p>\n<ul>\n  <li>one</li>\n", 2, "<ul> is never closed"),
    ("a second heading", "<h2>one</h2>\n<h2>two</h2>\n", 2, "a second <h2>"),
    ("the site's heading", "<h1>mine</h1>\n", 1, "<h1> is the site's heading"),
    ("an image of its own", "<p>x</p>\n<img src=\"a.png\" alt=\"a\">\n", 2, "the attribute src of <img>"),
    ("a figure text without its text", "<p>x</p>\n<img title=\"a\">\n", 2, "the figure's text alone"),
]


def make(folder, site_words, page_words):
    """Runs make_page.py on one program with these words; (status, what it said, index.html or None)."""
    site = os.path.join(folder, "site.html")
    page = os.path.join(folder, "page.html")
    with open(site, "w", encoding="utf-8") as file:
        file.write(site_words)
    with open(page, "w", encoding="utf-8") as file:
        file.write(page_words)
    listing = os.path.join(folder, "list.json")
    with open(listing, "w", encoding="utf-8") as file:
        json.dump({"programs": [{"name": "stack", "title": "Stack", "layer": "std", "source": "Stack.cpp",
                                 "page": page, "figure": ""}], "layers": {"std": ["std-host.js"]}}, file)
    output = os.path.join(folder, "site")
    run = subprocess.run([sys.executable, MAKE_PAGE, listing, os.path.join(ROOT, "web", "index.html"), site,
                          os.path.join(ROOT, "web", "program-section.html"), output],
                         capture_output=True, text=True, check=False)
    index = os.path.join(output, "index.html")
    text = None
    if os.path.exists(index):
        with open(index, encoding="utf-8") as file:
            text = file.read()
    return run.returncode, run.stdout + run.stderr, text, page, site


class MakePage(unittest.TestCase):
    def test_words_kept(self):
        with tempfile.TemporaryDirectory() as folder:
            status, said, index, _, _ = make(folder, SITE, PAGE)
            self.assertEqual(status, 0, said)
            self.assertIn("<title>Data structures, step by step &amp; more</title>", index)
            self.assertIn("<h1>Data structures, <code>step</code> by step &amp; more</h1>", index)
            self.assertIn("<p>The examples of week 3.</p>", index)
            self.assertIn('<h2 id="stack-heading">Stack: last in, first out</h2>', index)
            self.assertIn('<p class="hint">Type a number, then press Enter.</p>', index)
            for kept in ("<p>A plain paragraph about <code>push</code>.</p>", "<pre><code>stack.push(3);</code></pre>",
                         "<h3>Why</h3>", "<ol><li>first</li><li>second</li></ol>"):
                self.assertIn(kept, index)
            # Beside the figure, not among the hints.
            self.assertLess(index.index('<div class="about">'), index.index("A plain paragraph"))
            self.assertNotIn('src="stack.js"', index, "a program's module is fetched at its first Run")
            self.assertNotIn("<!--", index.split("<body>")[1].split("<script")[0].replace("<!-- In this order", ""))

    def test_refused_with_file_and_line(self):
        for name, words, line, what in REFUSED:
            for where in ("page", "site"):
                with self.subTest(name, where=where), tempfile.TemporaryDirectory() as folder:
                    if where == "site":
                        if "heading" in name or "image" in name or "figure" in name:
                            continue  # a program's own rules
                        words_of_site, words_of_page = "<h1>A course</h1>\n" + words, PAGE
                        line_there = line + 1
                    else:
                        words_of_site, words_of_page, line_there = SITE, words, line
                    status, said, _, page, site = make(folder, words_of_site, words_of_page)
                    self.assertNotEqual(status, 0, f"{name} was kept")
                    self.assertIn(f"{site if where == 'site' else page}:{line_there}: ", said)
                    self.assertIn(what, said)

    def test_site_words_start_with_their_heading(self):
        with tempfile.TemporaryDirectory() as folder:
            status, said, _, _, site = make(folder, "<p>no heading</p>\n<h1>late</h1>\n", PAGE)
            self.assertNotEqual(status, 0)
            self.assertIn(f"{site}:1: the site's words start with its heading, an <h1>", said)


if __name__ == "__main__":
    unittest.main()
