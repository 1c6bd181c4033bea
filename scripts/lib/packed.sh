# Sourced by the CI scripts that use fast-argon2 as users install it: the
# packages `npm run pack:all` makes, packed for just the platforms a script
# runs (scripts/pack-all.js --only) and installed into a project.
#   install_packed APP NATIVE [FOLDER...]
# installs the main package with npm into APP (given a package.json when it
# has none; unpacked into a project that has a node_modules already) with the platform package NATIVE beside it ("-" for none), and
# unpacks those of FOLDER... where a package manager on their own platform
# would put them (npm installs no package for another CPU or C library).
# The main package's other optional dependencies are left out: they are not
# on any registry from here.
install_packed() { # app native [folder...]
  local app=$1 native=$2
  shift 2
  local packed version folders=()
  packed=$(mktemp -d)
  version=$(node -p 'require("./package.json").version')
  [ "$native" = - ] || folders+=("$native")
  folders+=("$@")
  node scripts/build-wasm.js --if-stale >/dev/null
  node scripts/pack-all.js --out "$packed" --only "$(IFS=,; echo "${folders[*]}")" >/dev/null
  [ -e "$app/package.json" ] || echo '{ "name": "app", "version": "1.0.0", "private": true }' >"$app/package.json"
  local tarballs=("$packed/fast-argon2-$version.tgz")
  [ "$native" = - ] || tarballs+=("$packed/fast-argon2-$native-$version.tgz")
  local folder
  if [ -d "$app/node_modules" ]; then
    # A project with a tree of its own (a bundler's): npm would prune that
    # tree's optional packages (esbuild's and workerd's binaries) under
    # --omit=optional, and without it ask the registry for ours. The main
    # package has no dependencies: it is unpacked where npm would put it.
    mkdir -p "$app/node_modules/fast-argon2"
    tar -xzf "${tarballs[0]}" -C "$app/node_modules/fast-argon2" --strip-components=1
    [ "$native" = - ] || set -- "$native" "$@"
  else
    (cd "$app" && npm install --silent --no-audit --no-fund --omit=optional "${tarballs[@]}")
  fi
  for folder in "$@"; do
    mkdir -p "$app/node_modules/@fast-argon2/$folder"
    tar -xzf "$packed/fast-argon2-$folder-$version.tgz" -C "$app/node_modules/@fast-argon2/$folder" --strip-components=1
  done
  rm -rf "$packed"
}
