#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_man_promises.sh README PAGE: rvkec(1) states what the README promises
# about the tool's output and reading: every signal named in the README's
# "What the tool promises about its output" (as .B/.BR SIGxxx in the page),
# and each rule below, by the words that carry it, in both texts (a rule the
# README no longer states is reported too, so that this list stays true).
set -euo pipefail
readme=$1 page=$2
status=0
section=$(sed -n '/^What the tool promises about its output/,/^## /p' "$readme")
[ -n "$section" ] || { echo "$readme: no section \"What the tool promises about its output\""; exit 1; }
signals=$(grep -oE 'SIG[A-Z0-9]+' <<< "$section" | sort -u)
[ "$(wc -l <<< "$signals")" -ge 12 ] || { echo "$readme: fewer than twelve signals named"; status=1; }
for sig in $signals; do
  grep -qE "^\.BR? $sig( |$)" "$page" || { echo "$page: the signal $sig is not listed"; status=1; }
done
# The page's text as man shows it, hyphens and non-breaking spaces plain.
text=$(sed -e 's/\\-/-/g' -e 's/\\~/ /g' -e 's/^\.[A-Z]* //' "$page" | tr '\n' ' ' | tr -s ' ')
flat=$(tr '\n' ' ' <<< "$section" | tr -s ' ')
rules=(
  "O_TMPFILE"                  # the unnamed file, linked in at the end
  "fsync"                      # durable: data, then the directory entry
  "umask"                      # the modes of new files
  "set-user-ID"                # never carried over
  "group's bits are cleared"   # access never widens
  "symbolic link"              # kept; the file behind it replaced
  ".rvkec-"                    # the named fallback
  "FIFO"                       # non-regular destinations written in place
  "/dev/null"
  "SIGKILL"
  "stay ignored"               # signals ignored at start
  "4 GiB"                      # the stream spool limit
  "2^62"                       # the largest container
  "does not belong to"         # recovery data for another file refused
  "nothing in the files backs" # no output past what the files back
  "whatever the header claims" # cost bounded by the input
  "other hard link"            # links that keep the damaged bytes
  "neither rewritten nor"      # an intact file left alone
)
for rule in "${rules[@]}"; do
  grep -qiF -- "$rule" <<< "$flat$(sed -n '/^Reading: /,/^$/p' "$readme")" || { echo "$readme: no longer states \"$rule\""; status=1; }
  grep -qiF -- "$rule" <<< "$text" || { echo "$page: does not state \"$rule\""; status=1; }
done
exit $status
