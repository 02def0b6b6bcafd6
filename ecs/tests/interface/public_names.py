#!/usr/bin/env python3
"""Checks that the public headers offer only names flecs 4.0.4 also has.

The game and the code built with -DQUIMBREL_SYSTEM_FLECS=ON include <flecs.h> and
must compile against an installed flecs 4.0.4 as well, so a name only this library
declares would build here and break there. Checked: C functions, everything at the
scope of namespace flecs, and the public member functions of its classes (with the
shared term builder's counted as the builders'). Macros and struct fields are not.
The typed interface's support functions (flecs_*) and namespace flecs::_ are the
library's own and left out.

Usage: public_names.py <include dir> <list of flecs 4.0.4 names>
"""
import os
import pathlib
import subprocess
import sys

BUILDER = "flecs::_::term_builder"
NAMESPACE_KINDS = {"class", "struct", "typedef", "variable", "function", "prototype"}
MEMBER_KINDS = {"function", "prototype"}


def declared_names(include):
    headers = [include / "flecs.h", *sorted((include / "flecs").glob("*.h")),
               *sorted((include / "flecs" / "cpp").glob("*.hpp"))]
    listing = subprocess.run(
        [os.environ.get("CTAGS", "ctags"), "-x", "--language-force=C++", "--kinds-C++=+p", "--fields=+aKs",
         "--_xformat=%N|%K|%s|%a|%F:%n", *map(str, headers)],
        check=True, capture_output=True, text=True).stdout
    for line in listing.splitlines():
        name, kind, scope, access, where = line.split("|")
        if access in ("private", "protected"):
            continue
        if scope == "":
            if kind in MEMBER_KINDS and not name.startswith("flecs_"):
                yield name, where
        elif scope == "flecs":
            if kind in NAMESPACE_KINDS:
                yield "flecs::" + name, where
        elif scope == BUILDER:
            if kind in MEMBER_KINDS:
                yield "flecs::query_builder::" + name, where
                yield "flecs::system_builder::" + name, where
        elif scope.startswith("flecs::") and not scope.startswith("flecs::_"):
            if kind in MEMBER_KINDS:
                yield scope + "::" + name, where


def main():
    include, names_file = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    known = {line.split("#")[0].strip() for line in names_file.read_text().splitlines()} - {""}
    unknown = sorted({(name, where) for name, where in declared_names(include) if name not in known})
    for name, where in unknown:
        print(f"{where}: '{name}' is not part of flecs 4.0.4's interface; keep it out of the public headers")
    if unknown:
        return 1
    print("every public name is one flecs 4.0.4 has")
    return 0


if __name__ == "__main__":
    sys.exit(main())
