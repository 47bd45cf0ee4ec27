/*
 * Computes digests with OpenSSL's one-shot EVP_Digest and spells them as lower-case hex, two
 * digits per byte; random numbers come from RAND_bytes, with a rejection loop making
 * StrongRandomBelow uniform.
 */
#include "base/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace VuzErurid {
namespace {

std::string Hex(const unsigned char* bytes, unsigned int size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2u);
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0F]);
  }
  return out;
}

std::string Digest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A failed digest gives an empty text.
  if (EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1) return {};
  return Hex(out, size);
}

}  // namespace

std::string Sha256Hex(std::string_view data) { return Digest(EVP_sha256(), data); }
std::string Md5Hex(std::string_view data) { return Digest(EVP_md5(), data); }

bool StrongRandomBytes(void* out, std::size_t size) {
  return size <= INT_MAX && RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(size)) == 1;
}

std::uint32_t StrongRandomBelow(std::uint32_t bound) {
  if (bound == 0) return 0;
  // Reject the top values that would make the modulo uneven.
  const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % bound);
  for (;;) {
    std::uint32_t value = 0;
    if (!StrongRandomBytes(&value, sizeof value)) return 0;
    // With bound 3, limit is 4294967295, so only that top value is drawn again and the accepted
    // values split evenly, 1431655765 per result.
    if (value < limit) return value % bound;
  }
}

}  // namespace VuzErurid
