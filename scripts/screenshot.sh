#!/usr/bin/env bash
# Renders the main window and every dialog, in Chinese, English and Korean, with the demo
# site's terminals (scripts/demo-site.fleet) and bundle, under the offscreen platform (no
# display, no network traffic), into build/release/screenshots/; then copies the pictures
# the user guide shows into docs/images/, made small with pngquant.
# Usage: scripts/screenshot.sh [OUTDIR [zh|en|kr...]]   (an OUTDIR given: nothing is copied)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/build.sh release >/dev/null
bin="$top/build/release"
out=${1:-$bin/screenshots}
custom=${1:+yes}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same place as the demo's own bundle, so the update dialog shows a path users know.
mkdir -p "$bin/demo"
bundle="$bin/demo/demo-bundle.tar"
bash tools/make-bundle/make-bundle.sh demo "$bundle"
# A settings store and home of its own, with the demo's settings (the update dialog's run
# settings among them), as scripts/run.sh gives the manager.
mkdir -p "$work/.config/Vostrel"
sed "s|@DEMO@|$bin/demo|g" scripts/demo-settings.ini >"$work/.config/Vostrel/tesmo-man.conf"
HOME="$work" XDG_CONFIG_HOME="$work/.config" TMPDIR="$work" QT_QPA_PLATFORM=offscreen \
  "$bin/app/tesmo-screenshot" --fleet scripts/demo-site.fleet --bundle "$bundle" \
  "$out" "$@"
if [ -n "$custom" ]; then
  exit 0
fi

# The guide's pictures: every one in English, the main window in the other two languages.
mkdir -p docs/images
for f in "$out"/*-en.png "$out"/mainwindow-zh.png "$out"/mainwindow-kr.png; do
  if command -v pngquant >/dev/null; then
    pngquant --force --skip-if-larger --quality 60-90 --output "docs/images/$(basename "$f")" "$f" ||
      cp "$f" docs/images/
  else
    cp "$f" docs/images/
  fi
done
echo "screenshot: $out; the guide's pictures in docs/images/"
