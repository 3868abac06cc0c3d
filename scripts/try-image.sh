#!/usr/bin/env bash
# Tries the container image's root as the README's Kubernetes Job runs it,
# without a container engine: on the machines this project is built on,
# podman's runtime is refused the resource limits it sets for every
# container, so the pods are run through chroot instead.
#
#   scripts/try-image.sh [BUILD]     (default build)
#
# Makes the root with scripts/build-image.sh from the packages in BUILD
# (`make package`), puts the photos of Debian's mate-backgrounds package in
# a folder, and runs there the Job's command for every index as the cluster
# would (tests/cli/indexed_job.py reads the Job from the README): in the
# image's root, as uid 1000, with a clean environment, the root read-only
# and the photos folder, owned by uid 1000, the only writable mount. Then
# checks that the shares wrote the bytes that one run of BUILD's
# pelorin-batch writes, and that the reports hold every photo once.
#
# Runs as root and needs debootstrap, python3 with its yaml module and the
# Debian mirror; takes a few minutes, so it is not part of `make test`.
# DEBOOTSTRAP_CACHE=DIR keeps the downloaded packages for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(cd "${1:-build}" && pwd)
. "$ROOT/bench/common/photos.sh"

fail() { echo "try-image: $*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || fail "run as root (chroot and mounts need it)"
[[ -x $BUILD/bin/pelorin-batch ]] || fail "$BUILD/bin/pelorin-batch is missing: build the tree first"
python3 -c 'import yaml' 2>/dev/null || fail "python3 with its yaml module is missing (python3-yaml)"

work=$(mktemp -d /tmp/pelorin-try-image-XXXXXX)
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || umount -l "${mounted[i]}"; done
  rm -rf "$work"
}
trap cleanup EXIT

started=$(date +%s)
bash "$ROOT/scripts/build-image.sh" --root "$work/root" --tar "$work/image.tar" "$BUILD"
built=$(date +%s)

# The photos, and the preparation of the README.
mkdir "$work/download"
fetch_mate_backgrounds "$work/download" || fail "the photos could not be downloaded"
photos=$work/photos
mkdir -p "$photos/originals"
find "$work/download/pkg" -type f -iname '*.jpg' -exec cp -t "$photos/originals" {} +
# The fenced block after "<!-- recipe: NAME -->" in the README.
readme_block() {
  awk -v marker="<!-- recipe: $1 -->" '$0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$ROOT/README.md"
}
(cd "$photos" && bash -eu -c "$(readme_block prepare)")
chown -R 1000:1000 "$photos"
readme_block kubernetes >"$work/shrink.yaml"
job=(python3 "$ROOT/tests/cli/indexed_job.py" "$work/shrink.yaml")

# The pods' view: the root read-only, /proc, and the volume at /photos.
mnt=$work/mnt
mkdir -p "$mnt"
mount --bind "$work/root" "$mnt" && mounted+=("$mnt")
mount -o remount,bind,ro "$mnt"
mount -t proc proc "$mnt/proc" && mounted+=("$mnt/proc")
mount --bind "$photos" "$mnt/photos" && mounted+=("$mnt/photos")

completions=$("${job[@]}" completions)
for ((index = 0; index < completions; index++)); do
  "${job[@]}" script "$index" >"$work/pod.sh"
  status=0
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent \
    chroot --userspec=1000:1000 "$mnt" /bin/sh -c 'cd /photos && exec /bin/sh -s' <"$work/pod.sh" \
    >>"$work/pods.log" 2>&1 || status=$?
  [[ $status -eq 0 ]] || { cat "$work/pods.log" >&2; fail "the pod of index $index exited with status $status"; }
done
ran=$(date +%s)
[[ -z $(find "$photos" ! -user 1000) ]] || fail "a file the pods wrote is not uid 1000's"

# One run of the build tree's pelorin-batch over the same list.
(cd "$photos" && mkdir full && "$BUILD/bin/pelorin-batch" --no-settings -0 --files-from all.list --output full \
  >"$work/full.log" 2>&1) || { cat "$work/full.log" >&2; fail "the one run failed"; }
diff -r "$photos/full" "$photos/small" || fail "the shares differ from one run"
pictures=$(tr -cd '\0' <"$photos/all.list" | wc -c)
lines=$(cat "$photos"/report-*.jsonl | wc -l)
[[ $lines -eq $pictures ]] || fail "$lines report lines for $pictures photos"

echo "try-image: $completions pods in the image's root (uid 1000, read-only root): $pictures photos," \
  "$(du -sb "$photos/originals" | cut -f1) bytes in, $(du -sb "$photos/small" | cut -f1) bytes out," \
  "the same bytes as one run; reports $(cd "$photos" && ls report-*.jsonl | sort -V | sed -n '1p;$p' | paste -sd-)"
echo "try-image: root $(du -sh "$work/root" | cut -f1), tar $(du -h "$work/image.tar" | cut -f1);" \
  "built in $((built - started)) s, the pods ran in $((ran - built)) s (photos' download included)"
