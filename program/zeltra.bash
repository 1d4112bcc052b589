# bash completion for zeltra: its three keywords, each offered until it has been given. Values are
# the user's own, and so is everything after a keyword.
_zeltra() {
  local cur prev given word keyword offered
  COMPREPLY=()
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  case "$prev" in
    -[RrCcFf]) return 0 ;;
  esac
  [[ "$cur" == -* || -z "$cur" ]] || return 0
  given=" "
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case "$word" in
      -[Rr]) given+="R " ;;
      -[Cc]) given+="C " ;;
      -[Ff]) given+="F " ;;
    esac
  done
  offered=""
  for keyword in R C F; do
    [[ "$given" == *" $keyword "* ]] || offered+="-$keyword "
  done
  COMPREPLY=($(compgen -W "$offered" -- "$cur"))
  return 0
}
complete -F _zeltra zeltra
