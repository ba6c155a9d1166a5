#!/usr/bin/env bash
# Runs one test ROM through rux-headless and judges the outcome.
#   runrom.sh pass|knownfailure HEADLESS ROM MODEL SECONDS verdict|PICTURE
# ROM and PICTURE are paths below the test-ROM folder: RUX_TESTROMS, by
# default ../shared/testroms beside the repository. A ROM is judged by the
# verdict it reports, or by its last frame against the passing PICTURE
# (taken without GBC colour correction). A ROM that is not there is skipped.
#   runrom.sh missing
# says how many of the manifests' ROMs are not there (nothing when all are).
set -u
here=$(cd "$(dirname "$0")" && pwd)
folder=${RUX_TESTROMS:-$(cd "$here/../.." && pwd)/../shared/testroms}
skipstatus=77
expect=$1

if [ "$expect" = missing ]; then
    total=0 missing=0
    while IFS=$'\t' read -r rom _; do
        case "$rom" in ''|'#'*) continue ;; esac
        total=$((total + 1))
        [ -f "$folder/$rom" ] || missing=$((missing + 1))
    done < <(cat "$here"/manifest*.tsv)
    if [ "$missing" -gt 0 ]; then
        echo "ROM tests: $missing of $total will be skipped: their ROMs are not in $folder"
        echo "  (set RUX_TESTROMS to a folder laid out as README.md, \"Test ROMs\", says)"
    fi
    exit 0
fi

headless=$2 model=$4
if [ ! -f "$folder/$3" ]; then
    echo "skipped: $3 is not in $folder (set RUX_TESTROMS)"
    exit $skipstatus
fi
judge=$6
if [ "$judge" != verdict ]; then
    if [ ! -f "$folder/$judge" ]; then
        echo "skipped: the passing picture $judge is not in $folder"
        exit $skipstatus
    fi
    judge=$folder/$judge
fi
# The ROM runs from a copy, so that nothing a run may write beside its ROM
# (a battery file, say) lands in the shared test-ROM folder.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$folder/$3" "$copy/" || exit 1
rom=$copy/$(basename "$3")
# Some ROMs need more emulated time than the manifest gives them (cpu_instrs
# 05, 09 and 11 finish at about 1.35 times it; oam_bug 2 and 8 report after
# their dumps and beeps, at 1.7 and 4 times it). A run stops at its verdict,
# so a passing ROM costs no more for a generous limit: allow five times.
seconds=$(awk -v s="$5" 'BEGIN { print s * 5 }')
if [ "$judge" = verdict ]; then
    "$headless" --verdict --model "$model" --seconds "$seconds" "$rom"
else
    "$headless" --compare "$judge" --set LCDcolors=0 --model "$model" --seconds "$5" "$rom"
fi
status=$?
# 86 is the status test.sh gives the sanitizers in a checked build.
sanitizerstatus=86
case "$expect:$status" in
    *:$sanitizerstatus) echo "sanitizer report (exit status $status)"; exit 1 ;;
    pass:0) exit 0 ;;
    pass:*) echo "expected PASS, exit status $status"; exit 1 ;;
    knownfailure:1|knownfailure:3) echo "fails as known (see tests/roms/knownfailures.tsv)"; exit 0 ;;
    knownfailure:0) echo "this ROM passes now: take it off tests/roms/knownfailures.tsv"; exit 1 ;;
    *) echo "known failure ended abnormally, exit status $status"; exit 1 ;;
esac
