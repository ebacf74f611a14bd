#!/usr/bin/env bash
# Fetches ONNX Runtime 1.22.0 for the automatic categories: the npm package onnxruntime-node@1.22.0
# is packed (never installed, so no install script runs), its digest is checked against the one
# pinned here, and its Linux library libonnxruntime.so.1 is unpacked into the folder the build
# knows (VEMRA_ONNXRUNTIME_DIR in src/analysis/CMakeLists.txt). Does nothing when already there.
set -euo pipefail
version=1.22.0
# SHA-256 of onnxruntime-node-1.22.0.tgz as the registry serves it.
tgz_sha256=8007ce525b5b185b77d2b4103d3ec147ecef6d861eb14726d0bdda5e2947dbd7
cache=${VEMRA_ONNXRUNTIME_CACHE:-$HOME/.cache/vemra/onnxruntime}
dest=$cache/$version
case "$(uname -m)" in
  x86_64) arch=x64 ;;
  aarch64) arch=arm64 ;;
  *) echo "setup: no ONNX Runtime build for $(uname -m)"; exit 0 ;;
esac
[ -f "$dest/libonnxruntime.so.1" ] && exit 0

mkdir -p "$cache"
tgz=$cache/onnxruntime-node-$version.tgz
if [ ! -f "$tgz" ] || ! echo "$tgz_sha256  $tgz" | sha256sum -c --quiet - 2>/dev/null; then
  rm -f "$tgz"
  (cd "$cache" && npm pack --silent "onnxruntime-node@$version" >/dev/null)
fi
if ! echo "$tgz_sha256  $tgz" | sha256sum -c --quiet -; then
  echo "setup: $tgz is not the pinned onnxruntime-node $version; removed" >&2
  rm -f "$tgz"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$tgz" -C "$work" "package/bin/napi-v6/linux/$arch/libonnxruntime.so.1"
mkdir -p "$dest"
mv "$work/package/bin/napi-v6/linux/$arch/libonnxruntime.so.1" "$dest/libonnxruntime.so.1.tmp"
mv "$dest/libonnxruntime.so.1.tmp" "$dest/libonnxruntime.so.1"
echo "setup: ONNX Runtime $version in $dest"
