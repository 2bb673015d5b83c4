# Sourced by the scripts that call apt-get: as_root COMMAND... runs it as
# root (directly, or with password-less sudo), or fails with one line saying
# what to run instead.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        sudo -n "$@"
    else
        echo "Not root and no password-less sudo; run it yourself: sudo $*" >&2
        return 1
    fi
}
