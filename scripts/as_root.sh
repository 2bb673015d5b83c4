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

# The words as a command to run as root, for a message: with sudo where it
# is installed, else with su -c.
as_root_hint() {
    if command -v sudo >/dev/null; then
        echo "sudo $*"
    else
        echo "su -c '$*'"
    fi
}
