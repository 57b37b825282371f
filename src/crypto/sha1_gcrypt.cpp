// SHA-1 through libgcrypt, on both builds: Debian ships it for the host and, as a static
// archive, for i686 mingw-w64, so the Windows program still needs no DLL of its own.
#include <gcrypt.h>

#include <algorithm>

#include "crypto/sha1.h"

namespace msxdump {

namespace {

// libgcrypt wants its version check before first use; it is done once, thread-safely.
// No secure memory is needed: nothing hashed here is a secret.
bool library_ready() {
  static const bool ready = [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  return ready;
}

}  // namespace

struct Sha1Stream::State {
  gcry_md_hd_t handle = nullptr;
};

Sha1Stream::Sha1Stream() : state_(std::make_unique<State>()) {
  if (!library_ready() || gcry_md_open(&state_->handle, GCRY_MD_SHA1, 0) != 0) {
    state_->handle = nullptr;
  }
}

Sha1Stream::~Sha1Stream() {
  if (state_->handle != nullptr) gcry_md_close(state_->handle);
}

bool Sha1Stream::valid() const { return state_->handle != nullptr; }

void Sha1Stream::update(const std::uint8_t* data, std::uint32_t length) {
  if (state_->handle != nullptr && length != 0) gcry_md_write(state_->handle, data, length);
}

// gcry_md_read finishes a hash for good, so the digest is read from a copy.
bool Sha1Stream::digest_so_far(Sha1Digest& out) const {
  if (state_->handle == nullptr) return false;
  gcry_md_hd_t copy = nullptr;
  if (gcry_md_copy(&copy, state_->handle) != 0) return false;
  const unsigned char* digest = gcry_md_read(copy, GCRY_MD_SHA1);
  const bool ok = digest != nullptr;
  if (ok) std::copy(digest, digest + out.size(), out.begin());
  gcry_md_close(copy);
  return ok;
}

bool sha1_compute(const std::uint8_t* data, std::uint32_t length, Sha1Digest& out) {
  if (!library_ready()) return false;
  gcry_md_hash_buffer(GCRY_MD_SHA1, out.data(), data, length);
  return true;
}

}  // namespace msxdump
