#!/usr/bin/env bash
# Builds the documentation site offline with pkgdown, from the Rd pages, the
# vignette, NEWS.md, the README and the pages of docs/ (as articles), into
# $VORN_BUILD_ROOT/site/public (default build/site/public), then checks it in
# headless chromium: every documented topic is linked from the reference
# index, and every figure of the vignette and of the front page loads.
# Screenshots of those pages go to build/site/shots/ for a look by eye.
# Installs what it needs from Debian's packages when missing (pkgdown,
# chromium, and what scripts/setup_r.sh installs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root="${VORN_BUILD_ROOT:-$root/build}"
out="$build_root/site"

"$root/scripts/setup_r.sh" --suggests
missing=()
Rscript -e 'quit(status = !requireNamespace("pkgdown", quietly = TRUE))' >/dev/null 2>&1 ||
  missing+=(r-cran-pkgdown)
command -v chromium >/dev/null || missing+=(chromium)
if [ ${#missing[@]} -gt 0 ]; then
  echo "site: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The package the examples and the vignette run, installed into build/r/lib.
"$root/scripts/build_r_package.sh"
lib="$build_root/r/lib"

# A stage of the tracked and new files, with the pages of docs/ as articles
# and their links rewritten to the site's pages.
stage="$out/stage/vorn"
rm -rf "$out/stage" "$out/public" "$out/shots"
mkdir -p "$stage" "$out/shots"
(cd "$root" && git ls-files --cached --others --exclude-standard -z |
  tar --null --ignore-failed-read -cf - -T - 2>/dev/null) | tar -xf - -C "$stage"
cp "$stage/pkgdown/_pkgdown.yml" "$stage/_pkgdown.yml"
echo "destination: $out/public" >>"$stage/_pkgdown.yml"
mkdir -p "$stage/vignettes/articles" "$stage/man/figures"
cp "$stage"/docs/figures/* "$stage/man/figures/"
for page in "$stage"/docs/*.md; do
  name=$(basename "$page" .md)
  title=$(sed -n '1s/^# //p' "$page")
  {
    printf -- '---\ntitle: "%s"\n---\n\n' "$title"
    sed -e '1d' -e 's/(\([a-z-]*\)\.md)/(\1.html)/g' "$page"
  } > "$stage/vignettes/articles/$name.Rmd"
done
sed -i -e 's|(docs/\([a-z-]*\)\.md)|(articles/\1.html)|g' -e 's|docs/figures/|man/figures/|g' \
  "$stage/README.md"

# Offline: pkgdown told not to look up the package on CRAN, in a network
# namespace of its own where one can be had.
build='options(pkgdown.internet = FALSE)
       pkgdown::build_site(commandArgs(TRUE)[1], install = FALSE, new_process = FALSE, preview = FALSE)'
offline=()
unshare -rn true 2>/dev/null && offline=(unshare -rn)
R_LIBS="$lib" "${offline[@]}" Rscript -e "$build" "$stage" >"$out/build.log" 2>&1 ||
  { cat "$out/build.log"; exit 1; }

# chromium, headless, with a fresh profile; as root it needs --no-sandbox.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
browser=(chromium --headless --disable-gpu --no-first-run --disable-background-networking
         --disable-component-update --disable-sync --user-data-dir="$profile"
         --allow-file-access-from-files --virtual-time-budget=15000)
[ "$(id -u)" -eq 0 ] && browser+=(--no-sandbox)
public="$out/public"

# The reference index must link every documented topic's page.
"${browser[@]}" --dump-dom "file://$public/reference/index.html" 2>/dev/null >"$out/reference-index.html"
status=0
for rd in "$root"/man/*.Rd; do
  topic=$(basename "$rd" .Rd)
  grep -q "href=\"$topic.html\"" "$out/reference-index.html" ||
    { echo "site: the reference index has no link to $topic"; status=1; }
done

# Every image of a page must load: a checker page opens it in a frame and
# writes, once it has loaded, each image's source and natural width.
check_images() {  # page (relative to the site), least number of images
  local checker="$public/check-images.html"
  cat >"$checker" <<EOF
<html><body><iframe id="page" src="$1" width="1200" height="900"></iframe>
<pre id="result">pending</pre>
<script>
document.getElementById("page").onload = function () {
  var images = this.contentDocument.images, lines = [];
  for (var i = 0; i < images.length; i++)
    if (images[i].getAttribute("src"))  // pkgdown's empty logo requests nothing
      lines.push((images[i].complete && images[i].naturalWidth > 0 ? "loaded " : "broken ") +
               images[i].naturalWidth + " " + images[i].getAttribute("src"));
  document.getElementById("result").textContent = lines.join("\n") + "\ndone";
};
</script></body></html>
EOF
  local result
  result=$("${browser[@]}" --dump-dom "file://$checker" 2>/dev/null |
           sed -n '/<pre id="result">/,/<\/pre>/p' | sed -e 's/<[^>]*>//g')
  rm -f "$checker"
  if ! grep -q '^done' <<<"$result"; then
    echo "site: $1 did not finish loading"; status=1; return
  fi
  local loaded broken
  loaded=$(grep -c '^loaded ' <<<"$result" || true)
  broken=$(grep '^broken ' <<<"$result" || true)
  [ -z "$broken" ] || { echo "site: images of $1 that do not load:"; echo "$broken"; status=1; }
  [ "$loaded" -ge "$2" ] || { echo "site: $1 shows $loaded images, fewer than $2"; status=1; }
  echo "site: $1: $loaded images load"
}
# The vignette's figures are files beside its page; the page must show them all.
figures=$(find "$public/articles" -path '*vorn_files*' -name '*.png' | wc -l)
[ "$figures" -ge 1 ] || { echo "site: the vignette's page has no figures"; status=1; }
check_images articles/vorn.html "$figures"
check_images index.html 1

shoot() {  # name, page, height in pixels
  "${browser[@]}" --window-size="1200,$3" --hide-scrollbars --screenshot="$out/shots/$1.png" \
    "file://$public/$2" >/dev/null 2>&1 || true
}
shoot index index.html 2400
shoot reference reference/index.html 1600
shoot vignette articles/vorn.html 16000
[ $status -eq 0 ] && echo "site: built in $public; screenshots in $out/shots"
exit $status
