# Sourced by the scripts: chooses headless video and sound when the machine has
# no display or sound device, so the show, the dialogs and the tests run anywhere.
VELMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VELMORA_ROOT

velmora_headless_video() {
  [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]
}

velmora_has_sound_device() {
  [ -d /dev/snd ] && ls /dev/snd/pcm* >/dev/null 2>&1 || [ -n "${PULSE_SERVER:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]
}

if velmora_headless_video; then
  export SDL_VIDEODRIVER=offscreen
  # Mesa's software rasterizer: OpenGL 4.5 compatibility profile without a GPU.
  export LIBGL_ALWAYS_SOFTWARE=1
  export EGL_PLATFORM=surfaceless
fi
