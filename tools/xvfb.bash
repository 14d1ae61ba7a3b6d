# Sourced by the scripts that start a virtual X display of their own.
# start_xvfb SIZE [NUMBER] starts Xvfb on display NUMBER, else on the first
# number of TOVANEL_TEST_DISPLAYS ("first-last", 200-999 unless set) that is not
# taken, and sets DISPLAY and xvfb_pid; the display ends with the script. The
# range lies well above the displays desktops and developers use: Xvfb left to
# pick a number itself (-displayfd alone) starts at :0, on someone else's.

# A number is taken when its lock file names a running process or a server
# listens on its socket (a path or an abstract one in /proc/net/unix); what a
# killed server left behind does not count.
x_display_taken() {
  local number=$1 lock="/tmp/.X$1-lock" pid
  if [ -e "$lock" ]; then
    pid=$(tr -dc 0-9 <"$lock" 2>/dev/null || true)
    if [ -z "$pid" ] || [ -d "/proc/$pid" ]; then return 0; fi
  fi
  grep -qE " @?/tmp/\.X11-unix/X$number\$" /proc/net/unix
}

# Starts Xvfb on one number and waits until it listens: 1 when it ended at
# start (the number was taken meanwhile), 2 when it did not listen within a
# minute.
xvfb_on() {
  local number=$1 size=$2 said
  # Without -noreset Xvfb resets whenever its last client leaves, and a
  # program connecting during that reset is dropped ("cannot open display").
  # In a session of its own: Ctrl+C in the terminal is for the program on the
  # display, which would lose its display midway through quitting.
  exec {xvfb_fd}< <(exec setsid Xvfb ":$number" -displayfd 1 -screen 0 "$size" -nolisten tcp -noreset 2>/dev/null)
  xvfb_pid=$!
  local status=0
  read -r -t 60 -u "$xvfb_fd" said || status=$?
  exec {xvfb_fd}<&-
  [ "$status" -ne 0 ] || [ "$said" != "$number" ] || return 0
  # read ends past 128 on its time limit, on 1 at the end of the output.
  if [ "$status" -gt 128 ]; then
    echo "Xvfb on :$number did not listen within a minute" >&2
    return 2
  fi
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  return 1
}

start_xvfb() {
  local size=$1 wanted=${2:-} range=${TOVANEL_TEST_DISPLAYS:-200-999} first last number
  # Waited for: the script's caller may remove what ran on the display next.
  trap '[ -z "${xvfb_pid:-}" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; } || true' EXIT
  if [ -n "$wanted" ]; then
    wanted=${wanted#:}
    [[ $wanted =~ ^[0-9]+$ ]] || { echo "the display \"$2\" is not a number such as 5 or :5" >&2; return 1; }
    local started=1
    x_display_taken "$wanted" || { xvfb_on "$wanted" "$size" && started=0 || started=$?; }
    if [ "$started" -eq 1 ]; then echo "the display :$wanted is taken; choose another" >&2; fi
    [ "$started" -eq 0 ] || return 1
    export DISPLAY=":$wanted"
    return 0
  fi
  [[ $range =~ ^([0-9]+)-([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -le "${BASH_REMATCH[2]}" ] || {
    echo "TOVANEL_TEST_DISPLAYS is \"$range\", not a range of display numbers such as 200-999" >&2
    return 1
  }
  first=${BASH_REMATCH[1]}
  last=${BASH_REMATCH[2]}
  for ((number = first; number <= last; number++)); do
    x_display_taken "$number" && continue
    local started=0
    xvfb_on "$number" "$size" || started=$?
    case $started in
      0) export DISPLAY=":$number"; return 0 ;;
      2) return 1 ;;
    esac
  done
  echo "no free X display number in $range (TOVANEL_TEST_DISPLAYS)" >&2
  return 1
}
