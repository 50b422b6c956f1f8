#!/usr/bin/env python3
"""variant_source.py VARIANT SOURCE OUTPUT: a copy of a program's source changed as a learner might change it.

Writes OUTPUT (only when its text changes, so that nothing is rebuilt for
nothing) and exits 0; when the text the variant changes is not in SOURCE,
removes OUTPUT, says why and exits 3.
"""
import os
import re
import sys

# Comments, string and character literals: no identifier is renamed inside them.
NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def renamed(text, old, new):
    """The identifier old renamed new in the code, outside comments and literals; None if it is not there."""
    pieces = []
    found = False
    at = 0
    for match in list(NOT_CODE.finditer(text)) + [None]:
        end = match.start() if match else len(text)
        code, count = re.subn(rf"\b{old}\b", new, text[at:end])
        found = found or count > 0
        pieces.append(code)
        if match:
            pieces.append(match.group())
            at = match.end()
    return "".join(pieces) if found else None


def replaced(text, old, new):
    return text.replace(old, new) if old in text else None


def each_replaced(text, changes):
    """Every (pattern, new) of changes made in turn, each pattern a regular
    expression matched per line; None if any pattern is not there."""
    for pattern, new in changes:
        if text is None:
            return None
        text, count = re.subn(pattern, new, text, flags=re.M)
        text = text if count > 0 else None
    return text


# `a` a variable of main, stored to by a function of its own through the
# address main hands it: a pointer into the caller's frame.
CALLS_FUNCTION = [
    (r"^TInt16 a;.*$", "// Stores `value` where `target` points.\n"
                       "void StoreThrough(PInt16 target, TInt16 value) {\n  *target = value;\n}"),
    (r"^int main\(\) \{$", "int main() {\n  TInt16 a = 0;"),
    (r"^(\s*)\*b = 90;", r"\1StoreThrough(&a, 90);"),
]


def uses(text, name):
    """Whether the code, outside comments and literals, has the identifier."""
    return renamed(text, name, name) is not None


# The names the learner-edit variant adds, which the source must not use already.
LEARNER_NAMES = ("Pair", "small", "large", "unused", "pair", "row")


def learner_edit(text):
    """A learner's additions: a structure type, and in main an unused
    variable, a local of that structure holding a negative number and a local
    array of 16-bit elements, after main's first declarations."""
    if "int main() {\n" not in text or "  PBlock block = nullptr;\n" not in text:
        return None
    if any(uses(text, name) for name in LEARNER_NAMES):
        return None
    text = text.replace("int main() {\n", "struct Pair { TInt16 small; int large; };\n\nint main() {\n", 1)
    return text.replace("  PBlock block = nullptr;\n", "  PBlock block = nullptr;\n"
                        "  TInt16 unused = 3;\n"
                        "  Pair pair = {-7, 70000};\n"
                        "  TInt16 row[3] = {11, -22, 33};\n", 1)


# The names the list-of-50 variant adds.
LIST_NAMES = ("Node", "value", "next", "list", "n")


def list_of(count):
    """A learner's linked list: `count` nodes made with `new` at the start of
    main, each pointing at the one made before it, kept to the end."""
    def change(text):
        if "  rtl::Initialise();\n" not in text or "int main() {\n" not in text:
            return None
        if any(uses(text, name) for name in LIST_NAMES):
            return None
        text = text.replace("int main() {\n", "struct Node { TInt16 value; Node* next; };\n\nint main() {\n", 1)
        return text.replace("  rtl::Initialise();\n", "  rtl::Initialise();\n"
                            "  Node* list = nullptr;\n"
                            f"  for (TInt16 n = {count}; n > 0; --n) {{\n"
                            "    list = new Node{n, list};\n"
                            "  }\n", 1)
    return change


# The names the tree variants add.
TREE_NAMES = ("Tree", "Insert", "key", "left", "right", "root", "step", "node")

