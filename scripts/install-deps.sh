#!/usr/bin/env bash
# Installs the build and test dependencies that are missing, and nothing else.
# Safe to run again: when everything is present it changes nothing and
# touches no network.
#
#   scripts/install-deps.sh            core build + test dependencies
#   scripts/install-deps.sh --fuzz     also clang-16 and its libFuzzer runtime
#   scripts/install-deps.sh --bench    also the comparison parsers for `make bench`
#   scripts/install-deps.sh --browser  also Chromium for the page checks (best effort)
set -euo pipefail

want_fuzz=0 want_bench=0 want_browser=0
for arg in "$@"; do
  case "$arg" in
    --fuzz) want_fuzz=1 ;;
    --bench) want_bench=1 ;;
    --browser) want_browser=1 ;;
    --all) want_fuzz=1 want_bench=1 want_browser=1 ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

if [[ "$(uname -s)" == "Darwin" ]]; then
  formulas=(cmake ninja curl nlohmann-json cpp-httplib openssl@3 fmt googletest google-benchmark)
  (( want_bench )) && formulas+=(cmark md4c)
  (( want_fuzz )) && formulas+=(llvm)
  missing=()
  for f in "${formulas[@]}"; do
    brew list --versions "$f" >/dev/null 2>&1 || missing+=("$f")
  done
  if (( ${#missing[@]} )); then
    brew install "${missing[@]}"
  fi
  exit 0
fi

core=(g++ cmake ninja-build make pkg-config ca-certificates
      libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev zlib1g-dev libfmt-dev
      libgtest-dev libgmock-dev libbenchmark-dev python3 curl)
optional=()
(( want_fuzz )) && core+=(clang-16 libclang-rt-16-dev)
(( want_bench )) && core+=(libcmark-dev libmd4c-dev)
(( want_browser )) && optional+=(chromium)

is_installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == "installed" ]]
}

missing=()
for p in "${core[@]}"; do is_installed "$p" || missing+=("$p"); done
missing_optional=()
for p in "${optional[@]}"; do is_installed "$p" || missing_optional+=("$p"); done

if (( ${#missing[@]} == 0 && ${#missing_optional[@]} == 0 )); then
  exit 0
fi

sudo=""
if (( EUID != 0 )); then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]} ${missing_optional[*]}" >&2
$sudo apt-get update -qq
if (( ${#missing[@]} )); then
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if (( ${#missing_optional[@]} )); then
  # The page checks skip themselves when the browser is absent, so a failure
  # here must not stop the build.
  $sudo apt-get install -y -qq --no-install-recommends "${missing_optional[@]}" >/dev/null ||
    echo "install-deps: could not install ${missing_optional[*]}; the checks that need it will skip" >&2
fi
