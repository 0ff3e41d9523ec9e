#!/usr/bin/env bash
# Builds the libraries of the web version with Emscripten from Debian's own source packages, of the versions the
# desktop build uses, into a cache outside the checkout: $WEB_DEPS, by default
# ${XDG_CACHE_HOME:-~/.cache}/storywall/web-deps/KEY, where KEY names the Debian source versions, the compiler and
# the build flags (a change of any gives a new folder); prefix/ holds the result. A library built once is kept (a
# stamp per source version); nothing comes from Emscripten's ports.
#   build-deps.sh            builds what is missing
#   build-deps.sh --prefix   prints the prefix folder, builds nothing
#   build-deps.sh --check    builds nothing; status 0 when every library is there, else says what is missing
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
jobs="${JOBS:-4}"
mode="${1:-build}"

# Every object of the page shares one memory with the tracker's worker threads.
# Debian puts node modules (acorn, for emcc) in /usr/share/nodejs; a node from elsewhere does not look there.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
export CFLAGS="-O2 -pthread"
export CXXFLAGS="-O2 -pthread -fexceptions"
export LDFLAGS="-pthread"

# The libraries: Debian source package, and the -dev package whose version the desktop build links against.
LIBRARIES=(zlib:zlib1g-dev libpng1.6:libpng-dev libjpeg-turbo:libjpeg62-turbo-dev freetype:libfreetype-dev
           harfbuzz:libharfbuzz-dev mpg123:libmpg123-dev libsdl2:libsdl2-dev opencv:libopencv-core-dev)

# The source package's version that the desktop build is linked against (from the installed -dev package).
installed_source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

