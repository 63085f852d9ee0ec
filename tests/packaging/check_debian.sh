#!/bin/sh
# The Debian packages as a user installs them: lintian --pedantic shows no tag (those it
# would show and that are right are overridden, each with why, in packaging/debian); the
# library and its -dev say Multi-Arch: same; apt-get installs them; callbook-lookup and
# callbook-build run from PATH and a C host built with pkg-config runs with nothing on the
# library path; apt-get purge leaves no file of theirs behind.
#   check_debian.sh SOURCE-TREE PACKAGE.deb...
set -eu
source=$1
shift
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
lintian --pedantic --display-info --fail-on error,warning,info,pedantic --tag-display-limit 0 "$@"
for package in liborlixcallbook1 liborlixcallbook-dev; do
    deb=$(for deb in "$@"; do case $(basename "$deb") in "${package}"_*) echo "$deb";; esac; done)
    [ "$(dpkg-deb -f "$deb" Multi-Arch)" = same ] || { echo "check_debian: $package is not Multi-Arch: same" >&2; exit 1; }
done
files=$(for deb in "$@"; do dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\.||'; done)
debs=""
for deb in "$@"; do debs="$debs $(readlink -f "$deb")"; done
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $debs > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
env -u LD_LIBRARY_PATH callbook-lookup QZ7KVM | grep -q "KO31WG"
# shellcheck disable=SC2046
cc -o host "$source/examples/c/minimal_host.c" $(pkg-config --cflags --libs OrlixCallBook)
env -u LD_LIBRARY_PATH ./host QZ7KVM | grep -q "^0x0F KO31WG$"
# A system install's pkg-config file names its folders outright.
if pkg-config --variable=prefix OrlixCallBook | grep -q pcfiledir || [ "$(pkg-config --variable=prefix OrlixCallBook)" != /usr ]; then
    echo "check_debian: the installed OrlixCallBook.pc does not give prefix=/usr" >&2
    exit 1
fi
man -w callbook-lookup > /dev/null
man -w callbook-build > /dev/null
env -u LD_LIBRARY_PATH callbook-build --version | grep -q "^callbook-build "
DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -q liborlixcallbook1 liborlixcallbook-dev \
    orlixcallbook-tools > /dev/null
left=""
for file in $files; do
    if [ -e "$file" ] || [ -L "$file" ]; then left="$left $file"; fi
done
if [ -n "$left" ]; then
    echo "check_debian: left after purge:$left" >&2
    exit 1
fi
echo "check_debian: lintian clean; installed, used and purged $# packages"
