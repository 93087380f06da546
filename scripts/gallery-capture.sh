# Shared by the render-*-screenshots scripts; source it, do not run it. A gallery tool shows one
# sample, prints one line saying what to capture (a window id, or a screen region such as
# 900x600+40+40) and stays up until its standard input closes (GalleryHost on the C++ side).
#
#   source "<path to>/scripts/gallery-capture.sh"
#   gallery_begin <build folder> <display number> [screen size, default 1280x900]
#   gallery_capture <gallery program> <sample> <file> [window | screen | region [geometry]]
#   gallery_run <program> [arguments...]
#
# gallery_begin starts Xvfb on the display (stopped when the script exits) and sets
# gallery_build, gallery_display and gallery_out (docs/screenshots, created). gallery_capture
# writes <file> into gallery_out: by default the printed window; "screen" takes that window's
# area from the screen, so popups over it show; "region" takes a region of the screen, the one
# given or else the printed line. gallery_run runs a program on the display (for galleries that
# write their own pictures).

gallery_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

gallery_begin() {
    gallery_build=${1:?build folder}
    gallery_display=:${2:?display number}
    gallery_out=$gallery_root/docs/screenshots
    mkdir -p "$gallery_out"
    Xvfb "$gallery_display" -screen 0 "${3:-1280x900}x24" -nolisten tcp >/dev/null 2>&1 &
    gallery_xvfb=$!
    trap 'kill $gallery_xvfb 2>/dev/null || true' EXIT
    sleep 1
}

gallery_run() {
    DISPLAY=$gallery_display QT_QPA_PLATFORM=xcb "$@"
}

gallery_capture() {
    local program=$1 sample=$2 file=$3 how=${4:-window} geometry=${5:-}
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    gallery_run "$program" "$sample" <"$fifo" >"$fifo.out" &
    local gallery_pid=$!
    # Holding the pipe open keeps the gallery up; closing it below lets it end.
    exec 9>"$fifo"
    for _ in $(seq 300); do [ -s "$fifo.out" ] && break; sleep 0.1; done
    local printed
    printed=$(head -n1 "$fifo.out")
    local status=0
    case $how in
    window) DISPLAY=$gallery_display import -window "$printed" "$gallery_out/$file" || status=$? ;;
    screen) DISPLAY=$gallery_display import -screen -window "$printed" "$gallery_out/$file" || status=$? ;;
    region)
        DISPLAY=$gallery_display import -window root -crop "${geometry:-$printed}" +repage "$gallery_out/$file" \
            || status=$?
        ;;
    *)
        echo "gallery_capture: unknown way to capture: $how" >&2
        status=2
        ;;
    esac
    exec 9>&-
    wait "$gallery_pid" || true
    rm -f "$fifo" "$fifo.out"
    [ "$status" -eq 0 ] || return "$status"
    echo "wrote $gallery_out/$file"
}
