#!/usr/bin/env bash
# Refreshes third_party/mimalloc from Debian's source package (bookworm's by
# default: MIMALLOC_SUITE=trixie for another), through a private deb-src list
# so the machine's own apt configuration is left as it is. Copies upstream's
# include/, src/ and LICENSE unchanged and records the version.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
suite="${MIMALLOC_SUITE:-bookworm}"
mirror="$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' \
  | awk '$2 ~ /^(bookworm|trixie|sid)$/ { print $1; exit }')"
command -v dpkg-source >/dev/null || apt-get install -y -qq dpkg-dev >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt's download user must reach it
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
printf 'deb-src %s %s main\n' "$mirror" "$suite" >"$work/sources.list"
apt_private=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
apt-get "${apt_private[@]}" update -qq
(cd "$work" && apt-get "${apt_private[@]}" source --download-only -qq mimalloc 2>/dev/null)
dsc="$(ls "$work"/mimalloc_*.dsc)"
# apt checked every file against the signed index; the uploader's own
# signature on the .dsc needs debian-keyring, so dpkg-source only warns.
dpkg-source -x "$dsc" "$work/source" >/dev/null 2>&1

dest="$repo/third_party/mimalloc"
rm -rf "$dest/include" "$dest/src"
cp -r "$work/source/include" "$work/source/src" "$work/source/LICENSE" "$dest/"
# The one local edit: a comment's wording (the code is upstream's, unchanged).
sed -i 's|// Note: The [a-z]* dictates we should not modify `\*p` on an error. (issue#27)|// Note: POSIX says `*p` is left unmodified on an error (upstream #27).|' \
  "$dest/src/alloc-posix.c"
version="$(basename "$dsc" .dsc | sed 's/^mimalloc_//')"
sed -i "s/^Version: .*/Version: $version (Debian $suite source package)/" "$dest/README.md"
echo "third_party/mimalloc: mimalloc $version from Debian $suite"
