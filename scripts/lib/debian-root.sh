# Sourced by the CI scripts that run something inside a minimal Debian root:
# the root is made once per suite with debootstrap from this machine's own
# apt mirror (read from its apt sources at run time), cached as a tarball in
# the CI cache, and unpacked afresh for every run. Needs root.
# Requires scripts/lib/ci-cache.sh sourced first.

command -v debootstrap >/dev/null || {
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
}

# "URI SUITE" for every Debian 12 index this machine's apt reads.
debian_apt_sources() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' \
    | awk '$2 == "bookworm" || index($2, "bookworm-") == 1' | sort -u
}

# The mirror this machine takes Debian from; older suites come from it too.
debian_mirror() {
  local mirror
  mirror="$(debian_apt_sources | awk '$2 == "bookworm" { print $1; exit }')"
  [ -n "$mirror" ] || { echo "debian-root: no Debian bookworm mirror in this machine's apt sources" >&2; return 1; }
  printf '%s\n' "$mirror"
}

# Prints the cached minbase tarball of SUITE (with the extra packages), making it first if needed.
debian_root_tar() { # suite [comma-separated packages]
  local suite=$1 include=${2:-} tar mirror staging started=$SECONDS
  tar="$ci_cache/debian-$suite-minbase${include:+-${include//,/-}}.tar"
  if [ ! -e "$tar" ]; then
    mirror="$(debian_mirror)"
    staging="$(mktemp -d /var/tmp/fast-argon2-debootstrap.XXXXXX)"
    debootstrap --variant=minbase ${include:+--include="$include"} "$suite" "$staging" "$mirror" >/dev/null
    rm -rf "$staging/var/cache/apt/archives"/*.deb "$staging/var/lib/apt/lists"/*
    tar -C "$staging" -cf "$tar.tmp" . && mv "$tar.tmp" "$tar"
    rm -rf --one-file-system "$staging"
    echo "debian-root: made the $suite root from $mirror in $((SECONDS - started)) s ($tar)" >&2
  fi
  printf '%s\n' "$tar"
}

# Unpacks TAR into a new folder, removed when the calling script exits (never
# through a mount: the mounts live in a namespace that has ended by then).
debian_root_unpack() { # tar -> sets $debian_root
  debian_root="$(mktemp -d /var/tmp/fast-argon2-root.XXXXXX)"
  trap 'debian_root_remove' EXIT
  tar -C "$debian_root" -xf "$1"
  cp /etc/resolv.conf /etc/hosts "$debian_root/etc/"
}
debian_root_remove() {
  if findmnt -rn -o TARGET | grep -q "^$debian_root"; then
    echo "debian-root: mounts left under $debian_root, not removing it" >&2
  else
    rm -rf --one-file-system "$debian_root"
  fi
}

# The mounts a root needs, for the script that runs inside
# `unshare --mount --propagation private --pid --fork`.
debian_root_mounts='
mount -t proc proc "$DEBIAN_ROOT/proc"
mount --rbind /dev "$DEBIAN_ROOT/dev"
mount --rbind /sys "$DEBIAN_ROOT/sys"
mount -t tmpfs tmpfs "$DEBIAN_ROOT/tmp"
'
