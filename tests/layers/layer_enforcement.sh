#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Proves that the layers hold: an include that reaches into a layer a
# library may not use fails the build, in every spelling. A copy of the
# source tree is configured once. Into a file of the video library an
# include of the machine layer's internal header is written, and into a
# file of the front-end library (which sees the machine only through its
# interface) an include of a device header, each spelled
#   "folder/file.h", <folder/file.h> and "../folder/file.h".
# The first two spellings fail in the compiler itself (the header is not in
# the library's include folder); the relative one reaches past any include
# folder and is caught by the include check that runs before a library
# builds. Untouched, the video library builds.
#
#   layer_enforcement.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/tree"
for item in CMakeLists.txt cmake src tools demo rom resources packaging web README.md; do
  cp -r "$source_dir/$item" "$work/tree/"
done
tree=$work/tree
build=$work/build
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVREL_BUILD_APP=OFF \
  -DKIVREL_BUILD_TESTS=OFF >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log"
  exit 1
}

# The library's own compile command for a file.
compile_command() {
  python3 - "$build/compile_commands.json" "$1" <<'PY'
import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"] == sys.argv[2]:
        print(entry["command"])
        break
PY
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! cmake --build "$build" --target kivrel_video >"$work/build.log" 2>&1; then
  echo "FAIL: the untouched video library does not build"
  cat "$work/build.log"
  exit 1
fi
echo "ok: the untouched video library builds"

# probe LIBRARY FILE HEADER: each spelling of HEADER written into FILE.
probe() {
  local library=$1 file=$tree/$2 header=$3
  cp "$file" "$work/original"
  for spelling in "\"$header\"" "<$header>" "\"../$header\""; do
    { echo "#include $spelling"; cat "$work/original"; } >"$file"
    # The include check that runs before the library builds.
    if cmake --build "$build" --target "${library}_includes" >"$work/check.log" 2>&1; then
      fail "the include check of $library takes #include $spelling"
    else
      echo "ok: $library's build stops at #include $spelling"
    fi
    if [[ $spelling != \"../* ]]; then
      if (cd "$build" && eval "$(compile_command "$file")") >"$work/compile.log" 2>&1; then
        fail "the compiler takes #include $spelling in $library"
      elif grep -q "$header" "$work/compile.log"; then
        echo "ok: the compiler itself refuses #include $spelling in $library"
      else
        fail "the compile failed for another reason:"
        cat "$work/compile.log"
      fi
    fi
  done
  cp "$work/original" "$file"
}

probe kivrel_video src/video/crtc.cpp machine/machine_core.h
probe kivrel_frontend src/frontend/session.cpp video/renderer.h
# The whole video library with an upward include does not build either.
cp "$tree/src/video/crtc.cpp" "$work/original"
{ echo '#include "../machine/machine_core.h"'; cat "$work/original"; } >"$tree/src/video/crtc.cpp"
if cmake --build "$build" --target kivrel_video >"$work/build.log" 2>&1; then
  fail "the video library builds with an upward include"
else
  echo "ok: the video library does not build with an upward include"
fi
rm -rf "$work"
exit $((failures == 0 ? 0 : 1))
