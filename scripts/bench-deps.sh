# Google Benchmark for the Windows build, shared by the benchmark scripts (scripts/bench.sh,
# scripts/preview-bench.sh): built with the mingw toolchain from Debian's source package of the
# same version as the installed libbenchmark-dev, into build/bench-deps/<Wine mode>.
# Expects root, deps, jobs, toolchain, QX_WINE_ARCH and a log function from the caller.

# A source index for the archives that the machine's binary entries already name: the same
# URIs, suites, components and keys, as deb-src.
add_source_index() {
    python3 - >/etc/apt/sources.list.d/qx-deb-src.sources <<'PY'
import glob, re
entries = []
for name in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    if name.endswith("qx-deb-src.sources"):
        continue
    for block in open(name).read().split("\n\n"):
        fields = {}
        for line in block.splitlines():
            if line and not line[0].isspace() and not line.startswith("#") and ":" in line:
                key, value = line.split(":", 1)
                fields[key.strip()] = value.strip()
        if "deb" in fields.get("Types", "").split():
            fields["Types"] = "deb-src"
            entries.append(fields)
for name in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(name).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r"\s*deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)", line)
        if not m:
            continue
        fields = {"Types": "deb-src", "URIs": m.group(2), "Suites": m.group(3), "Components": m.group(4).strip()}
        for option in (m.group(1) or "").split():
            key, _, value = option.partition("=")
            if key == "signed-by":
                fields["Signed-By"] = value
        entries.append(fields)
print("\n\n".join("\n".join(f"{k}: {v}" for k, v in e.items() if v) for e in entries))
PY
}

# Google Benchmark built with the mingw toolchain, installed into build/bench-deps/<mode>.
build_mingw_benchmark() {
    local prefix=$deps/$QX_WINE_ARCH
    if [ -f "$prefix/lib/libbenchmark.a" ]; then
        return
    fi
    local version
    version=$(dpkg-query -W -f='${source:Version}' libbenchmark-dev)
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        log "adding a source index for the machine's own archives (for Google Benchmark's sources)"
        add_source_index
        if [ ! -s /etc/apt/sources.list.d/qx-deb-src.sources ]; then
            log "no binary archive entry to derive a source index from"
            exit 1
        fi
        apt-get update -qq
    fi
    log "fetching Debian's source package benchmark $version"
    rm -rf "$deps/src"
    mkdir -p "$deps/src"
    if ! (cd "$deps/src" && apt-get source -qq --download-only "benchmark=$version" >/dev/null 2>&1); then
        apt-get update -qq
        (cd "$deps/src" && apt-get source -qq --download-only "benchmark=$version" >/dev/null 2>&1)
    fi
    # apt checked the files against the signed release index; dpkg-source's own check of the
    # uploader's signature needs debian-keyring and only warns without it.
    (cd "$deps/src" && dpkg-source -x ./*.dsc tree >"$deps/unpack.log" 2>&1)
    log "building Google Benchmark for Windows ($QX_WINE_ARCH)"
    # Debian's build passes the version, which the source otherwise reads from git.
    rm -rf "$deps/src/build"
    cmake -S "$deps/src/tree" -B "$deps/src/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DGIT_VERSION="${version%%-*}" -DBUILD_SHARED_LIBS=OFF \
        -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
        -DBENCHMARK_ENABLE_INSTALL=ON -DCMAKE_INSTALL_PREFIX="$prefix" >"$deps/configure.log" 2>&1
    cmake --build "$deps/src/build" -j"$jobs" >"$deps/build.log" 2>&1
    cmake --install "$deps/src/build" >/dev/null
}
