#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_man_tool.sh RVKEC PAGE: rvkec(1) documents every command that
# "rvkec --help" lists (a .SS heading "rvkec COMMAND ...") and every option,
# long and short, that the command's own --help shows (in roff, every "-" of
# an option is written "\-", and a short option is listed as
# '.BR \-x ", " \-\-name').
set -euo pipefail
rvkec=$1 page=$2
status=0
commands=$("$rvkec" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || { echo "no commands in rvkec --help"; exit 1; }
for command in $commands; do
  if ! grep -q "^\.SS \"rvkec $command[ \"]" "$page"; then
    echo "$page: no section for the command $command"
    status=1
  fi
  [ "$command" = help ] && continue
  help=$("$rvkec" "$command" --help)
  for option in $(grep -oE -- '(^|[ ,[])--[a-z][a-z-]*' <<< "$help" | grep -oE -- '--[a-z-]+' | sort -u); do
    name=${option#--}
    if ! grep -qF -- "\\-\\-${name//-/\\-}" "$page"; then
      echo "$page: $command: option $option is not documented"
      status=1
    fi
  done
  for option in $(grep -oE -- '^ +-[a-z],' <<< "$help" | grep -oE -- '-[a-z]' | sort -u); do
    if ! grep -qF -- ".BR \\-${option#-} \", \"" "$page"; then
      echo "$page: $command: option $option is not documented"
      status=1
    fi
  done
done
exit $status
