# Sourced by scripts/test.sh windows: a headless wine for the cross-built tests, started once before CTest.
# The prefix lives in the build folder. The server and the boot get no terminal and no pipe of ours, or every
# test would wait on wine's background processes holding CTest's output open. The server stops on exit.
wine_bin=/usr/lib/wine
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || echo "wine: creating the prefix $WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$wine_bin/wineserver" -p </dev/null >/dev/null 2>&1
"$wine_bin/wine64" wineboot -i </dev/null >/dev/null 2>&1
trap '"$wine_bin/wineserver" -k </dev/null >/dev/null 2>&1 || true' EXIT