# A binary search tree: each key put in by a function that calls itself down
# the tree, smaller keys to the left.
TREE = """struct Tree { int key; Tree* left; Tree* right; };

Tree* Insert(Tree* node, int key) {
  if (node == nullptr) {
    return new Tree{key, nullptr, nullptr};
  }
  if (key < node->key) {
    node->left = Insert(node->left, key);
  } else {
    node->right = Insert(node->right, key);
  }
  return node;
}

"""


def tree_of(count, first_step):
    """A learner's binary search tree of the keys 1 to `count`, put in half
    way first, then the quarters and so on, so that it comes out balanced;
    kept to the end."""
    def change(text):
        if "  rtl::Initialise();\n" not in text or "int main() {\n" not in text:
            return None
        if any(uses(text, name) for name in TREE_NAMES):
            return None
        text = text.replace("int main() {\n", TREE + "int main() {\n", 1)
        return text.replace("  rtl::Initialise();\n", "  rtl::Initialise();\n"
                            "  Tree* root = nullptr;\n"
                            f"  for (int step = {first_step}; step > 0; step /= 2) {{\n"
                            f"    for (int key = step; key <= {count}; key += 2 * step) {{\n"
                            "      root = Insert(root, key);\n"
                            "    }\n"
                            "  }\n", 1)
    return change


# The names the scopes variant adds, which the source must not use already.
SCOPES_NAMES = ("Node", "Dive", "target", "depth", "r", "first", "greeting")


def scopes(text):
    """A learner's function that calls itself 4 deep through a pointer to
    main's `a`, reached by a reference; after the block is released, a list
    of two nodes on the heap that point at each other, a string literal, and
    the nodes given back."""
    if "int main() {\n" not in text or "  rtl::Release(block);\n" not in text:
        return None
    if any(uses(text, name) for name in SCOPES_NAMES):
        return None
    text = text.replace("int main() {\n", "struct Node {\n  TInt16 value;\n  Node* next;\n};\n\n"
                        "// Stores `depth` where `target` points, goes one deeper up to 4, then adds 1.\n"
                        "void Dive(PInt16 target, int depth) {\n"
                        "  *target = static_cast<TInt16>(depth);\n"
                        "  if (depth < 4) Dive(target, depth + 1);\n"
                        "  *target = static_cast<TInt16>(*target + 1);\n"
                        "}\n\nint main() {\n", 1)
    return text.replace("  rtl::Release(block);\n", "  rtl::Release(block);\n"
                        "  TInt16& r = a;\n"
                        "  Dive(&r, 1);\n"
                        "  Node* first = new Node{1, nullptr};\n"
                        "  first->next = new Node{2, first};\n"
                        "  const char* greeting = \"hello, world\";\n"
                        "  delete first->next;\n"
                        "  delete first;\n", 1)


# Faults a learner may make in the program, each an edit of its own: a store
# through `b` made null, `b` left null for the first line to read through, a
# store into the block once it is given back, a read just past the block's
# end into `a`, and the block never given back.
NULL_WRITE = [(r"^(\s*)\*b = 90;", r"\1b = nullptr;\n\1*b = 90;")]
NULL_READ = [(r"^(\s*)b = &a;", r"\1b = nullptr;")]
FREED_WRITE = [(r"^(\s*)rtl::Release\(block\);", r"\1rtl::Release(block);\n\1*b = 7;")]
OUTSIDE_READ = [(r"^(\s*)b = &\(\*block\)\[0\];", r"\1b = &(*block)[0];\n\1a = b[kBlockLength];")]
LEAK = [(r"^\s*rtl::Release\(block\);\n", "")]


def freed_member(text):
    """The scopes variant's list, its second node written to through the
    first node's `next` once it is given back."""
    text = scopes(text)
    return None if text is None else text.replace("  delete first->next;\n",
                                                  "  delete first->next;\n  first->next->value = 5;\n", 1)


# The names the objects variant adds, which the source must not use already.
OBJECTS_NAMES = ("Node", "Inner", "Outer", "head", "second", "squares", "grid", "outer", "cell", "pp", "greeting",
                 "end", "motto", "saying")

