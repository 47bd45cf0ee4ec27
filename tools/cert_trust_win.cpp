/*
 * Adds a PEM certificate to the current user's Root system store, or removes it again, through
 * CryptoAPI. Both calls decode the file first and report Failed when no certificate can be read.
 * Removal finds the store's copy by its whole encoded form and deletes it. It then deletes the
 * registry key named after the certificate's SHA-1 thumbprint and confirms the key no longer
 * opens, so Done needs the registry step to succeed as well.
 */
#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <string>
#include <iterator>
#include <vector>

#include "tools/cert_trust.h"

namespace VuzErurid::Controller {
namespace {

// The DER bytes of the first certificate in a PEM file.
std::vector<BYTE> ReadPem(const std::string& pemPath) {
  std::ifstream file(pemPath, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  // The first call, with no buffer, only asks for the size needed. The second fills the buffer,
  // and resize trims it to the length actually written.
  if (pem.empty() || !::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                             nullptr, &size, nullptr, nullptr)) {
    return {};
  }
  std::vector<BYTE> der(size);
  if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                              nullptr, nullptr)) {
    return {};
  }
  der.resize(size);
  return der;
}

HCERTSTORE OpenRootStore() {
  return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
}

}  // namespace

TrustResult TrustTestAuthority(const std::string& pemPath) {
  const std::vector<BYTE> der = ReadPem(pemPath);
  if (der.empty()) return TrustResult::Failed;
  const HCERTSTORE store = OpenRootStore();
  if (store == nullptr) return TrustResult::Failed;
  const BOOL added = ::CertAddEncodedCertificateToStore(
      store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  ::CertCloseStore(store, 0);
  return added ? TrustResult::Done : TrustResult::Failed;
}

TrustResult UntrustTestAuthority(const std::string& pemPath) {
  const std::vector<BYTE> der = ReadPem(pemPath);
  if (der.empty()) return TrustResult::Failed;
  const PCCERT_CONTEXT wanted =
      ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  if (wanted == nullptr) return TrustResult::Failed;
  // A SHA-1 digest is 20 bytes. Any other size is treated as having no thumbprint.
  BYTE thumbprint[20] = {};
  DWORD size = sizeof thumbprint;
  const bool haveThumbprint =
      ::CertGetCertificateContextProperty(wanted, CERT_SHA1_HASH_PROP_ID, thumbprint, &size) && size == 20;
  const HCERTSTORE store = OpenRootStore();
  if (store != nullptr) {
    const PCCERT_CONTEXT found =
        ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
    if (found != nullptr) ::CertDeleteCertificateFromStore(found);  // frees the found context
    ::CertCloseStore(store, 0);
  }
  ::CertFreeCertificateContext(wanted);
  // The store deletion above runs even without a thumbprint. Only the registry step needs one.
  if (!haveThumbprint) return TrustResult::Failed;
  // Wine keeps a deleted certificate in the registry; the store lives under the thumbprint's key there.
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
  // Each byte becomes two uppercase hex digits, high nibble first, giving a 40-character key name.
  for (BYTE b : thumbprint) {
    key.push_back(digits[b >> 4]);
    key.push_back(digits[b & 0x0F]);
  }
  const LSTATUS deleted = ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  // A key that is already absent counts as removed.
  if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) return TrustResult::Failed;
  HKEY left = nullptr;
  // If the key still opens after the delete, removal is reported as failed.
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &left) == ERROR_SUCCESS) {
    ::RegCloseKey(left);
    return TrustResult::Failed;
  }
  return TrustResult::Done;
}

}  // namespace VuzErurid::Controller
