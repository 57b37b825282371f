"""A checksum peer that is missing leaves crypto_peer_tests out with a warning that names
its package on a developer's machine, and fails the configure where every test must run
(CI=true, or scripts/test's MSXDUMP_REQUIRE_PEERS=1), where scripts/install-deps has
installed it. zlib stands for every peer: CMake is told not to find it.

Usage: peer_requirement.py CMAKE SOURCE_DIR GENERATOR CXX_COMPILER
"""

import os
import subprocess
import sys
import tempfile


def configure(cmake, source, generator, compiler, extra_env):
    env = {k: v for k, v in os.environ.items() if k not in ("CI", "MSXDUMP_REQUIRE_PEERS")}
    env.update(extra_env)
    with tempfile.TemporaryDirectory(prefix="msxdump-peers-") as build:
        done = subprocess.run([cmake, "-S", source, "-B", build, "-G", generator, "-DCMAKE_BUILD_TYPE=Release",
                               "-DCMAKE_CXX_COMPILER=" + compiler, "-DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON"],
                              env=env, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout + done.stderr


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    cmake, source, generator, compiler = sys.argv[1:]
    failures = []
    cases = [("a developer's machine", {}, 0, "CMake Warning"),
             ("CI", {"CI": "true"}, 1, "CMake Error"),
             ("scripts/test", {"MSXDUMP_REQUIRE_PEERS": "1"}, 1, "CMake Error")]
    for name, extra_env, status, kind in cases:
        got, output = configure(cmake, source, generator, compiler, extra_env)
        words = " ".join(output[output.find(kind):].split()[:40]) if kind in output else ""
        if (got != 0) != (status != 0) or "crypto_peer_tests not built" not in words or \
                "(install zlib1g-dev)" not in words:
            failures.append("%s: configure status %d, %s: %r" % (name, got, kind, words or output[-600:]))
        else:
            print("ok   %s: status %d, %s naming zlib1g-dev" % (name, got, kind))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
