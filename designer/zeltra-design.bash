# bash completion for zeltra-design: its options, the series, and files for --plot.
_zeltra_design() {
  local cur prev options
  COMPREPLY=()
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  # "--series=E1": bash splits the word at '=', so the option is the word before the '='.
  if [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 2 ]; then
    prev="${COMP_WORDS[COMP_CWORD-2]}"
  elif [ "$cur" = "=" ]; then
    cur=""
  fi
  case "$prev" in
    --series | --cap-series)
      COMPREPLY=($(compgen -W "E6 E12 E24 E48 E96 E192" -- "$cur"))
      return 0 ;;
    --plot)
      COMPREPLY=($(compgen -f -X '!*.svg' -- "$cur") $(compgen -d -- "$cur"))
      [ -z "$cur" ] && COMPREPLY+=("-")
      return 0 ;;
    --stages | --ladder)
      COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8" -- "$cur"))
      return 0 ;;
    --schematic)
      COMPREPLY=($(compgen -f -X '!*.svg' -- "$cur") $(compgen -d -- "$cur"))
      return 0 ;;
    --netlist)
      COMPREPLY=($(compgen -f -X '!*.cir' -- "$cur") $(compgen -d -- "$cur"))
      return 0 ;;
    --round)
      COMPREPLY=($(compgen -W "nearest up down" -- "$cur"))
      return 0 ;;
    --digits)
      COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17" -- "$cur"))
      return 0 ;;
    -R | -r | --resistance | -C | -c | --capacitance | -F | -f | --frequency | --tau | \
      --pairs | --r-range | --c-range | --tolerance | --at | --sweep | \
      --source | --load | --vin | --band | \
      --threshold | --supply | --v0 | --delay | --settle | --time-sweep | \
      --attenuation | --passband | --ripple | --pwm | --pick | --impedance | \
      --monte-carlo)
      return 0 ;;  # a value of the user's own
  esac
  options="-R -C -F -h --resistance --capacitance --frequency --tau --series --cap-series --pairs"
  options="$options --r-range --c-range --tolerance --at --sweep --low-pass --high-pass --plot"
  options="$options --json --csv --digits --ascii --help --version"
  options="$options --source --load --stages --ladder --band --vin --schematic --netlist"
  options="$options --step --threshold --supply --v0 --delay --settle --time-sweep"
  options="$options --attenuation --passband --ripple --pwm"
  options="$options --round --pick --impedance"
  options="$options --monte-carlo --normal"
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
  return 0
}
complete -F _zeltra_design zeltra-design
