#!/usr/bin/env bash
# The README's two commands on a fresh Debian RELEASE: a minimal root made by
# debootstrap from this machine's own apt mirror, a clean clone of this
# checkout in it for root and one for an ordinary user, and for each of them
# scripts/run.sh, driven through a pseudo-terminal to the title screen and a
# quit, then scripts/test.sh. One line per step, with its time; a failed
# step shows the end of its log. Runs as root (debootstrap, chroot, mount).
#   fresh-root.sh RELEASE     bookworm, trixie, ...
# FRESH_ROOT_CACHE=DIR keeps what debootstrap made there (RELEASE.tar) and
# starts from it the next time. The logs are in build-fresh-root/RELEASE/.
# Only the root's run sees CI (root's tests need CI's root; the user's are
# skipped without it).
# In braces: read whole before it runs, so that an edit cannot change a run.
{
set -euo pipefail
cd "$(dirname "$0")/.."
release=${1:?usage: fresh-root.sh RELEASE}
[ "$(id -u)" -eq 0 ] || { echo "fresh-root.sh: needs root (debootstrap, chroot, mount)" >&2; exit 2; }
scripts/deps.sh fresh-root
git diff --quiet HEAD || echo "fresh-root.sh: the checkout has changes that are not committed; the root gets HEAD"

# The mirror and the security archive this machine's apt uses.
sources() {
    { [ -f /etc/apt/sources.list.d/debian.sources ] &&
        awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }' /etc/apt/sources.list.d/debian.sources
      [ -f /etc/apt/sources.list ] &&
        sed -e 's/\[[^]]*\]//' /etc/apt/sources.list | awk '$1 == "deb" { print $2 }'
    } 2>/dev/null | awk '!seen[$0]++' || true
}
mirror=$(sources | grep -v security | head -n1 || true)
security=$(sources | grep security | head -n1 || true)
[ -n "$mirror" ] || { echo "fresh-root.sh: no Debian mirror in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2; exit 2; }

logs="$PWD/build-fresh-root/$release"
rm -rf "$logs"
mkdir -p "$logs"
root=$(mktemp -d "${TMPDIR:-/var/tmp}/fresh-root-$release.XXXXXX")
chmod 755 "$root"  # its /, which every user must be able to enter

# What is mounted in the root, deepest first.
mounted() { findmnt -rn -o TARGET | grep -E "^$root(/|\$)" | sort -r; }

# The step under way, every process whose root is the fresh root, then every
# mount in it; the folder goes only once nothing is mounted in it.
step_pid=
cleanup() {
    local status=$? pid signal target
    trap - EXIT INT TERM HUP
    [ -z "$step_pid" ] || kill "$step_pid" 2>/dev/null || true
    for signal in TERM KILL; do
        for pid in $(ls /proc | grep -x '[0-9]*'); do
            [ "$(readlink "/proc/$pid/root" 2>/dev/null)" != "$root" ] || kill -s "$signal" "$pid" 2>/dev/null || true
        done
        [ "$signal" = KILL ] || sleep 1
    done
    for target in $(mounted); do umount "$target" 2>/dev/null || umount -l "$target" || true; done
    if [ -n "$(mounted)" ]; then
        echo "fresh-root.sh: still mounted in $root; not removed" >&2
        status=1
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

mnt() {  # mnt TARGET MOUNT-ARGS...
    mkdir -p "$1"
    mount "${@:2}" "$1"
}

# step NAME COMMAND...: runs it with its output in the step's log.
started=$SECONDS
step() {
    local name=$1 log
    log="$logs/$(tr -c 'A-Za-z0-9\n' - <<<"$name").log"
    shift
    local t0=$SECONDS
    # In the background, so that a signal is answered at once.
    "$@" >"$log" 2>&1 &
    step_pid=$!
    if wait "$step_pid"; then
        printf '%s: %-52s %4ds\n' "$release" "$name" $((SECONDS - t0))
    else
        printf '%s: %-52s FAILED after %ds; from %s:\n' "$release" "$name" $((SECONDS - t0)) "$log"
        grep -A 20 'The following tests FAILED' "$log" || true
        tail -n 40 "$log"
        exit 1
    fi
}

make_root() {
    local cached=${FRESH_ROOT_CACHE:+$FRESH_ROOT_CACHE/$release.tar}
    if [ -n "$cached" ] && [ -f "$cached" ]; then
        tar -C "$root" -xf "$cached"
        return
    fi
    debootstrap --variant=minbase "$release" "$root" "$mirror"
    if [ -n "$cached" ]; then
        mkdir -p "$FRESH_ROOT_CACHE"
        tar -C "$root" -cf "$cached.part" . && mv "$cached.part" "$cached"
    fi
}

set_up_root() {
    {
        echo "deb $mirror $release main"
        # Unstable has neither updates nor a security archive of its own.
        if [ "$release" != sid ] && [ "$release" != unstable ]; then
            echo "deb $mirror $release-updates main"
            [ -z "$security" ] || echo "deb $security $release-security main"
        fi
    } >"$root/etc/apt/sources.list"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    # Onto itself, so that unshare --mount in the root finds its / a mount.
    mnt "$root" --bind "$root"
    mnt "$root/proc" -t proc proc
    mnt "$root/sys" -t sysfs sysfs
    mnt "$root/dev" --bind /dev
    mnt "$root/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts
    mnt "$root/dev/shm" -t tmpfs tmpfs
    mnt "$root/run" -t tmpfs tmpfs
    chroot "$root" useradd --create-home --shell /bin/bash learner
}

clone_for() {  # clone_for HOME OWNER
    git clone --quiet "$PWD" "$root$1/mnemovar"
    chroot "$root" chown -R "$2:" "$1/mnemovar"
}

# as USER COMMAND: a login shell of USER in the root, in the clone.
as() {
    local user=$1 keep=()
    [ "$user" = root ] && [ -n "${CI:-}" ] && keep=(-w CI)
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin ${CI:+CI=$CI} chroot "$root" su - "$user" "${keep[@]}" -c "cd mnemovar && $2"
}

# The run command in a pseudo-terminal of 80 x 25: the title, a key, the
# menu, 7 and Enter, then the stand-in launcher's line. Without CI, under
# which a build without the test packages is an error.
drive_run() {
    local CI=
    local user=$1 fifo=/tmp/keys-$1 out=/tmp/screen-$1.log pid status i
    rm -f "$root$fifo" "$root$out"
    mkfifo -m 666 "$root$fifo"
    as "$user" "script -qfec 'stty rows 25 cols 80; TERM=xterm-256color exec scripts/run.sh' $out <$fifo >/dev/null" &
    pid=$!
    exec 7<>"$root$fifo"  # read and write: never waits for the reader
    shown() {  # the screen's text, escapes and blanks left out
        sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\x1b[()][0-9A-B]//g' "$root$out" 2>/dev/null | tr -d ' \r\n'
    }
    wait_for() {
        local i
        for ((i = 0; i < 1800; i++)); do
            shown | grep -qF "$1" && { echo "shown: $1"; return 0; }
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.5
        done
        echo "not shown: $1"
        return 1
    }
    status=0
    wait_for Pressspacebartocontinue || status=1
    [ $status -eq 0 ] && { printf ' ' >&7; wait_for WHATNUMBERDOYOUWISHTORUN || status=1; }
    [ $status -eq 0 ] && printf '7\r' >&7
    exec 7>&-
    for ((i = 0; i < 120; i++)); do kill -0 "$pid" 2>/dev/null && sleep 0.5; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "still running a minute after the quit"
        status=1
    else
        wait "$pid" || status=1
    fi
    cat "$root$out"
    echo
    [ $status -eq 0 ] || return 1
    shown | grep -qF 'MENUHOST:mnemovarhasended' || { echo "no hand-off to MENUHOST"; return 1; }
}

step "debootstrap $release (minbase)${FRESH_ROOT_CACHE:+, cached}" make_root
step "set up the root, the user learner" set_up_root
step "clean clones for root and learner" eval 'clone_for /root root && clone_for /home/learner learner'
step "root: scripts/run.sh, title and quit" drive_run root
step "root: scripts/test.sh${CI:+ (CI=$CI)}" as root scripts/test.sh
step "learner: scripts/run.sh, title and quit" drive_run learner
step "learner: scripts/test.sh" as learner scripts/test.sh
printf '%s: %-52s %4ds\n' "$release" "all" $((SECONDS - started))
exit
}