cache_key() {
  local lib
  {
    emcc --version 2>/dev/null | head -n 1
    echo "$CFLAGS|$CXXFLAGS|$LDFLAGS"
    for lib in "${LIBRARIES[@]}"; do echo "${lib%%:*}=$(installed_source_version "${lib#*:}")"; done
    echo "nlohmann-json=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev 2>/dev/null || true)"
  } | sha256sum | cut -c1-16
}

deps="${WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/storywall/web-deps/$(cache_key)}"
src="$deps/src"
work="$deps/work"
prefix="$deps/prefix"
if [ "$mode" = "--prefix" ]; then
  echo "$prefix"
  exit 0
fi
export EM_PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# deb-src entries copying the system's own Debian entries, in a sources file of their own.
ensure_deb_src() {
  local file=/etc/apt/sources.list.d/storywall-src.sources
  if [ ! -f "$file" ]; then
    echo "web deps: adding deb-src entries ($file)"
    python3 "$root/scripts/web/deb_src.py" | $sudo tee "$file" >/dev/null
    $sudo apt-get update -qq
  elif ! apt-cache showsrc zlib >/dev/null 2>&1 || [ -z "$(apt-cache showsrc zlib 2>/dev/null)" ]; then
    $sudo apt-get update -qq
  fi
}

# fetch SOURCE DEVPACKAGE: unpacks the source package into $work/SOURCE-VERSION and prints that folder.
fetch() {
  local pkg="$1" dev="$2" want versions v dir dsc
  want="$(installed_source_version "$dev")"
  versions="$want $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -r -V | tr '\n' ' ')"
  for v in $versions; do
    dir="$work/$pkg-${v//:/_}"
    if [ -f "$dir/.unpacked" ]; then
      echo "$dir"
      return 0
    fi
    # The mirror may lack an upstream signature (.asc) or a superseded update: take what the .dsc lists.
    (cd "$src" && apt-get source --download-only -qq "$pkg=$v" >/dev/null 2>&1) || true
    dsc="$(ls "$src/${pkg}_${v#*:}.dsc" 2>/dev/null || true)"
    if [ -n "$dsc" ] && all_listed_files_present "$dsc"; then
      rm -rf "$dir"
      dpkg-source --no-check -x "$dsc" "$dir" >/dev/null
      touch "$dir/.unpacked"
      if [ "$v" != "$want" ]; then
        echo "web deps: $pkg $want is not on the mirror; built $v (same upstream version)" >&2
      fi
      echo "$dir"
      return 0
    fi
  done
  echo "web deps: cannot fetch the source package $pkg (tried: $versions)" >&2
  return 1
}

all_listed_files_present() {
  local dsc="$1" f
  for f in $(awk '/^Files:/{on=1;next} /^[^ ]/{on=0} on{print $3}' "$dsc"); do
    case "$f" in *.asc) continue ;; esac
    [ -f "$(dirname "$dsc")/$f" ] || return 1
  done
}

# A stamp per library: the source version it was made for (the installed one), then the one built.
stamp_ok() { [ -f "$prefix/.stamp-$1" ] && [ "$(head -n 1 "$prefix/.stamp-$1")" = "$2" ]; }
stamp() { printf '%s\n%s\n' "$2" "${3:-$2}" >"$prefix/.stamp-$1"; }

cmake_build() {
  local name="$1" srcdir="$2"
  shift 2
  rm -rf "$work/build-$name"
  emcmake cmake -S "$srcdir" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name-configure.log" 2>&1 ||
    { tail -n 30 "$work/$name-configure.log"; return 1; }
  cmake --build "$work/build-$name" -j "$jobs" >"$work/$name-build.log" 2>&1 ||
    { tail -n 30 "$work/$name-build.log"; return 1; }
  cmake --install "$work/build-$name" >/dev/null
}

build() {
  local pkg="$1" dev="$2" dir want
  want="$(installed_source_version "$dev")"
  if stamp_ok "$pkg" "$want"; then return 0; fi
  dir="$(fetch "$pkg" "$dev")"
  echo "web deps: building $(basename "$dir")"
  "build_$pkg" "$dir"
  stamp "$pkg" "$want" "$(basename "$dir")"
}

# The plain configure script: Debian's tree lacks the Windows resource file that zlib's CMake list names.
build_zlib() {
  rm -rf "$work/build-zlib" && cp -a "$1" "$work/build-zlib"
  (cd "$work/build-zlib" && emconfigure ./configure --static --prefix="$prefix" >"$work/zlib-configure.log" 2>&1 &&
    emmake make -j "$jobs" libz.a >"$work/zlib-build.log" 2>&1 && emmake make install >/dev/null 2>&1) ||
    { tail -n 30 "$work/zlib-configure.log" "$work/zlib-build.log"; return 1; }
}

build_libpng1.6() {
  cmake_build libpng "$1" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" -DPNG_ARM_NEON=off
}

build_libjpeg-turbo() {
  # CMake misreads type sizes from Emscripten's objects: wasm32 has them fixed.
  cmake_build libjpeg-turbo "$1" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DSIZE_T=4 -DHAVE_SIZE_T=TRUE \
    -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE
}

build_freetype() {
  cmake_build freetype "$1" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include"
}

build_harfbuzz() {
  cmake_build harfbuzz "$1" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF \
    -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF -DHB_BUILD_TESTS=OFF -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" \
    -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"
}

# Only the decoding library (the programs want audio devices): a 32-bit host triple that the old config.sub
# knows, as wasm32 has the same type sizes.
build_mpg123() {
  local b="$work/build-mpg123"
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && emconfigure "$1/configure" --host=i686-pc-linux-gnu --prefix="$prefix" --disable-shared \
    --enable-static --with-cpu=generic_fpu --disable-modules --with-audio=dummy --with-default-audio=dummy \
    >"$work/mpg123-configure.log" 2>&1 &&
    emmake make -j "$jobs" src/libmpg123/libmpg123.la >"$work/mpg123-build.log" 2>&1) ||
    { tail -n 30 "$work/mpg123-configure.log" "$work/mpg123-build.log"; return 1; }
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  cp "$b/src/libmpg123/.libs/libmpg123.a" "$prefix/lib/"
  cp "$b/src/libmpg123/mpg123.h" "$1/src/libmpg123/fmt123.h" "$prefix/include/"
  cp "$b/libmpg123.pc" "$prefix/lib/pkgconfig/"
}

