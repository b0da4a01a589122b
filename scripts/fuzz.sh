#!/usr/bin/env bash
# A fuzzing campaign: builds the fuzz targets with Clang's libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while, starting from its seed corpus. New
# inputs go to build/fuzz/corpus/<name>; crashes to build/fuzz/findings/<name>.
# Usage: scripts/fuzz.sh [seconds per target, default 300] [target name...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-300}
shift || true
"$root/scripts/setup-deps.sh" "$root/scripts/packages-clang.txt"
dir="$root/build/fuzz"
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPICTOVA_SANITIZE=ON -DPICTOVA_FUZZ=ON -DPICTOVA_TESTS=OFF -DPICTOVA_BENCH=OFF
fi
cmake --build "$dir"
mapfile -t targets < <(find "$dir/fuzz" -type f -executable -name 'pictova_fuzz_*' -printf '%f\n' | sort)
if [ $# -gt 0 ]; then targets=("${@/#/pictova_fuzz_}"); fi
found=()
for target in "${targets[@]}"; do
  name=${target#pictova_fuzz_}
  seeds=$(find "$root/fuzz" -type d -path "*/corpus/$name" | head -1)
  exe=$(find "$dir/fuzz" -type f -executable -name "$target" | head -1)
  mkdir -p "$dir/corpus/$name" "$dir/findings/$name"
  echo "fuzz: $name for ${seconds}s" >&2
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$dir/findings/$name/" "$dir/corpus/$name" ${seeds:+"$seeds"}; then
    found+=("$name")
  fi
done
if [ ${#found[@]} -gt 0 ]; then
  echo "fuzz: findings in ${found[*]}; the inputs are in $dir/findings" >&2
  exit 1
fi
echo "fuzz: no findings" >&2
