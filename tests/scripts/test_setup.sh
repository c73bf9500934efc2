#!/usr/bin/env bash
# scripts/setup with stand-ins for the package tools: a lock held by another
# package run is waited for, other failures end the run at once.
set -uo pipefail
setup="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0

# Stand-ins: every package is missing; apt-get answers "Could not get lock"
# for its first $LOCKED_CALLS calls, or the error in $APT_ERROR, and logs its calls.
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'X'
#!/bin/sh
exit 1
X
cat >"$work/bin/sudo" <<'X'
#!/bin/sh
exec "$@"
X
cat >"$work/bin/apt-get" <<'X'
#!/bin/sh
n=$(cat "$STATE/calls" 2>/dev/null || echo 0)
echo $((n + 1)) >"$STATE/calls"
if [ "$n" -lt "$LOCKED_CALLS" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
    exit 100
fi
if [ -n "$APT_ERROR" ]; then
    echo "E: $APT_ERROR" >&2
    exit 100
fi
echo "$*" >>"$STATE/log"
X
chmod +x "$work/bin/"*

# what | locked calls | other error | wait (s) | exit code 0? | waiting said | gave-up said | apt-get calls
cases=(
    "lock free|0||300|yes|no|no|2"
    "lock held for two calls|2||300|yes|yes|no|4"
    "lock never freed|1000||0|no|no|yes|1"
    "other failure|0|Unable to locate package x|300|no|no|no|1"
)
for c in "${cases[@]}"; do
    IFS='|' read -r what locked apterr wait ok waiting gaveup calls <<<"$c"
    state="$work/state-${what// /_}"
    mkdir -p "$state"
    out="$(PATH="$work/bin:$PATH" STATE="$state" LOCKED_CALLS="$locked" APT_ERROR="$apterr" \
        VLR_APT_LOCK_WAIT="$wait" VLR_APT_LOCK_PAUSE=0 bash "$setup" 2>&1)"
    rc=$?
    check() { # name expected actual
        if [ "$2" != "$3" ]; then
            echo "FAIL [$what] $1: expected '$2', got '$3'"
            echo "$out" | sed 's/^/    /'
            fails=$((fails + 1))
        fi
    }
    check "success" "$ok" "$([ $rc -eq 0 ] && echo yes || echo no)"
    check "waiting message" "$waiting" "$(grep -q 'waiting for it' <<<"$out" && echo yes || echo no)"
    check "waiting message once" "yes" "$([ "$(grep -c 'waiting for it' <<<"$out")" -le 1 ] && echo yes || echo no)"
    check "gave-up message" "$gaveup" "$(grep -q 'still busy' <<<"$out" && echo yes || echo no)"
    check "apt-get calls" "$calls" "$(cat "$state/calls")"
    if [ "$ok" = yes ]; then
        check "install ran" "yes" "$(grep -q 'install -y -qq .*qt6-base-dev' "$state/log" && echo yes || echo no)"
    fi
done
[ $fails -eq 0 ] && echo "setup lock handling: all cases passed"
exit $((fails > 0))
