#!/usr/bin/env bash
# Standing checks of the sources, run by scripts/test.sh before the build. Exits non-zero when one
# fails, printing each offending line.
#
# Formatting: every C++ file is as clang-format (Debian's, with .clang-format at the root) leaves it.
#
# Wording: the code, tests, docs and scripts describe this system on its own terms. Refused are
# numbered section references in comments (a one- or two-digit number, a dot and three digits) and
# words that point at some other text as the authority (the patterns in `allusion` below). A line that
# legitimately holds such a word (a message a server or a policy sends, quoted as it stands) is
# named in scripts/check-allow.txt; an entry there that no longer matches anything fails too, so the
# list only ever holds what is still needed.
set -euo pipefail
cd "$(dirname "$0")/.."

allow_file=scripts/check-allow.txt
places=(src tests docs scripts cmake bench fuzz README.md)

# Text files under the places checked: tracked and new ones in a git checkout, else all.
list_files() {
    if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- "${places[@]}"
    else
        find "${places[@]}" -type f
    fi | grep -vxF -e scripts/check.sh -e "$allow_file" | while IFS= read -r f; do
        [ -f "$f" ] && grep -Iq . "$f" && printf '%s\n' "$f"
    done
}

# A number whose fraction runs from 100 to 299, inside a comment of code (after //, /*, a leading * or
# #) or anywhere in Markdown. Protocol versions (14.0, 14.1, 2.5) pass.
section_in_comment='(//|/\*|^\s*\*|^\s*#).*(?<![\w.:/-])\d{1,2}\.[12]\d\d(?![\w.])'
section_in_text='(?<![\w.:/-])\d{1,2}\.[12]\d\d(?![\w.%])'
allusion='(?i:\bthe\s+design(\x27s)?\b|\bthe\s+original\b|\bspecified\b|\bthe\s+spec\b|\bspecification\b|\bpart\s+\d+\.\d+|\bpiece-\d\d)'

mapfile -t files < <(list_files)
markdown=()
code=()
for f in "${files[@]}"; do
    case "$f" in
        *.md) markdown+=("$f") ;;
        *) code+=("$f") ;;
    esac
done

hits="$(mktemp)"
trap 'rm -f "$hits"' EXIT
# grep exits 1 when nothing matches, 2 on an error (which fails the check).
search() { # <pattern> <files...>
    local pattern="$1"
    shift
    [ $# -eq 0 ] || grep -HnP -- "$pattern" "$@" || [ $? -eq 1 ]
}
{
    search "$section_in_comment|$allusion" "${code[@]}"
    search "$section_in_text|$allusion" "${markdown[@]}"
} > "$hits"

# Allow-list entries: "<path glob> <TAB> <Perl regular expression the line must match>".
status=0
declare -a allow_globs=() allow_patterns=() allow_used=()
if [ -f "$allow_file" ]; then
    while IFS=$'\t' read -r glob pattern; do
        [[ -z "$glob" || "$glob" == \#* ]] && continue
        allow_globs+=("$glob")
        allow_patterns+=("$pattern")
        allow_used+=(0)
    done < "$allow_file"
fi

while IFS= read -r hit; do
    path="${hit%%:*}"
    rest="${hit#*:}"
    text="${rest#*:}"
    allowed=0
    for i in "${!allow_globs[@]}"; do
        # shellcheck disable=SC2053 # the glob is meant to match
        if [[ "$path" == ${allow_globs[$i]} ]] && printf '%s\n' "$text" | grep -qP -- "${allow_patterns[$i]}"; then
            allowed=1
            allow_used[i]=1
        fi
    done
    if [ "$allowed" -eq 0 ]; then
        [ "$status" -eq 0 ] && echo "== Section numbers or allusions to another text (describe the system itself):"
        echo "$hit"
        status=1
    fi
done < "$hits"

for i in "${!allow_globs[@]}"; do
    if [ "${allow_used[$i]}" -eq 0 ]; then
        echo "== $allow_file: entry no longer needed (remove it): ${allow_globs[$i]}	${allow_patterns[$i]}"
        status=1
    fi
done

[ "$status" -eq 0 ] && echo "check.sh: wording checks passed (${#files[@]} files)"

mapfile -t cxx < <(printf '%s\n' "${files[@]}" | grep -E '\.(cpp|h)$')
if ! clang-format --dry-run -Werror "${cxx[@]}" 2> "$hits"; then
    echo "== Not formatted (run clang-format -i on these files):"
    grep -oP '^[^:]+(?=:\d+:\d+: error)' "$hits" | sort -u
    status=1
else
    echo "check.sh: formatting checked (${#cxx[@]} files)"
fi
exit "$status"
