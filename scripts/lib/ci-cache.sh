# Sourced by the CI scripts: a cache outside the repository for what they
# fetch (registry packages, the fresh Debian root), kept between runs.
ci_cache="${FAST_ARGON2_CI_CACHE:-/var/cache/fast-argon2-ci}"
mkdir -p "$ci_cache"

# Installs Debian packages, as root or through sudo.
debian_install() { # package...
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
}

# Sends the compiles of the CMake builds started from here (prebuild.js's
# too: CMake takes the launchers from the environment) through ccache, kept
# in the cache, so a rerun compiles only what changed. The compiler's identity
# is its content: Zig's wrappers are written anew each run.
use_ccache() {
  command -v ccache >/dev/null || return 0
  export CCACHE_DIR="$ci_cache/ccache" CCACHE_BASEDIR="$PWD" CCACHE_MAXSIZE=2G CCACHE_COMPILERCHECK=content
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
}

# The newest published version of an npm package within a range ("20" for
# the 20.x line), as the registry answers now.
registry_latest() { # name range
  npm view "$1@$2" version --json | node -e '
    const parts = (v) => v.split(/[.+-]/).slice(0, 3).map(Number);
    const newer = (a, b) => { const [x, y] = [parts(a), parts(b)]; const i = x.findIndex((n, k) => n !== y[k]); return i >= 0 && x[i] > y[i]; };
    const all = [].concat(JSON.parse(require("fs").readFileSync(0, "utf8"))).filter((v) => !v.includes("-"));
    process.stdout.write(all.reduce((best, v) => (newer(v, best) ? v : best)));'
}

# Unpacks NAME@VERSION from the npm registry into the cache once; prints the
# folder holding its contents (the tarball's package/).
registry_package() { # name version
  local dir="$ci_cache/npm/${1//\//+}@$2"
  if [ ! -e "$dir/.unpacked" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    local tarball
    tarball=$(cd "$dir" && npm pack --silent "$1@$2")
    tar -xzf "$dir/$tarball" -C "$dir" --strip-components=1 && rm "$dir/$tarball"
    touch "$dir/.unpacked"
  fi
  printf '%s\n' "$dir"
}

# Deno from the registry (@deno/linux-x64-glibc), the newest release unless
# a version is given; prints the binary's path.
registry_deno() { # [version]
  local version=${1:-$(registry_latest @deno/linux-x64-glibc '*')}
  printf '%s/deno\n' "$(registry_package @deno/linux-x64-glibc "$version")"
}

# NAME@VERSION from the npm registry installed with its dependencies (no
# install scripts) into the cache once; prints the package's folder.
registry_install() { # name version
  local dir="$ci_cache/npm-installed/${1//\//+}@$2"
  if [ ! -e "$dir/.installed" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    echo '{ "private": true }' >"$dir/package.json"
    (cd "$dir" && npm install --silent --no-audit --no-fund --ignore-scripts "$1@$2")
    touch "$dir/.installed"
  fi
  printf '%s\n' "$dir/node_modules/$1"
}
