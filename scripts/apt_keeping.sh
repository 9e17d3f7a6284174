# shellcheck shell=bash
# Sourced by the set-up and packaging scripts: installs Debian packages with
# apt-get without ever removing one. apt's plan is simulated first; when it
# would remove or purge any installed package, nothing is installed and the
# packages apt wanted to remove are named. The real run carries --no-remove
# too, so a plan that changed in between is refused by apt itself.
#
#   apt_install_keeping install PACKAGE...   or   apt_install_keeping build-dep ./

# Another apt (an unattended upgrade, a second developer's set-up) holds the
# lock for minutes at most: wait for it rather than fail at once.
APT_LOCK_WAIT=(-o DPkg::Lock::Timeout=600)

APT_SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  APT_SUDO="sudo"
fi

apt_install_keeping() {
  local plan removed
  export DEBIAN_FRONTEND=noninteractive
  if ! plan=$(apt-get -s --no-install-recommends "$@" 2>&1); then
    printf '%s\n' "$plan" >&2
    echo "apt-get could not plan: apt-get $*" >&2
    return 1
  fi
  removed=$(printf '%s\n' "$plan" | sed -n 's/^\(Remv\|Purg\) \([^ ]*\).*/\2/p' | sort -u | paste -sd, - | sed 's/,/, /g')
  if [ -n "$removed" ]; then
    echo "apt wanted to remove $removed, so nothing was installed or removed." >&2
    echo "Install what is missing by hand, choosing alternatives that keep $removed," \
         "and run this again. The refused command: apt-get $*" >&2
    return 1
  fi
  $APT_SUDO apt-get "${APT_LOCK_WAIT[@]}" -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends --no-remove "$@"
}

apt_update() {
  $APT_SUDO apt-get "${APT_LOCK_WAIT[@]}" update -qq
}
