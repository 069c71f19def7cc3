#!/usr/bin/env bash
# The resources of a Windows program, read by icoutils and xmllint: group
# icon 1 with five 32-bit images of 256, 64, 48, 32 and 16 pixels, the 256
# one stored as PNG, and manifest 1 asking for the invoker's rights; with
# --common-controls, also version 6 of the common controls.
# Usage: resources_test.sh PROGRAM [--common-controls]
set -u
program=$1 controls=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "$program: $*"
  failed=1
}

listing=$(wrestool -l "$program")
grep -q -- "--type=14 --name=1 " <<<"$listing" || fail "no group icon 1 in: $listing"
grep -q -- "--type=24 --name=1 " <<<"$listing" || fail "no manifest 1 in: $listing"

wrestool -x --type=14 --name=1 -o "$work/icon.ico" "$program"
images=$(icotool -l "$work/icon.ico" | sed -E 's/.*--width=([0-9]+) --height=([0-9]+) --bit-depth=([0-9]+).*/\1x\2x\3/' | tr '\n' ' ')
[[ $images == "256x256x32 64x64x32 48x48x32 32x32x32 16x16x32 " ]] || fail "icon images: $images"
# The first directory entry's data (offset at byte 18) begins with the PNG signature.
offset=$(od -An -tu4 -j18 -N4 "$work/icon.ico" | tr -d ' ')
signature=$(od -An -tx1 -j"$offset" -N8 "$work/icon.ico" | tr -d ' \n')
[[ $signature == 89504e470d0a1a0a ]] || fail "the 256-pixel image is not PNG ($signature)"

wrestool -x --raw --type=24 --name=1 -o "$work/manifest.xml" "$program"
level=$(xmllint --xpath "string(//*[local-name()='requestedExecutionLevel']/@level)" "$work/manifest.xml")
[[ $level == asInvoker ]] || fail "execution level '$level'"
controls_version=$(xmllint --xpath "string(//*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity'][@name='Microsoft.Windows.Common-Controls']/@version)" "$work/manifest.xml")
if [[ $controls == --common-controls ]]; then
  [[ $controls_version == 6.0.0.0 ]] || fail "common controls '$controls_version', not 6.0.0.0"
else
  [[ -z $controls_version ]] || fail "asks for common controls $controls_version"
fi
exit $failed
