# Shared by the scripts: where things are, and the configure-and-build step.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

# One compiler cache for every work tree of this machine.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$top")}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/lowkraft-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
    local build_dir="$1"
    shift
    cmake -S "$top" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$build_dir" -j "$jobs"
}
