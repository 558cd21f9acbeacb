# Sourced by the scripts that run the Windows programs under wine: a fresh,
# private wine prefix in a scratch folder, without a display, removed with
# its wine processes when the script ends.
#
# Before sourcing, set `limit` (seconds any one wine call may take). After
# it: $wine_cmd, $wineserver_cmd, $scratch (the scratch folder; the prefix
# is $scratch/prefix, wine's own output goes to $scratch/wine.log), and the
# helpers bounded (runs a command under that time limit) and quiet (runs it
# with wine's output in the log). wine_fresh_prefix boots the prefix.

wine_cmd=wine
[ -x /usr/lib/wine/wine64 ] && wine_cmd=/usr/lib/wine/wine64
wineserver_cmd=wineserver
[ -x /usr/lib/wine/wineserver ] && wineserver_cmd=/usr/lib/wine/wineserver

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers; no display: the null graphics driver.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

wine_cleanup() {
  timeout -k 5 60 "$wineserver_cmd" -k >/dev/null 2>&1 || true
  timeout -k 5 60 "$wineserver_cmd" -w >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap wine_cleanup EXIT
trap 'exit 143' TERM INT

bounded() { timeout -k 10 "$limit" "$@"; }
# Wine's background processes (the server, services, the desktop) keep the
# standard handles of the wine call that started them; they get none of ours,
# or a caller such as ctest would wait for them to close its pipes.
quiet() { "$@" </dev/null >>"$scratch/wine.log" 2>&1; }

wine_fresh_prefix() {
  echo "== wine: fresh prefix in $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  quiet bounded "$wineserver_cmd" -p
  if ! quiet bounded "$wine_cmd" wineboot --init ||
    ! quiet bounded "$wine_cmd" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f; then
    cat "$scratch/wine.log"
    exit 1
  fi
  # The desktop process took its graphics driver when the prefix booted; a
  # new server, services and desktop, started here, take the null driver.
  quiet bounded "$wineserver_cmd" -k
  quiet bounded "$wineserver_cmd" -w
  quiet bounded "$wineserver_cmd" -p
  quiet bounded "$wine_cmd" wineboot || { cat "$scratch/wine.log"; exit 1; }
}
