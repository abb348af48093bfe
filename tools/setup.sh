# Sourced by tools/test, tools/demo and .ci/run: installs the Debian packages
# of tools/packages that the machine lacks.
#
#   need_packages USE...    (USE: build, test, demo, ci)
#
# apt-get runs directly as root, through sudo otherwise; when neither works
# the command stops and says what to install.
# dpkg and the package tools live in the sbin directories, which a user's
# PATH on Debian lacks.
for dir in /usr/local/sbin /usr/sbin /sbin; do
    [[ ":$PATH:" == *":$dir:"* ]] || PATH=$PATH:$dir
done
export PATH

need_packages() {
    local me missing="" p uses use sudo=""
    me=$(basename "$0")
    while read -r p uses; do
        [[ -z $p || $p == \#* ]] && continue
        for use in "$@"; do
            if [[ " $uses " == *" $use "* ]]; then
                dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
                    missing="$missing $p"
                break
            fi
        done
    done <"$(dirname "${BASH_SOURCE[0]}")/packages"
    [ -z "$missing" ] && return 0
    if ! command -v apt-get >/dev/null; then
        echo "$me: this machine has no apt-get; install the equivalents of:$missing" >&2
        return 1
    fi
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "$me: this machine lacks the Debian packages:$missing" >&2
            echo "$me: there is no sudo; as root run: apt-get install$missing" >&2
            return 1
        fi
        sudo=sudo
    fi
    echo "$me: installing$missing"
    if ! { $sudo apt-get update -qq &&
           $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing; }; then
        echo "$me: could not install:$missing (as root run: apt-get install$missing)" >&2
        return 1
    fi
}
