#!/usr/bin/env python3
"""Fails on await expressions that g++ 12 miscompiles.

g++ 12 destroys some temporaries of a full-expression that contains co_await
twice: objects made by aggregate or brace initialisation (option structs,
lambdas with captures, `{...}` arguments) and the operands of a conditional
operator. With a QString or shared_ptr inside, that is a reference count
taken once and dropped twice, and memory freed while still in use.

Name such values before the await (`const Options o{...}; co_await f(o);`,
`auto step = [x] {...}; co_await run(step);`). A lambda that captures only
`this` or references is trivially destroyed and allowed.
"""
import os
import re
import sys

ROOTS = ["source", "utils", "runner", "tests", "bench"]


def strip(text):
    """Blanks comments and literals, keeping line breaks and offsets."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(s, i):
    """Index of the bracket closing the one at i."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    depth = 0
    for j in range(i, len(s)):
        if s[j] in pairs:
            depth += 1
        elif s[j] in ")]}":
            depth -= 1
            if depth == 0:
                return j
    return len(s) - 1


def blank_lambda_bodies(st):
    """Removes the bodies of lambdas: their statements are checked on their own."""
    out = list(st)
    i = 0
    while i < len(st):
        if st[i] == "{":
            before = st[:i].rstrip()
            if re.search(r"(\)|\]|\bmutable|->\s*[\w:<>,\s]+)$", before) and st[i - 1].isspace():
                j = matching(st, i)
                for k in range(i + 1, j):
                    out[k] = " "
                i = j
        i += 1
    return "".join(out)


def statement_at(s, pos):
    start = pos
    while start > 0 and s[start - 1] not in ";{}":
        start -= 1
    # A statement opened by `if (`/`for (` etc. ends at the `;` of its body.
    depth, end = 0, pos
    while end < len(s):
        c = s[end]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                break
        elif c == ";" and depth == 0:
            break
        end += 1
    return start, end


CAPTURE = re.compile(r"\[([^\[\]]*)\]\s*(\(|\{|mutable\b|->)")
HARMLESS_CAPTURE = re.compile(r"^\s*(this|\*this|&|&\s*\w+)\s*$")


def problems(st):
    found = []
    await_at = st.find("co_")
    tail = st[await_at:]
    if re.search(r"\?(?![?:])", st):
        found.append("conditional operator")
    for m in CAPTURE.finditer(st):
        captures = [c for c in m.group(1).split(",") if c.strip()]
        # `x[i](` is a call through an index, not a lambda.
        if m.start() > 0 and (st[m.start() - 1].isalnum() or st[m.start() - 1] in "_)]"):
            continue
        if any(not HARMLESS_CAPTURE.match(c) for c in captures):
            found.append("lambda with captures")
            break
    if re.search(r"[\w>]\{", tail):
        found.append("braced temporary")
    elif re.search(r"[(,]\s*\{", tail):
        found.append("braced argument")
    return found


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    os.chdir(root)
    bad = []
    for top in ROOTS:
        for dirpath, _dirs, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".cxx")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    s = strip(f.read())
                seen = set()
                for m in re.finditer(r"\bco_await\b", s):
                    start, end = statement_at(s, m.start())
                    if start in seen:
                        continue
                    seen.add(start)
                    st = blank_lambda_bodies(s[start:end])
                    if "co_await" not in st:
                        continue
                    found = problems(st)
                    if found:
                        line = s.count("\n", 0, m.start()) + 1
                        bad.append(f"{path}:{line}: {', '.join(found)}: {' '.join(st.split())[:140]}")
    if bad:
        print("check_await_temporaries: values g++ 12 destroys twice in an await expression "
              "(name them before the await):", file=sys.stderr)
        print("\n".join(bad), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
