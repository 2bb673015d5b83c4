# Sourced by deps.sh and fuzz.sh. release_llvm prints the LLVM version N of
# the release's own clang: the clang-N that its package clang depends on, or,
# where apt knows no package clang, the newest clang++-N installed.
release_llvm() {
    local n
    n=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n1)
    if [ -z "$n" ]; then
        n=$(compgen -c clang++- | sed -n 's/^clang++-\([0-9][0-9]*\)$/\1/p' | sort -n | tail -n1)
    fi
    [ -n "$n" ] && echo "$n"
}
