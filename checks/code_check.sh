#!/usr/bin/env bash
# Checks the project's own C++ files: `format` against .clang-format (any
# difference fails), `tidy` against .clang-tidy (any finding fails), each file
# compiled as the build folder's compile_commands.json says. Build folders and
# what they hold (moc, uic and other generated files) are not the project's code.
#   code_check.sh format|tidy <source folder> <build folder>
set -euo pipefail
check=$1
source=$(cd "$2" && pwd)
build=$(cd "$3" && pwd)

# The project's top-level folders: all but hidden ones and build folders.
folders=()
for dir in "$source"/*/; do
    dir=${dir%/}
    [ "$dir" = "$build" ] || [ -e "$dir/CMakeCache.txt" ] && continue
    folders+=("$(basename "$dir")")
done

case "$check" in
    format)
        command -v clang-format >/dev/null || { echo "clang-format is missing (./setup.sh installs it)" >&2; exit 1; }
        files=()
        while IFS= read -r -d '' file; do
            files+=("$file")
        done < <(find "${folders[@]/#/$source/}" -type d -exec test -e '{}/CMakeCache.txt' ';' -prune \
                      -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
        [ ${#files[@]} -gt 0 ] || { echo "no C++ files found in $source" >&2; exit 1; }
        clang-format --dry-run -Werror "${files[@]}"
        echo "${#files[@]} files formatted as .clang-format says"
        ;;
    tidy)
        command -v clang-tidy >/dev/null || { echo "clang-tidy is missing (./setup.sh installs it)" >&2; exit 1; }
        [ -e "$build/compile_commands.json" ] || { echo "no compile_commands.json in $build" >&2; exit 1; }
        root=$(printf '%s' "$source" | sed 's/[][\.*^$()+?{}|]/\\&/g')
        within="^$root/($(IFS='|'; echo "${folders[*]}"))/"
        files=()
        while IFS= read -r file; do
            files+=("$file")
        done < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | grep -E "$within" | sort -u)
        [ ${#files[@]} -gt 0 ] || { echo "no files of $source in $build/compile_commands.json" >&2; exit 1; }
        # SHEET_TIDY_FILES, an extended regular expression on the files' paths
        # from the source folder, narrows the files read.
        if [ -n "${SHEET_TIDY_FILES:-}" ]; then
            chosen=()
            for file in "${files[@]}"; do
                [[ ${file#"$source"/} =~ $SHEET_TIDY_FILES ]] && chosen+=("$file")
            done
            [ ${#chosen[@]} -gt 0 ] || { echo "no file matches SHEET_TIDY_FILES=$SHEET_TIDY_FILES" >&2; exit 1; }
            files=("${chosen[@]}")
        fi
        # One clang-tidy a file, as many at once as there are processors (or
        # SHEET_TIDY_JOBS); a file's findings are shown together. The
        # compiler's warning options are GCC's, some of which clang does not know.
        status=0
        printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "${SHEET_TIDY_JOBS:-$(nproc)}" bash -c '
            out=$(clang-tidy --quiet -p "$0" --extra-arg=-Wno-unknown-warning-option --header-filter="$1" "$2" 2>&1) && exit 0
            printf "%s\n" "$out" | grep -Ev "^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$"
            exit 1' "$build" "$within" || status=$?
        [ $status -eq 0 ] && echo "${#files[@]} files without a finding of .clang-tidy"
        exit $status
        ;;
    *)
        echo "usage: $0 format|tidy <source folder> <build folder>" >&2
        exit 2
        ;;
esac
