# Sourced: use_r_compiler_cache exports what makes R compile the package
# through ccache, with the cache under the build root, and in parallel. A
# package build for its vignette and R CMD check's installation compile the
# same sources with the same flags in different directories: the second one
# is then a cache hit. Without ccache, or when the user already points R at
# personal Makevars, R compiles as usual.
use_r_compiler_cache() {  # build root, parallel jobs
  export MAKEFLAGS="-j$2"
  command -v ccache >/dev/null || return 0
  [ -z "${R_MAKEVARS_USER:-}" ] && [ ! -f "$HOME/.R/Makevars" ] || return 0
  local makevars="$1/r/ccache.mk"
  mkdir -p "$1/r"
  printf 'CXX20 = ccache %s\n' "$(R CMD config CXX20)" >"$makevars"
  export R_MAKEVARS_USER="$makevars"
  export CCACHE_DIR="$1/ccache" CCACHE_MAXSIZE=1G
  # Debug information holds the compile directory; the cache must not, for
  # the two directories to share their objects.
  export CCACHE_NOHASHDIR=1
}