# Objects for the model of memory, in main: a list of three nodes on the heap
# (the last from AllocZeroed, read as a Node only through the node before it)
# with its head given back, a structure in a structure holding a pointer to
# an element of a local array of 50, a 2-D array and a pointer to one of its
# elements, a pointer to that pointer, a string literal, one more that a
# program-level pointer starts out at, and after the fill loop a pointer just
# past the end of the block.
OBJECTS_TYPES = """struct Node { int value; Node* next; };
struct Inner { TInt16* target; };
struct Outer { TInt16 tag; Inner inner; };
const char* motto = "every byte has an address";

"""
OBJECTS_LOCALS = """  Node* head = new Node{10, nullptr};
  head->next = new Node{20, nullptr};
  head->next->next = static_cast<Node*>(rtl::AllocZeroed(sizeof(Node)));
  head->next->next->value = 30;
  Node* second = head->next;
  TInt16 squares[50] = {};
  TInt16 grid[3][4] = {};
  Outer outer = {1, {nullptr}};
  outer.inner.target = &squares[10];
  TInt16* cell = &grid[2][3];
  TInt16** pp = &cell;
  const char* greeting = "hello, world";
  const char* saying = motto;
  delete head;
"""


def objects(text):
    """The objects above added to main, and `end` after b is aimed at the block."""
    anchors = ("int main() {\n", "  PBlock block = nullptr;\n", "  b = &(*block)[0];\n")
    if any(anchor not in text for anchor in anchors) or any(uses(text, name) for name in OBJECTS_NAMES):
        return None
    text = text.replace(anchors[0], OBJECTS_TYPES + anchors[0], 1)
    text = text.replace(anchors[1], anchors[1] + OBJECTS_LOCALS, 1)
    return text.replace(anchors[2], anchors[2] + "  PInt16 end = &(*block)[0] + kBlockLength;\n", 1)


# The names the Moravane objects variant adds, which the source must not use already.
MORAVANE_OBJECTS_NAMES = ("squares", "tenth", "grid", "cell", "greeting")

# Objects for the model of memory in Moravane's Main: a local array of 50 and
# a pointer to its element 10, a 2-D array and a pointer to one of its
# elements, a string literal.
MORAVANE_OBJECTS_LOCALS = """  modrtl::Integer squares[50] = {};
  modrtl::Integer* tenth = &squares[10];
  modrtl::Integer grid[3][4] = {};
  modrtl::Integer* cell = &grid[2][3];
  const char* greeting = "hello, world";
"""


def moravane_objects(text):
    """The objects above added to Main after its declarations."""
    anchor = "  Handle handle = nullptr;\n"
    if anchor not in text or any(uses(text, name) for name in MORAVANE_OBJECTS_NAMES):
        return None
    return text.replace(anchor, anchor + MORAVANE_OBJECTS_LOCALS, 1)


# The names the picture-shapes variant adds, which the source must not use already.
SHAPES_NAMES = ("Node", "Inner", "Outer", "squares", "grid", "greeting", "Dive", "DrawShapes",
                "first", "second", "third", "outer", "end", "cell", "pp", "depth")

# Shapes for the picture of memory, ahead of main: a linked list of three
# nodes on the heap, a structure holding a structure that holds a pointer to
# an element of an array, a 2-D array and a pointer to one of its cells, a
# pointer one past an array's end, a string literal, a pointer to a pointer,
# and a recursion five calls deep, each call's pointer to its own `a`; then
# the nodes given back from the middle of the list on, so that pointers are
# left dangling into them stop after stop.
SHAPES = """struct Node { TInt16 value; Node* next; };
struct Inner { TInt16* target; TInt16 weight; };
struct Outer { TInt16 tag; Inner inner; };
TInt16 squares[12];
TInt16 grid[3][4];

int Dive(int depth) {
  int a = depth;
  int* p = &a;
  if (depth == 0) {
    return *p;
  }
  return Dive(depth - 1) + *p;
}

void DrawShapes() {
  Node* third = new Node{3, nullptr};
  Node* second = new Node{2, third};
  Node* first = new Node{1, second};
  Outer outer = {7, {nullptr, 5}};
  for (int i = 0; i < 12; ++i) {
    squares[i] = static_cast<TInt16>(i * i);
  }
  grid[2][3] = 23;
  outer.inner.target = &squares[10];
  TInt16* end = squares + 12;
  TInt16* cell = &grid[2][3];
  TInt16** pp = &cell;
  const char* greeting = "hello";
  Dive(4);
  rtl::WriteLine(greeting, " ", first->next->value, " ", *outer.inner.target, " ", *(end - 1), " ", **pp);
  delete second;
  delete third;
  delete first;
}

"""


