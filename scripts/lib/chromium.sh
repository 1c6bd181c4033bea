# Sourced by the CI scripts that drive a browser (after ci-cache.sh): makes
# sure Debian's chromium is installed, with apt as root, keeping its .deb
# files in the CI cache.
ensure_chromium() {
  command -v chromium >/dev/null && return 0
  [ "$(id -u)" -eq 0 ] || { echo "needs chromium: apt-get install -y chromium" >&2; return 1; }
  local archives="$ci_cache/apt-archives"
  mkdir -p "$archives/partial"
  install_chromium() {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      -o Dir::Cache::archives="$archives" chromium >/dev/null
  }
  # The package lists setup.sh fetched serve, unless the mirror moved on.
  install_chromium || { apt-get update -qq && install_chromium; }
}
