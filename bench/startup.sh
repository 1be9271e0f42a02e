#!/bin/sh
# Times the program's start-up to its first painted main window (QT_QPA_PLATFORM=offscreen, the
# QM_STARTUP_PROBE end point of its stand-in, which starts as the program does), each run a fresh
# process: ROUNDS (10, at least 3) rounds, each starting once with an ordinary profile and once with
# a 12 MB Tessarin.ini (years of remembered inputs, 10,000 template names). Prints every round (elapsed and CPU seconds until the window was
# painted) and the medians; passes when the median elapsed time is at most 0.15 s with the ordinary
# profile and 0.5 s with the large one.
#
#   bench/startup.sh [path/to/qilmora_standin]
#
# Without an argument the stand-in is built in build/release (bench/build.sh). It is copied into
# folders below build/ (the program refuses to start from the temporary folder).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
. "$here/build.sh"
bench_binary app/qilmora_standin "${1:-}"
py=/usr/bin/python3
[ -x "$bin" ] || { echo "no program at $bin" >&2; exit 2; }
mkdir -p "$root/build"
work=$(mktemp -d "$root/build/startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/plain" "$work/large"
cp "$bin" "$work/plain/qilmora"
cp "$bin" "$work/large/qilmora"

"$py" - "$work/large/Tessarin.ini" <<'PY'
import sys
cats = ["支票类", "现金支票背书", "转账支票背书", "进账单类", "普通电汇类", "业务委托书类", "信封类", "快递单类", "实时通类"]
parts = ["[Main]\r\n发证机关=公安局\r\n证件名称=身份证\r\n"]
parts += ["选项%d=%d\r\n" % (i, i) for i in range(40)]
parts.append("[模版列表]\r\n")
for c in cats:
    n = 10000 if c == cats[0] else 3
    parts.append("%s总数=%d\r\n" % (c, n))
    parts += ["%s%d=%s模版%d\r\n" % (c, i, c, i) for i in range(1, n + 1)]
data = "".join(parts).encode("gbk")
s = 0
chunks = [data]
size = len(data)
while size < 12 << 20:
    sec = "[历史记录%d]\r\n" % s + "".join("条目%d=北京某某科技有限公司第%d号往来款项\r\n" % (k, k) for k in range(2000))
    b = sec.encode("gbk")
    chunks.append(b)
    size += len(b)
    s += 1
open(sys.argv[1], "wb").write(b"".join(chunks))
PY

QT_QPA_PLATFORM=offscreen QM_STARTUP_PROBE=1 "$py" - "$work" "${ROUNDS:-10}" <<'PY'
import os, statistics, subprocess, sys, time
work, rounds = sys.argv[1], max(3, int(sys.argv[2]))
def once(folder):
    t0 = time.time()
    out = subprocess.run([os.path.join(work, folder, "qilmora")], capture_output=True, text=True, timeout=60).stdout
    fields = out.strip().splitlines()[-1].split()
    return float(fields[0]) - t0, float(fields[1]) if len(fields) > 1 else float("nan")
plain, large, plainCpu, largeCpu = [], [], [], []
for r in range(1, rounds + 1):
    p, pc = once("plain")
    l, lc = once("large")
    plain.append(p); plainCpu.append(pc); large.append(l); largeCpu.append(lc)
    print("round %d: ordinary profile %.3f s (CPU %.3f s), 12 MB profile %.3f s (CPU %.3f s)" % (r, p, pc, l, lc))
mp, ml = statistics.median(plain), statistics.median(large)
print("median of %d rounds: ordinary profile %.3f s (best %.3f, CPU %.3f s), 12 MB profile %.3f s (best %.3f, CPU %.3f s)"
      % (rounds, mp, min(plain), statistics.median(plainCpu), ml, min(large), statistics.median(largeCpu)))
print("goal ordinary profile <= 0.15 s: %s" % ("PASS" if mp <= 0.15 else "FAIL"))
print("goal 12 MB profile <= 0.5 s: %s" % ("PASS" if ml <= 0.5 else "FAIL"))
sys.exit(0 if mp <= 0.15 and ml <= 0.5 else 1)
PY