def picture_shapes(text):
    """The shapes above added ahead of main, and main calling them first."""
    if "int main() {\n" not in text or "  rtl::Initialise();\n" not in text:
        return None
    if any(uses(text, name) for name in SHAPES_NAMES):
        return None
    text = text.replace("int main() {\n", SHAPES + "int main() {\n", 1)
    return text.replace("  rtl::Initialise();\n", "  rtl::Initialise();\n  DrawShapes();\n", 1)


# The names the list-both-ways variant adds.
BOTH_WAYS_NAMES = ("Twin", "value", "prev", "next", "head", "tail", "twin")


def list_both_ways(text):
    """A learner's doubly linked list of five nodes, each put at its tail,
    with `head` and `tail` pointing at its ends, kept to the end."""
    if "  rtl::Initialise();\n" not in text or "int main() {\n" not in text:
        return None
    if any(uses(text, name) for name in BOTH_WAYS_NAMES):
        return None
    text = text.replace("int main() {\n", "struct Twin { int value; Twin* prev; Twin* next; };\n\nint main() {\n", 1)
    return text.replace("  rtl::Initialise();\n", "  rtl::Initialise();\n"
                        "  Twin* head = nullptr;\n"
                        "  Twin* tail = nullptr;\n"
                        "  for (int value = 1; value <= 5; ++value) {\n"
                        "    Twin* twin = new Twin{value, tail, nullptr};\n"
                        "    if (tail != nullptr) {\n"
                        "      tail->next = twin;\n"
                        "    } else {\n"
                        "      head = twin;\n"
                        "    }\n"
                        "    tail = twin;\n"
                        "  }\n", 1)


# The names the picture-edges variant adds.
EDGES_NAMES = ("marks", "picks")


def picture_edges(text):
    """In main, a local array of five, of which the picture shows the first
    three and the last, so that the one between folds alone; and an array of
    pointers to its elements, each cell an arrow's start beside the next."""
    if "  rtl::Initialise();\n" not in text or any(uses(text, name) for name in EDGES_NAMES):
        return None
    return text.replace("  rtl::Initialise();\n", "  rtl::Initialise();\n"
                        "  TInt16 marks[5] = {10, 20, 30, 40, 50};\n"
                        "  TInt16* picks[3] = {&marks[4], &marks[0], &marks[1]};\n", 1)


