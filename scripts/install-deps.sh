#!/bin/sh
# Installs the Debian packages the drill needs to build, run and be tested.
# Does nothing when they are all present already.
set -e
packages="cmake g++ make pkg-config python3 qt6-base-dev libsdl2-mixer-dev libjpeg-dev libxcb1-dev libx11-dev fonts-ipafont-gothic xvfb xdotool x11-utils imagemagick openbox fusefat dosfstools e2fsprogs"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
