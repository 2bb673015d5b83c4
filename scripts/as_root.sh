# Sourced by the scripts that call apt-get. root_prefix sets AS_ROOT to what
# runs a command as root (nothing when already root, or password-less sudo);
# it fails when there is no such way.
root_prefix() {
    if [ "$(id -u)" -eq 0 ]; then
        AS_ROOT=()
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        AS_ROOT=(sudo -n)
    else
        return 1
    fi
}

# The commands (one argument each) as one line to paste, run one after the
# other as root: as they are for root, each with sudo where sudo is
# installed, else all in one su -c.
as_root_hint() {
    local line="" command prefix=""
    [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && prefix="sudo "
    for command in "$@"; do line+="${line:+ && }$prefix$command"; done
    if [ "$(id -u)" -ne 0 ] && [ -z "$prefix" ]; then line="su -c '$line'"; fi
    echo "$line"
}
