#!/usr/bin/env bash
# Art-Net against OLA, a real peer. Each peer is a pair of network namespaces joined by a veth
# pair: olad (Art-Net plugin only, unprivileged) at 198.18.N.1, vorixctl with its default bind
# address at 198.18.N.2. Two peers run side by side, since olad polls only every 10 s:
#   peer 0: OLA finds our node through its ArtPollReply: values streamed into OLA universe 0
#           (port-address 0, the output our reply announces) reach `vorixctl artnet record`;
#           then `vorixctl artnet play` reaches OLA: ola_recorder captures the played values,
#           paced and padded, and the dark frame at the end, on an input port (port-address 1);
#   peer 1: with poll replies off, a fresh olad sends us nothing.
# Usage: ola-peer.sh VORIXCTL OLA_ROOT WORKDIR. Exit 77: skipped (no root, namespaces or OLA).
set -uo pipefail
ctl=$1 ola=$2 work=$3
bin=$ola/usr/bin
[ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces"; exit 77; }
[ -x "$bin/olad" ] || { echo "OLA programs not found under $ola"; exit 77; }
id nobody >/dev/null 2>&1 || { echo "no unprivileged user nobody"; exit 77; }
group=$(id -gn nobody)
tag=$$
declare -a olad_pid=()

olans() { echo "vxola$1x$tag"; }
ctlns() { echo "vxctl$1x$tag"; }
cleanup() {
    for n in 0 1; do
        stop_olad "$n"
        ip netns del "$(olans "$n")" 2>/dev/null
        ip netns del "$(ctlns "$n")" 2>/dev/null
    done
}
trap cleanup EXIT

make_peer() {  # namespaces and veth pair of peer $1 (198.18.$1.0/24, nothing else reachable)
    local o c
    o=$(olans "$1") c=$(ctlns "$1")
    ip netns add "$o" 2>/dev/null || return 1
    ip netns add "$c" || return 1
    ip link add "vxo$1x$tag" netns "$o" type veth peer name "vxc$1x$tag" netns "$c" || return 1
    # brd +: olad sends its polls to the interface's broadcast address.
    ip -n "$o" addr add "198.18.$1.1/24" brd + dev "vxo$1x$tag" || return 1
    ip -n "$c" addr add "198.18.$1.2/24" brd + dev "vxc$1x$tag" || return 1
    for ns in "$o" "$c"; do ip -n "$ns" link set lo up; done
    ip -n "$o" link set "vxo$1x$tag" up && ip -n "$c" link set "vxc$1x$tag" up
}
as_ola() {  # as_ola N PROGRAM...: an OLA program in peer N's OLA namespace, unprivileged
    local n=$1
    shift
    ip netns exec "$(olans "$n")" setpriv --reuid=nobody --regid="$group" --clear-groups \
        env HOME="$work/conf$n" "$@"
}
as_ctl() {  # as_ctl N ARGUMENTS...: vorixctl in peer N's other namespace
    local n=$1
    shift
    ip netns exec "$(ctlns "$n")" env -u VORIXNET_ARTNET_INTERFACE "$ctl" "$@"
}
start_olad() {  # a fresh olad for peer $1: its own config folder, only Art-Net switched on
    local n=$1 conf=$work/conf$1 device=
    rm -rf "$conf" && mkdir -p "$conf"
    for plugin in dummy e131 espnet ftdidmx gpio karate kinet milinst opendmx \
        openpixelcontrol osc pathport renard sandnet shownet spi stageprofi uartdmx usbdmx \
        usbserial; do
        echo "enabled = false" > "$conf/ola-$plugin.conf"
    done
    printf 'enabled = true\nip = 198.18.%s.1\nnet = 0\nsubnet = 0\noutput_ports = 4\n' "$n" \
        > "$conf/ola-artnet.conf"
    chown -R nobody:"$group" "$conf"
    # Started without a shell function around it, so that $! is olad: each program execs the next.
    ip netns exec "$(olans "$n")" setpriv --reuid=nobody --regid="$group" --clear-groups \
        env HOME="$conf" "$bin/olad" -c "$conf" --no-http --no-register-with-dns-sd -l 3 \
        > "$work/olad$n.log" 2>&1 &
    olad_pid[$n]=$!
    for _ in $(seq 100); do
        device=$(as_ola "$n" "$bin/ola_dev_info" 2>/dev/null |
            sed -n 's/^Device \([0-9]*\): ArtNet.*/\1/p')
        [ -n "$device" ] && break
        sleep 0.1
    done
    [ -n "$device" ] || { echo "olad $n did not start"; cat "$work/olad$n.log"; exit 1; }
    # Output port 0 sends OLA universe 0 to port-address 0; input port 1 takes port-address 1
    # into OLA universe 1.
    as_ola "$n" "$bin/ola_patch" -d "$device" -p 0 -u 0 || exit 1
    as_ola "$n" "$bin/ola_patch" -d "$device" -p 1 -i -u 1 || exit 1
}
stop_olad() {
    local pid=${olad_pid[$1]:-}
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        olad_pid[$1]=
    fi
}
stream_while() {  # stream_while N PID: changing values into peer N's OLA universe 0 while PID runs
    local i=1
    while kill -0 "$2" 2>/dev/null; do
        echo "$((i % 200 + 10)),77,$((i % 50))"
        i=$((i + 1))
        sleep 0.1
    done | as_ola "$1" "$bin/ola_streaming_client" -u 0 >/dev/null 2>&1
}
fail() {
    echo "FAILED: $*"
    for n in 0 1; do tail -20 "$work/olad$n.log" 2>/dev/null; done
    exit 1
}

for n in 0 1; do
    if ! make_peer "$n"; then
        echo "cannot create network namespaces"
        exit 77
    fi
done
start_olad 0
start_olad 1

# Both olads poll 10 s after their start; the recordings last past that.
as_ctl 0 artnet record "$work/take.vap" --universe 0 --seconds 12 --json > "$work/record.json" &
record=$!
as_ctl 1 artnet record "$work/none.vap" --universe 0 --seconds 12 --no-poll-reply \
    > "$work/none.txt" 2>&1 &
silent=$!
stream_while 0 "$record" &
streams=("$!")
stream_while 1 "$silent" &
streams+=("$!")
wait "$record" || fail "record: $(cat "$work/record.json")"
echo "record: $(cat "$work/record.json")"
if wait "$silent"; then
    fail "recorded without answering polls: $(cat "$work/none.txt")"
fi
grep -q "no sender" "$work/none.txt" || fail "$(cat "$work/none.txt")"
echo "no poll reply: nothing arrived"
wait "${streams[@]}"
python3 - "$work/take.vap" <<'PY' || fail "recording"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:20] == b"Vorix_ArtNet_Player\0" and data[28:32] == bytes([198, 18, 0, 1]), data[:32]
at, seen = 32, []
while at + 16 <= len(data):
    time, dest, port, n, zero = struct.unpack_from("<I4sHHI", data, at)
    assert port == 0 and zero == 0 and at + 16 + n <= len(data), (port, n)
    seen.append(data[at + 16:at + 16 + 3])
    at += 16 + n
