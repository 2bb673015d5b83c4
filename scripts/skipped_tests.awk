# The skipped tests of a JUnit file that ctest wrote (--output-junit), one a
# line: "  NAME: REASON", the reason as GTEST_SKIP gave it in the output.
function text(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "'", s)
    gsub(/&amp;/, "\\&", s)
    return s
}
function attribute(line, key) {
    if (!match(line, key "=\"[^\"]*\"")) return ""
    return substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
}
/<testcase / { name = attribute($0, "name"); skipped = $0 ~ /status="notrun"/; why = ""; reading = 0 }
!skipped { next }
/<skipped / { message = attribute($0, "message") }
reading && /^\[  SKIPPED \]/ { reading = 0 }
reading && NF { why = why (why == "" ? "" : " ") $0 }
/: Skipped$/ { reading = 1 }
/<\/testcase>/ { print "  " text(name) ": " text(why == "" ? message : why); skipped = 0 }