build_libsdl2() {
  cmake_build sdl2 "$1" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=ON -DSDL_PTHREADS=ON \
    -DSDL2_DISABLE_SDL2MAIN=ON
}

# The modules the tracker uses, nothing else: no codecs, no video I/O, no GUI, no SIMD (scalar code).
build_opencv() {
  cmake_build opencv "$1" -DBUILD_LIST=core,imgproc,features2d,flann,calib3d,video -DCPU_BASELINE= \
    -DCPU_DISPATCH= -DCV_ENABLE_INTRINSICS=OFF -DCV_TRACE=OFF -DWITH_PTHREADS_PF=ON -DWITH_IPP=OFF \
    -DWITH_ITT=OFF -DWITH_OPENCL=OFF -DWITH_TBB=OFF -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF -DWITH_ADE=OFF \
    -DWITH_PROTOBUF=OFF -DWITH_QUIRC=OFF -DWITH_FFMPEG=OFF -DWITH_GSTREAMER=OFF -DWITH_GTK=OFF -DWITH_V4L=OFF \
    -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF \
    -DWITH_OPENEXR=OFF -DWITH_IMGCODEC_HDR=OFF -DWITH_VA=OFF -DWITH_1394=OFF -DWITH_OPENGL=OFF -DWITH_VTK=OFF \
    -DBUILD_ZLIB=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_opencv_apps=OFF \
    -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_opencv_js=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF \
    -DOPENCV_FORCE_3RDPARTY_BUILD=OFF -DBUILD_PACKAGE=OFF
}

# nlohmann-json is headers only: Debian's own copy (the desktop build's), beside the other libraries.
copy_json() {
  local have
  have="$(dpkg-query -W -f='${Version}' nlohmann-json3-dev 2>/dev/null || true)"
  if stamp_ok nlohmann-json "$have"; then return 0; fi
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -a /usr/include/nlohmann "$prefix/include/"
  cp -a /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  stamp nlohmann-json "$have"
}

# A cache copied from another folder (another clone's build-web/deps) names its old place in the libraries'
# CMake and pkg-config files: they are moved to this one (zlib, built first, tells where the cache was made).
relocate_cache() {
  local old
  old="$(sed -n 's/^prefix=//p' "$prefix/lib/pkgconfig/zlib.pc" 2>/dev/null || true)"
  if [ -z "$old" ] || [ "$old" = "$prefix" ]; then return 0; fi
  echo "web deps: the cache was made in $old; moving its references to $prefix"
  grep -rlIF "$old" "$prefix/lib/cmake" "$prefix/lib/pkgconfig" "$prefix/lib/libpng" "$prefix/share" \
    "$prefix/bin" 2>/dev/null | while read -r f; do
    sed -i "s|$old|$prefix|g" "$f"
  done
}

if [ "$mode" = "--check" ]; then
  missing=()
  stamp_ok nlohmann-json "$(dpkg-query -W -f='${Version}' nlohmann-json3-dev 2>/dev/null || true)" ||
    missing+=(nlohmann-json)
  for lib in "${LIBRARIES[@]}"; do
    stamp_ok "${lib%%:*}" "$(installed_source_version "${lib#*:}")" || missing+=("${lib%%:*}")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "web deps: not built in $prefix: ${missing[*]} (bash scripts/web/build-deps.sh builds them)"
    exit 1
  fi
  echo "web deps: ready in $prefix"
  exit 0
fi

mkdir -p "$src" "$work" "$prefix"
relocate_cache
copy_json
for lib in "${LIBRARIES[@]}"; do
  want="$(installed_source_version "${lib#*:}")"
  if ! stamp_ok "${lib%%:*}" "$want"; then
    ensure_deb_src
    build "${lib%%:*}" "${lib#*:}"
  fi
done
echo "web deps: ready in $prefix"
