"""scripts/check-links against anchors as GitHub makes them and a small tree with every kind of dead link."""
import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("check_links", os.path.join(HERE, "..", "..", "scripts", "check-links"))
_spec = importlib.util.spec_from_loader("check_links", _loader)
check_links = importlib.util.module_from_spec(_spec)
_loader.exec_module(check_links)


class Anchors(unittest.TestCase):
    # Each heading and the anchor GitHub gives it.
    CASES = [
        ("# What it does", "what-it-does"),
        ("## In ffmpeg, MLT and GStreamer", "in-ffmpeg-mlt-and-gstreamer"),
        ("## `skarvel-host --version`", "skarvel-host---version"),
        ("### C++ and 16-bit: what's new?", "c-and-16-bit-whats-new"),
        ("## [The filter](frei0r.md) in *three* hosts", "the-filter-in-three-hosts"),
        ("## Exit status ##", "exit-status"),
        ("## snake_case_name", "snake_case_name"),
        ("## Über Straße", "über-straße"),
        ("Set up\n======", "set-up"),
        ("Two  spaces\n---", "two--spaces"),
    ]

    def test_each_heading_gets_githubs_anchor(self):
        for heading, anchor in self.CASES:
            with self.subTest(heading=heading):
                self.assertEqual(check_links.anchors(heading + "\n"), {anchor})

    def test_repeats_are_numbered_and_code_blocks_hold_no_headings(self):
        text = "# Usage\n\n## Usage\n\n```sh\n# Usage\n```\n\n## Usage\n\n<a id=\"by-hand\"></a>\n"
        self.assertEqual(check_links.anchors(text), {"usage", "usage-1", "usage-2", "by-hand"})

    def test_a_list_item_over_a_rule_is_no_heading(self):
        self.assertEqual(check_links.anchors("- item\n---\n"), set())


class DeadLinks(unittest.TestCase):
    README = "\n".join([
        "# Top",
        "[file](docs/a.md) [heading](docs/a.md#second-part) [missing file](docs/b.md)",
        "[missing heading](docs/a.md#third-part) [here](#top) [nowhere here](#bottom)",
        "![picture](docs/pic.png) <img src=\"docs/none.png\" width=\"10\"> [web](https://example.org/x.md)",
        "`[in code](code.md)` [folder](src/) [escaped](docs/a%20b.md)",
        "```sh",
        "[fenced](fenced.md)",
        "```",
        "[line](src/x.cpp#L2) [lines](src/x.cpp#L2-L3) [past the end](src/x.cpp#L9) [word](src/x.cpp#main)",
        "[absolute](/etc/passwd) [outside](../outside.md) [folder heading](src#top)",
        "",
        "[gone]: docs/gone.md",
        "",
    ])
    DEAD = [
        (2, "docs/b.md"),
        (3, "docs/a.md#third-part"),
        (3, "#bottom"),
        (4, "docs/none.png"),
        (9, "src/x.cpp#L9"),
        (9, "src/x.cpp#main"),
        (10, "/etc/passwd"),
        (10, "../outside.md"),
        (10, "src#top"),
        (12, "docs/gone.md"),
    ]

    def test_reports_exactly_the_dead_links(self):
        with tempfile.TemporaryDirectory() as root:
            files = {
                "README.md": self.README,
                "docs/a.md": "# First part\n\nSecond part\n-----------\n",
                "docs/a b.md": "# Spaces\n",
                "docs/pic.png": "",
                "src/x.cpp": "int main() {\n  return 0;\n}\n",
            }
            for name, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                    f.write(text)
            for listed in (None, (set(files), {"docs", "src"})):
                with self.subTest(listed="from git" if listed else "from the disk"):
                    problems = check_links.check("README.md", root, listed)
                    found = [p.split(": ")[0:2] for p in problems]
                    expected = [[f"README.md:{line}", f"'{target}'"] for line, target in self.DEAD]
                    self.assertEqual(sorted(found), sorted(expected), "\n".join(problems))

    def test_a_file_on_disk_but_not_in_the_repository_is_dead(self):
        with tempfile.TemporaryDirectory() as root:
            for name in ("README.md", "local.txt"):
                with open(os.path.join(root, name), "w", encoding="utf-8") as f:
                    f.write("[local](local.txt)\n")
            self.assertEqual(len(check_links.check("README.md", root, ({"README.md"}, set()))), 1)


if __name__ == "__main__":
    unittest.main()