# Each variant: its changed text, or None when what it changes is not there;
# the words for what it needs; and the identifiers of the source that its new
# code uses, each of which the source must have (a learner may have renamed it).
VARIANTS = {
    "moravane-objects": (moravane_objects, "`Handle handle = nullptr;`, without the names it adds ("
                         + ", ".join(MORAVANE_OBJECTS_NAMES) + ")",
        ("modrtl", "Integer")),
    "objects": (objects, "`int main() {`, `PBlock block = nullptr;` and `b = &(*block)[0];`, without the names it adds ("
                + ", ".join(OBJECTS_NAMES) + ")",
        ("TInt16", "rtl", "AllocZeroed", "block", "kBlockLength")),
    "blank-line": (lambda text: "\n" + text, "always",
        ()),
    "a-is-46": (lambda text: replaced(text, "a = 45;", "a = 46;"), "`a = 45;`",
        ("a",)),
    "b-is-p": (lambda text: renamed(text, "b", "p"), "the identifier `b`",
        ("b",)),
    "calls-function": (lambda text: each_replaced(text, CALLS_FUNCTION), "`TInt16 a;`, `int main() {` or `*b = 90;`",
        ("TInt16", "PInt16", "a")),
    "list-of-50": (list_of(50), "`int main() {` and `rtl::Initialise();`, without the names it adds ("
                   + ", ".join(LIST_NAMES) + ")",
        ("TInt16",)),
    "list-of-1000": (list_of(1000), "`int main() {` and `rtl::Initialise();`, without the names it adds ("
                     + ", ".join(LIST_NAMES) + ")",
        ("TInt16", "rtl")),
    "list-both-ways": (list_both_ways, "`int main() {` and `rtl::Initialise();`, without the names it adds ("
                       + ", ".join(BOTH_WAYS_NAMES) + ")",
        ("rtl",)),
    "picture-edges": (picture_edges, "`rtl::Initialise();`, without the names it adds (" + ", ".join(EDGES_NAMES) + ")",
        ("TInt16", "rtl")),
    "tree-of-15": (tree_of(15, 8), "`int main() {` and `rtl::Initialise();`, without the names it adds ("
                   + ", ".join(TREE_NAMES) + ")",
        ("rtl",)),
    "tree-of-500": (tree_of(500, 256), "`int main() {` and `rtl::Initialise();`, without the names it adds ("
                    + ", ".join(TREE_NAMES) + ")",
        ("rtl",)),
    "null-write": (lambda text: each_replaced(text, NULL_WRITE), "`*b = 90;`",
        ("b",)),
    "null-read": (lambda text: each_replaced(text, NULL_READ), "`b = &a;`",
        ("a", "b")),
    "freed-write": (lambda text: each_replaced(text, FREED_WRITE), "`rtl::Release(block);`",
        ("b", "rtl", "block")),
    "outside-read": (lambda text: each_replaced(text, OUTSIDE_READ), "`b = &(*block)[0];`",
        ("a", "b", "block", "kBlockLength")),
    "leak": (lambda text: each_replaced(text, LEAK), "`rtl::Release(block);`",
        ("rtl", "block")),
    "freed-member": (freed_member, "`int main() {` and `rtl::Release(block);`, without the names the scopes variant "
                     "adds (" + ", ".join(SCOPES_NAMES) + ")",
        ("TInt16", "PInt16", "a", "rtl", "block")),
    "learner-edit": (learner_edit, "`int main() {` and `PBlock block = nullptr;`, without the names it adds ("
                     + ", ".join(LEARNER_NAMES) + ")",
        ("TInt16",)),
    "scopes": (scopes, "`int main() {` and `rtl::Release(block);`, without the names it adds ("
               + ", ".join(SCOPES_NAMES) + ")",
        ("TInt16", "PInt16", "a", "rtl", "block")),
    "picture-shapes": (picture_shapes, "`int main() {` and `rtl::Initialise();`, without the names it adds ("
                       + ", ".join(SHAPES_NAMES) + ")",
        ("TInt16", "rtl", "WriteLine")),
}


def main():
    variant, source, output = sys.argv[1:]
    change, needs, names = VARIANTS[variant]
    with open(source, encoding="utf-8") as file:
        original = file.read()
    missing = [name for name in names if not uses(original, name)]
    text = None if missing else change(original)
    if text is None:
        if os.path.exists(output):
            os.remove(output)
        if missing:
            print(f"{os.path.basename(source)} has no {', '.join(f'`{name}`' for name in missing)}, which the {variant} "
                  f"variant's code uses: the {variant} variant is not built")
        else:
            print(f"{os.path.basename(source)} has no {needs}: the {variant} variant is not built")
        sys.exit(3)
    if os.path.exists(output):
        with open(output, encoding="utf-8") as file:
            if file.read() == text:
                return
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    main()
