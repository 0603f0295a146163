# Shared by the scripts: install the missing Debian packages of the given kinds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {  # kinds...
    local missing=() kind pkg
    while read -r kind pkg; do
        case "$kind" in ''|'#'*) continue ;; esac
        for want in "$@"; do
            if [ "$kind" = "$want" ] && ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed'; then
                missing+=("$pkg")
            fi
        done
    done < "$ROOT/scripts/packages"
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# TESSARO_JOBS caps the parallel jobs (several builds sharing one machine).
jobs() { echo "${TESSARO_JOBS:-$(nproc 2>/dev/null || echo 4)}"; }
