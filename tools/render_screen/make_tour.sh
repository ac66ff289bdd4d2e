#!/bin/sh
# Regenerates the screenshots of the README's short tour (docs/tour/) from a build:
#   tools/render_screen/make_tour.sh [build folder, default build]
# Each picture is one registered screen of render_screen, 1280x800, stripped of its metadata.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build"}
render="$build/bin/render_screen"
out="$root/docs/tour"
[ -x "$render" ] || { echo "make_tour: $render is missing (cmake --build build --target render_screen)" >&2; exit 1; }
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen

shot() {  # file screen language [--dark]
    file=$1 screen=$2 lang=$3
    shift 3
    "$render" --screen "$screen" --lang "$lang" "$@" --out "$out/$file.png" 2>/dev/null
    convert "$out/$file.png" -strip -define png:compression-level=9 "$out/$file.png"
}

shot 01-connection back.connection fr
shot 02-session-opening back.session fr
shot 03-cashier-pin sale.pin_dialog fr
shot 04-sale-arabic sale.main ar --scale 1.4
shot 05-payment payment.cash fr
shot 06-receipt-dark receipt.confirmed fr --dark
shot 07-refund backoffice.return fr
shot 08-session-closing backoffice.closing fr
shot 09-customer-display display.cart fr
shot 10-reward-and-costs sale.cart_reward fr
shot 11-labels-arabic sale.labels ar
shot 12-payment-laptop-arabic payment.cash ar --size 1366x768
du -ch "$out"/*.png | tail -1
