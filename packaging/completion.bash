# SPDX-License-Identifier: Apache-2.0
# bash completion for brivane-ostrel and brivane-ostrel-inspect. The package
# installs this file under both names, so bash finds it for either program.

# Sets cur and prev (the caller's locals) to the word being completed and the
# word before it. bash splits "-out=/va" at the "=", so an attached value is
# completed as the value of the option before the "="; a second leading dash
# is dropped ("--out" is "-out").
_brivane_ostrel_words() {
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  [[ $prev == --?* ]] && prev=${prev#-}
  return 0
}

# COMPREPLY from compgen with the given arguments, one candidate a line, so
# that file names with blanks stay whole.
_brivane_ostrel_reply() {
  mapfile -t COMPREPLY < <(compgen "$@" -- "$cur")
}

_brivane_ostrel() {
  local cur prev
  _brivane_ostrel_words
  case $prev in
    -sslmode)
      _brivane_ostrel_reply -W 'disable prefer require verify-ca verify-full'
      return ;;
    -out)
      compopt -o filenames 2>/dev/null
      _brivane_ostrel_reply -d
      return ;;
    -sslrootcert)
      compopt -o filenames 2>/dev/null
      _brivane_ostrel_reply -f
      return ;;
    -host)
      # A Unix-socket directory or a host name.
      if [[ $cur == [/.]* ]]; then
        compopt -o filenames 2>/dev/null
        _brivane_ostrel_reply -d
      else
        _brivane_ostrel_reply -A hostname
      fi
      return ;;
    -user)
      _brivane_ostrel_reply -u
      return ;;
    -client | -databases | -dbname | -dsn | -email | -port | -ram | -server | -timeout)
      # Free text: offering option names here would only mislead.
      return ;;
  esac
  if [[ $cur == -* ]]; then
    _brivane_ostrel_reply -W '-client -databases -dbname -dsn -email -host -no-query-text -out -port
      -ram -server -sslmode -sslrootcert -timeout -upload -user -version -yes'
  fi
}
complete -F _brivane_ostrel brivane-ostrel

_brivane_ostrel_inspect() {
  local cur prev
  _brivane_ostrel_words
  case $prev in
    -color)
      _brivane_ostrel_reply -W 'auto always never'
      return ;;
    -format)
      _brivane_ostrel_reply -W 'terminal json nagios prometheus'
      return ;;
    -fail-on)
      _brivane_ostrel_reply -W 'critical warning suggestion'
      return ;;
    -html | -config | -o)
      compopt -o filenames 2>/dev/null
      _brivane_ostrel_reply -f
      return ;;
    -max-age | -since)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    _brivane_ostrel_reply -W '-color -compare -config -fail-on -force -format -html -max-age -o -since
      -version'
    return
  fi
  # Snapshots: JSON files, compressed or not, and directories, which hold a
  # fleet's snapshots or lead to them.
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.json' -- "$cur"; compgen -f -X '!*.json.gz' -- "$cur")
}
complete -F _brivane_ostrel_inspect brivane-ostrel-inspect