assert at == len(data), "cut record"
assert seen and all(s[1] == 77 for s in seen), seen[:5]
assert len({s[0] for s in seen}) > 1, "values did not change"
print(len(seen), "records from OLA")
PY

# Our player reaches OLA's input port; ola_recorder captures it.
python3 - "$work/play.vap" <<'PY'
import struct, sys
out = bytearray(b"Vorix_ArtNet_Player\0" + struct.pack("<II", 1, 0) + bytes([198, 18, 0, 2]))
for i in range(40):
    data = bytes([i + 1, 200, 3])
    out += struct.pack("<I4sHHI", 1000 + 50 * i, bytes([198, 18, 0, 1]), 1, len(data), 0) + data
open(sys.argv[1], "wb").write(out)
PY
ip netns exec "$(olans 0)" setpriv --reuid=nobody --regid="$group" --clear-groups \
    env HOME="$work/conf0" "$bin/ola_recorder" -r "$work/conf0/ola.rec" -u 1 \
    > "$work/recorder.log" 2>&1 &
recorder=$!
sleep 1
as_ctl 0 artnet play "$work/play.vap" --json > "$work/play.json" || fail "play"
echo "play: $(cat "$work/play.json")"
sleep 1
kill -INT "$recorder" 2>/dev/null
wait "$recorder"
# The show file: "UNIVERSE v1,v2,..." lines, each followed by the wait before the next frame.
python3 - "$work/conf0/ola.rec" <<'PY' || fail "ola_recorder: $(head -c 600 "$work/conf0/ola.rec")"
import sys
lines = [l.split() for l in open(sys.argv[1])]
frames = [l[1] for l in lines if len(l) == 2 and l[0] == "1"]
# Three bytes of data go out padded to an even length; at the end the universe goes dark.
expected = ["%d,200,3,0" % (i + 1) for i in range(40)] + [",".join(["0"] * 512)]
assert frames == expected, frames
# Paced as recorded, 50 ms apart (OLA's timer granularity aside).
waits = [int(l[0]) for l in lines[2:-1] if len(l) == 1][:-1]
assert waits and all(30 <= w <= 80 for w in waits), waits
PY
echo "ola_recorder captured the played records"
echo PASSED
