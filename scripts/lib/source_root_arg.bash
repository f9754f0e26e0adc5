# Sourced by the script tests (scripts/*_test.sh): answers --help, refuses an
# unknown option or a missing argument, and sets $root to the source root
# given as the one argument.
case "${1:-}" in
  --help|-h) echo "usage: $0 <source-root>  (exit 0 when every case passes, else 1 naming each failure)"; exit 0 ;;
  -*) echo "$0: unknown option \"$1\"" >&2; echo "usage: $0 <source-root>" >&2; exit 2 ;;
  '') echo "usage: $0 <source-root>" >&2; exit 2 ;;
esac
root=$1
