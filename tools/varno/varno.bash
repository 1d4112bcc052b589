# bash completion for varno: its subcommands, their options and the help topic.
_varno() {
  local cur prev sub i
  COMPREPLY=()
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "form-integer form-real form-string read-integer read-real unquote help --help --version" -- "$cur"))
    return 0
  fi
  sub="${COMP_WORDS[1]}"
  # After "--" or the first operand only operands follow: nothing to complete.
  for ((i = 2; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
      --) return 0 ;;
      --bits) ((i++)) ;;
      --*) ;;
      *) return 0 ;;
    esac
  done
  case "$sub" in
    form-integer)
      if [ "$prev" = "--bits" ]; then
        COMPREPLY=($(compgen -W "8 16 32 64" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "--bits --" -- "$cur"))
      fi ;;
    read-integer)
      if [ "$prev" = "--bits" ]; then
        COMPREPLY=($(compgen -W "8 32 64" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "--bits --runtime --" -- "$cur"))
      fi ;;
    help | --help)
      [ "$COMP_CWORD" -eq 2 ] && COMPREPLY=($(compgen -W "forms" -- "$cur")) ;;
    form-real | form-string | read-real | unquote)
      COMPREPLY=($(compgen -W "--" -- "$cur")) ;;
  esac
  return 0
}
complete -F _varno varno
