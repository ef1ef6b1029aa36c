#!/usr/bin/env bash
# scripts/deps.sh: which dpkg states count as installed, waiting for a busy
# package manager (with a stand-in apt-get), and nothing to do once every
# package is there.
# Usage: deps_test.sh SOURCE_DIR
source "$(dirname "$0")/common.sh"
deps=$1/scripts/deps.sh
source "$deps"

# ${Status} as dpkg-query prints it, and whether the package counts as there.
while IFS='|' read -r status expected; do
    if status_is_installed "$status"; then got=yes; else got=no; fi
    [[ $got == "$expected" ]] || fail "status '$status' counts as installed: $got, not $expected"
done <<'LIST'
install ok installed|yes
install ok triggers-pending|yes
install ok triggers-awaited|yes
hold ok installed|yes
install ok unpacked|no
install ok half-configured|no
install reinstreq half-installed|no
deinstall ok config-files|no
unknown ok not-installed|no
|no
LIST

# A stand-in apt-get that reports a held lock for its first $BUSY calls (or
# another error with $OTHER_ERROR), then succeeds; it counts its calls.
mkdir -p "$scratch/bin"
cat >"$scratch/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
calls=$(($(cat "$CALLS" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$CALLS"
if [[ -n ${OTHER_ERROR:-} ]]; then echo "E: Unable to locate package nope" >&2; exit 100; fi
if ((calls <= BUSY)); then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
echo "apt-get $*"
FAKE
chmod +x "$scratch/bin/apt-get"

# Runs apt_get_waiting with the stand-in: BUSY TIMEOUT OTHER_ERROR. Sets
# status, out (stdout), err (stderr) and calls.
wait_for_apt() {
    rm -f "$scratch/calls"
    status=0
    PATH=$scratch/bin:$PATH CALLS=$scratch/calls BUSY=$1 OTHER_ERROR=$3 \
        QDX_DEPS_LOCK_TIMEOUT=$2 QDX_DEPS_LOCK_POLL=0 apt_get_waiting install -y pkg >"$scratch/out" 2>"$scratch/err" || status=$?
    out=$(cat "$scratch/out") err=$(cat "$scratch/err") calls=$(cat "$scratch/calls")
}
as_root=()
waiting='deps: waiting for another package manager to finish…'

wait_for_apt 2 60 ""
[[ $status == 0 && $calls == 3 ]] || fail "a lock freed after two tries: status $status after $calls calls"
[[ $out == *"install -y pkg" ]] || fail "apt-get's output is not passed on: '$out'"
[[ $(grep -cxF "$waiting" <<<"$err") == 1 ]] || fail "the wait is not announced once: '$err'"
[[ $err != *"Could not get lock"* ]] || fail "the raw lock error shows while waiting: '$err'"

wait_for_apt 1000 0 ""
[[ $status == 100 && $calls == 1 ]] || fail "a lock never freed: status $status after $calls calls"
[[ $err == *"still busy after 0s"* ]] || fail "giving up on the lock is not explained: '$err'"

wait_for_apt 0 60 yes
[[ $status == 100 && $calls == 1 ]] || fail "another error: status $status after $calls calls"
[[ $err == *"Unable to locate package nope"* && $err != *"$waiting"* ]] || fail "another error is not shown as it is: '$err'"

# With every package there (scripts/test.sh ran deps.sh first), nothing runs apt-get.
rm -f "$scratch/calls"
for set in run package test; do
    PATH=$scratch/bin:$PATH CALLS=$scratch/calls BUSY=0 bash "$deps" "$set" >"$scratch/out" 2>&1 ||
        fail "deps.sh $set: $(cat "$scratch/out")"
done
[[ ! -e $scratch/calls ]] || fail "deps.sh ran apt-get with everything installed: $(cat "$scratch/out")"
bash "$deps" nonsense >/dev/null 2>&1
[[ $? == 2 ]] || fail "deps.sh takes an unknown set"

finish
