#!/bin/sh
# Fails when a C++ file differs from what scripts/format.sh would make of it, naming each
# place clang-format would change, or includes one of our files by another name than its path
# from the repository root.
set -eu
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
    echo "check-format: clang-format is not installed (Debian package clang-format)" >&2
    exit 1
fi

# Our own files are included by their path from the repository root, so that a reader finds
# the file from the include; a name no file of ours has is a generated header of the build.
sources=$(./scripts/cpp-sources.sh)
misnamed=$(for file in $sources; do
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" | while read -r name; do
        [ -f "$name" ] && continue
        if printf '%s\n' "$sources" | grep -q "/$(basename "$name")\$"; then
            echo "$file: #include \"$name\""
        fi
    done
done)
if [ -n "$misnamed" ]; then
    printf '%s\n' "$misnamed" >&2
    echo "check-format: include these by their path from the repository root (\"engine/TriodeStage.h\", \"tests/support/Noise.h\")" >&2
    exit 1
fi

if ./scripts/cpp-sources.sh | xargs -r -n 16 -P 4 clang-format --dry-run -Werror --style=file; then
    exit 0
fi

echo "check-format: the files above are not formatted as .clang-format describes ($(clang-format --version));" >&2
echo "check-format: run scripts/format.sh (or make format) and commit the result" >&2
exit 1
